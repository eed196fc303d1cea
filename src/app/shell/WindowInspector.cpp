/*
 * Polls the application's widgets on a timer and writes what it finds as JSON, touching the file
 * only when the text differs from the last one saved. Each tick first serves a pending picture
 * request, then has snapshot() walk the visible windows through describe() and its helpers, and
 * ends by starting the timer again. Between ticks the event filter and the focus signal add lines
 * to one shared history through note(), and snapshot() puts that history out as "keys". With an
 * empty path the constructor installs none of this. It belongs on the main thread, since it reads
 * widgets directly.
 */
#include "app/shell/WindowInspector.h"

#include "guilib/bridge/NorvikLog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QTabBar>
#include <QPixmap>
#include <QFile>
#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTextEdit>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <QEvent>
#include <QWindow>

namespace VelLox::App {

namespace {

// Kept in a function static and not in the object, because the static snapshot() has to read it
// without an inspector at hand. The reference lets note() append and trim in place.
QStringList& keysHistory()
{
    static QStringList history;
    return history;
}

// Takes a widget or a QWindow, as both the event filter and the focus signal report here. Another
// kind of object must not be passed: the second cast would give null and title() would be called
// on it. Null itself is fine and means that no window of the application has the focus.
QString windowName(const QObject* window)
{
    if (!window)
        return QStringLiteral("none");
    const auto* widget = qobject_cast<const QWidget*>(window);
    const QString title = widget ? widget->windowTitle() : qobject_cast<const QWindow*>(window)->title();
    // The three-argument arg() fills all places in one pass, so a title that contains "%3" itself
    // is not replaced again.
    return QStringLiteral("%1 '%2' %3").arg(QString::fromLatin1(window->metaObject()->className()), title,
                                            window->objectName());
}

// Global position of the widget's own top left corner with its size, without the window manager's
// frame.
QJsonArray rect(const QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), widget->width(), widget->height()};
}

// A window without a screen gives 0, 0, 0, 0.
QJsonArray screenArea(const QWidget* window)
{
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return {area.x(), area.y(), area.width(), area.height()};
}

// Declared ahead because describe() needs it for menu bars; the default for `owner` may stand only
// here, not at the definition too.
QJsonArray actions(const QList<QAction*>& list, const QWidget* owner = nullptr);

// The rows on screen, top to bottom, with their first column's text and where they are.
QJsonArray rows(const QAbstractItemView* view)
{
    QJsonArray result;
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const QWidget* port = view->viewport();
    // Starts at the item under the viewport's top left corner, so rows scrolled off above are not
    // visited. It ends at an invalid index, at the first row below the viewport or after 200 rows,
    // which bounds the cost of a look.
    for (QModelIndex index = view->indexAt(QPoint(1, 1)); index.isValid() && result.size() < 200;) {
        const QRect area = view->visualRect(index);
        if (area.top() > port->height())
            break;
        const QPoint origin = port->mapToGlobal(area.topLeft());
        QJsonObject row{{"text", index.data().toString()},
                        {"rect", QJsonArray{origin.x(), origin.y(), area.width(), area.height()}},
                        {"selected", view->selectionModel() && view->selectionModel()->isSelected(index)}};
        // A table's other columns too (a name and its value), each with where it is.
        if (qobject_cast<const QTableView*>(view)) {
            QJsonArray cells, places;
            // Counts the model's columns, so a cell's place in the list is its column in the model
            // even after the user has moved the headers.
            for (int column = 0; column < view->model()->columnCount(index.parent()); ++column) {
                const QModelIndex cell = index.sibling(index.row(), column);
                const QRect place = view->visualRect(cell);
                const QPoint at = port->mapToGlobal(place.topLeft());
                cells.append(cell.data().toString());
                places.append(QJsonArray{at.x(), at.y(), place.width(), place.height()});
            }
            row.insert("cells", cells);
            row.insert("cells_rect", places);
        }
        result.append(row);
        // indexBelow() steps into the children of an expanded branch, which a plain sibling step
        // would miss. In other views the step past the last row gives an invalid index and so ends
        // the loop.
        index = tree ? tree->indexBelow(index) : index.sibling(index.row() + 1, index.column());
    }
    return result;
}

