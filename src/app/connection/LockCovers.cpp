/*
 * Hides the contents and titles of the application's windows for as long as the object lives. The
 * constructor covers the windows already visible, and an application-wide event filter covers
 * those shown later and keeps each cover fitted and on top. The main window, tool tips and the
 * unlock sheet with its descendants are left alone. Destruction restores the windows, unless
 * endSession was called first: then they are asked to close and keep their covers.
 */
#include "app/connection/LockCovers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace VelLox::App {

namespace {

// Marks the cover among a window's direct children; cover and eventFilter find it by this name.
const char* const s_coverName = "lockCover";

} // namespace

LockCovers::LockCovers(QWidget* mainWindow, QWidget* unlockSheet)
    : m_mainWindow(mainWindow), m_unlockSheet(unlockSheet)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            cover(window);
    QCoreApplication::instance()->installEventFilter(this);
}

LockCovers::~LockCovers()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    for (const Covered& covered : m_covered) {
        // The entry outlives its window: the pointer turns null when the window is destroyed.
        if (!covered.window)
            continue;
        covered.window->removeEventFilter(this);
        if (m_ended)
            continue;
        covered.window->setWindowTitle(covered.title);
        delete covered.cover.data();
    }
}

void LockCovers::endSession()
{
    m_ended = true;
    // What a closing window asks is its own question, shown as it is.
    QCoreApplication::instance()->removeEventFilter(this);
    // Closing a window can destroy others or change m_covered, so the loop walks a copy of guarded
    // pointers and checks each one again.
    std::vector<QPointer<QWidget>> windows;
    for (const Covered& covered : m_covered)
        windows.push_back(covered.window);
    for (const QPointer<QWidget>& window : windows)
        if (window && window->isVisible())
            window->close();
}

int LockCovers::coveredCount() const
{
    // Entries of hidden windows stay in the list but do not count: of three covered windows with
    // one destroyed and one hidden, the result is 1.
    return int(std::count_if(m_covered.begin(), m_covered.end(),
                             [](const Covered& c) { return c.window && c.window->isVisible(); }));
}

bool LockCovers::isKept(const QWidget* window) const
{
    if (window == m_mainWindow)
        return true;
    // Tool tips come and go with the pointer, which the lock holds.
    if (window->windowType() == Qt::ToolTip)
        return true;
    // The walk up the parents also keeps dialogs opened from the unlock sheet. The main window
    // gets no such walk, so its own dialogs are covered.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == m_unlockSheet)
            return true;
    return false;
}

void LockCovers::cover(QWidget* window)
{
    // A window shown a second time must not be covered twice: the second entry would save the
    // replaced title as the one to restore.
    if (!window->isWindow() || isKept(window) || window->findChild<QWidget*>(s_coverName, Qt::FindDirectChildrenOnly))
        return;
    auto* panel = new QWidget(window);
    panel->setObjectName(QString::fromLatin1(s_coverName));
    // Without a filled background the window's contents would show through the panel.
    panel->setAutoFillBackground(true);
    panel->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(QGuiApplication::applicationDisplayName(), panel);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    panel->setGeometry(window->rect());
    panel->raise();
    panel->show();
    // Keys typed at the window reach the cover, not a field behind it.
    panel->setFocus();
    // The title is saved before the next line replaces it; the destructor puts it back.
    m_covered.push_back({window, panel, window->windowTitle()});
    window->setWindowTitle(QGuiApplication::applicationDisplayName());
    // This filter on the window itself stays when endSession removes the application's, so a
    // window that remains open keeps a fitting cover.
    window->installEventFilter(this);
}

bool LockCovers::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::Show && !widget->isWindow()) {
        // A part a covered window shows later goes under its cover.
        QWidget* window = widget->parentWidget();
        // The name check leaves out the cover's own Show event.
        if (window && window->isWindow() && widget->objectName() != QLatin1String(s_coverName))
            if (auto* panel = window->findChild<QWidget*>(s_coverName, Qt::FindDirectChildrenOnly))
                panel->raise();
        return false;
    }
    if (!widget->isWindow())
        return false;
    if (event->type() == QEvent::Show) {
        cover(widget);
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        if (auto* panel = widget->findChild<QWidget*>(s_coverName, Qt::FindDirectChildrenOnly)) {
            // The widget already has its new size when Resize arrives, so a window grown from 400
            // to 600 pixels wide gets a cover of 600.
            panel->setGeometry(widget->rect());
            panel->raise();
        }
    }
    return false;
}

} // namespace VelLox::App