// A list's column titles in the order shown, with their widths, where they are and the sort they show.
QJsonArray sections(const QHeaderView* header)
{
    QJsonArray result;
    const QAbstractItemModel* model = header->model();
    // Goes by visual position and translates it: with logical column 2 dragged to the front,
    // visual 0 gives section 2 first. A header without a model yields an empty list.
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section))
            continue;
        // The viewport position already allows for scrolling, so a section scrolled off to the
        // left gets an x left of the header.
        const QPoint origin = header->viewport()->mapToGlobal(
            QPoint(header->sectionViewportPosition(section), 0));
        QJsonObject item{{"text", model->headerData(section, header->orientation()).toString()},
                         {"size", header->sectionSize(section)},
                         {"rect", QJsonArray{origin.x(), origin.y(), header->sectionSize(section), header->height()}}};
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            item.insert("sort", header->sortIndicatorOrder() == Qt::AscendingOrder ? "ascending" : "descending");
        result.append(item);
    }
    return result;
}

// Gives an empty object for a widget of a kind not handled below; snapshot() relies on that to
// leave it out. The order of the tests matters where one class derives from another: QHeaderView
// is a QAbstractItemView, so it has to be asked for first or its titles would be lost.
QJsonObject describe(const QWidget* widget)
{
    QJsonObject item{{"class", QString::fromLatin1(widget->metaObject()->className())},
                     {"name", widget->objectName()},
                     {"rect", rect(widget)},
                     {"enabled", widget->isEnabled()}};
    if (widget->hasFocus())
        item.insert("focus", true);
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        item.insert("text", label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        item.insert("text", button->text());
        // Written only for checkable buttons, so a missing "checked" differs from false.
        if (button->isCheckable())
            item.insert("checked", button->isChecked());
    } else if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        // A field that masks or hides its input reports an empty text, which keeps a typed
        // password out of the file.
        item.insert("text", line->echoMode() == QLineEdit::Normal ? line->text() : QString());
        item.insert("placeholder", line->placeholderText());
    } else if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        item.insert("text", text->toPlainText());
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        item.insert("text", plain->toPlainText());
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        item.insert("text", combo->currentText());
    else if (const auto* progress = qobject_cast<const QProgressBar*>(widget)) {
        item.insert("value", progress->value());
        item.insert("maximum", progress->maximum());
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        item.insert("text", spin->text());
    else if (const auto* header = qobject_cast<const QHeaderView*>(widget))
        item.insert("sections", sections(header));
    else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
        item.insert("rows", rows(view));
    else if (const auto* splitter = qobject_cast<const QSplitter*>(widget)) {
        QJsonArray sizes;
        for (const int size : splitter->sizes())
            sizes.append(size);
        item.insert("sizes", sizes);
        // Where a hand takes each divider that is shown.
        QJsonArray handles;
        // Handle i lies between widgets i - 1 and i, and handle 0 is one Qt keeps hidden, hence
        // the start at 1. With sizes 200, 0, 600 and both handles visible, handle 1 is listed (200
        // before it) and handle 2 is not (0 before it).
        for (int i = 1; i < splitter->count(); ++i)
            if (splitter->handle(i)->isVisible() && splitter->sizes().value(i - 1) > 0)
                handles.append(rect(splitter->handle(i)));
        item.insert("handles", handles);
    }
    else if (const auto* bar = qobject_cast<const QMenuBar*>(widget))
        item.insert("items", actions(bar->actions(), bar));
    else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
        QJsonArray list;
        for (int i = 0; i < tabs->count(); ++i) {
            // The tab's place is relative to the bar and is mapped to the screen like the other
            // places.
            const QRect area = tabs->tabRect(i);
            const QPoint origin = tabs->mapToGlobal(area.topLeft());
            list.append(QJsonObject{{"text", tabs->tabText(i)},
                                    {"rect", QJsonArray{origin.x(), origin.y(), area.width(), area.height()}},
                                    {"current", i == tabs->currentIndex()}});
        }
        item.insert("tabs", list);
    } else
        return {};
    return item;
}

// A menu's or menu bar's items; with `owner`, where each is on screen.
QJsonArray actions(const QList<QAction*>& list, const QWidget* owner)
{
    QJsonArray result;
    for (QAction* action : list) {
        // Separators and hidden actions are dropped, so a position in the result is not an index
        // into the menu.
        if (action->isSeparator() || !action->isVisible())
            continue;
        QJsonObject item{{"text", action->text()}, {"enabled", action->isEnabled()}};
        // Stays invalid without an owner that lays out the action, and then no "rect" is written.
        QRect area;
        if (const auto* bar = qobject_cast<const QMenuBar*>(owner))
            area = bar->actionGeometry(action);
        else if (const auto* menu = qobject_cast<const QMenu*>(owner))
            area = menu->actionGeometry(action);
        if (area.isValid()) {
            const QPoint origin = owner->mapToGlobal(area.topLeft());
            item.insert("rect", QJsonArray{origin.x(), origin.y(), area.width(), area.height()});
        }
        // The portable form reads the same on each platform and in each language, such as
        // "Ctrl+S".
        if (!action->shortcut().isEmpty())
            item.insert("shortcut", action->shortcut().toString(QKeySequence::PortableText));
        if (action->isCheckable())
            item.insert("checked", action->isChecked());
        // Submenus are described recursively without an owner, so their items have no places. Once
        // a submenu is open it is a window of its own, and snapshot() lists it there with places.
        if (const QMenu* menu = action->menu())
            item.insert("menu", actions(menu->actions()));
        result.append(item);
    }
    return result;
}

}

WindowInspector::WindowInspector(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty())
        return;
    // Has to run before the filter and the signal are connected, since note() stamps each line
    // with its elapsed time.
    m_clock.start();
    // Installed on the application, so it sees the events of all objects in the main thread.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            [this](QWindow* window) { note(QStringLiteral("focus window ") + windowName(window)); });
    // Single shot and started again only at the end of a tick, so slow looks cannot queue up
    // behind each other.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        takeRequestedPicture();
        // Started after the picture, so only the look itself sets the pause: 40 ms gives 200, 450
        // gives 450 and 3000 gives 1000.
        QElapsedTimer took;
        took.start();
        write();
        const qint64 ms = took.elapsed();
        if (ms > 1000)
            NorvikLog(5, "The window inspection took {} ms", ms);
        // Between two looks the client has as long as the last look took, up to a second: a slow look (a
        // sanitizer build on a busy machine) cannot hold the client's thread, and the file stays current.
        m_timer.start(std::clamp<qint64>(ms, 200, 1000));
    });
    m_timer.start(200);
}

// Only watches: it returns false for each event, so delivery goes on unchanged.
bool WindowInspector::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The cheap comparison of types comes first because this runs for every event. isWidgetType()
    // has to precede the static_cast, as the filter also gets objects that are no widgets.
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowActivate ||
         type == QEvent::WindowDeactivate) &&
        object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
        const char* what = type == QEvent::Show       ? "show "
                           : type == QEvent::Hide     ? "hide "
                           : type == QEvent::WindowActivate ? "activate "
                                                            : "deactivate ";
        note(QString::fromLatin1(what) + windowName(object));
    }
    return false;
}

// Stamps count from the inspector's construction. Each line also alters the snapshot, so it leads
// to a new file at the next tick.
void WindowInspector::note(QString what)
{
    QStringList& history = keysHistory();
    history.append(QString::number(m_clock.elapsed()) + QStringLiteral(" ms: ") + what);
    // The 41st line pushes out the oldest, so the file's "keys" stay at 40 or fewer.
    if (history.size() > 40)
        history.removeFirst();
}

QByteArray WindowInspector::snapshot()
{
    QJsonArray windows;
    const QWidget* active = QApplication::activeWindow();
    const QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // internalWinId() only reads the id, where winId() could create a native window and so
        // change what is being looked at.
        QJsonObject item{
            {"class", QString::fromLatin1(window->metaObject()->className())},
            {"name", window->objectName()},
            {"title", window->windowTitle()},
            // The window system's own id of the window (an X window), for tools that act on windows.
            {"id", QString::number(window->internalWinId())},
            {"rect", rect(window)},
            {"active", window == active},
            // With the window manager's decoration, and the part of its screen windows may take.
            {"frame", QJsonArray{window->frameGeometry().x(), window->frameGeometry().y(),
                                 window->frameGeometry().width(), window->frameGeometry().height()}},
            {"screen", screenArea(window)},
            {"modal", window == modal}};
        QJsonArray widgets;
        // The search is recursive and the result flat. A plain container gets an empty description
        // and drops out, while the widgets inside it are still listed.
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            // Also false for a widget whose parent is hidden, such as one on a tab page that is
            // not in front.
            if (!child->isVisibleTo(window))
                continue;
            const QJsonObject described = describe(child);
            if (!described.isEmpty())
                widgets.append(described);
        }
        item.insert("widgets", widgets);
        if (const auto* menu = qobject_cast<const QMenu*>(window))
            item.insert("actions", actions(menu->actions(), menu));
        // No owner is passed, so these hold the whole menu tree without places; the bar's own
        // entry under "widgets" has them.
        if (const auto* main = qobject_cast<const QMainWindow*>(window); main && main->menuBar())
            item.insert("menus", actions(main->menuBar()->actions()));
        windows.append(item);
    }
    const QWidget* focus = QApplication::focusWidget();
    QJsonObject root{{"windows", windows}};
    // Places and sizes are in the windows' points; the screen's pixels are this many times as many (a scale
    // factor of 2 gives 2).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        root.insert("scale", screen->devicePixelRatio());
    // Which window holds the keys, whether or not it is listed (a closed sheet may keep it).
    if (active)
        root.insert("activeWindow", QJsonObject{{"class", QString::fromLatin1(active->metaObject()->className())},
                                                {"name", active->objectName()},
                                                {"visible", active->isVisible()}});
    if (const QWindow* window = QGuiApplication::focusWindow())
        root.insert("focusWindow", window->objectName());
    if (!keysHistory().isEmpty())
        root.insert("keys", QJsonArray::fromStringList(keysHistory()));
    // A focused widget that describe() does not handle is still named, by class and object name
    // only.
    if (focus)
        root.insert("focus", describe(focus).isEmpty()
                                 ? QJsonObject{{"class", QString::fromLatin1(focus->metaObject()->className())},
                                               {"name", focus->objectName()}}
                                 : describe(focus));
    // write() compares this text byte by byte, so a value added here that changes at each look
    // would have the file rewritten at each tick.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void WindowInspector::takeRequestedPicture()
{
    // A picture of the whole screen, when the test asks for one by naming its file in "<path>.shot".
    QFile request(m_path + QStringLiteral(".shot"));
    if (request.exists() && request.open(QIODevice::ReadOnly)) {
        // Trimmed so that a line end after the name does not become part of it.
        const QString target = QString::fromUtf8(request.readAll()).trimmed();
        // Removed before the picture is taken, so one request gives one picture. The request's
        // disappearance therefore does not yet mean that the picture is saved.
        request.remove();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(target, "PNG");
    }
}

void WindowInspector::write()
{
    QByteArray now = snapshot();
    if (now == m_last)
        return;
    // QSaveFile writes beside the target and replaces it on commit, so a reader finds either the
    // old text or the new one, not half of it.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(now);
    // Remembered only after a successful commit; after a failure the next tick tries again even if
    // nothing on screen has changed.
    if (file.commit())
        m_last = std::move(now);
}

}
