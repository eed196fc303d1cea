#include "guilib/widgets/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace VelLox::Gui {

namespace {

WindowPlacement* s_placement = nullptr;

// Menus, tool tips and the like are placed by Qt itself, next to the pointer or their item.
bool leftToQt(const QWidget* window)
{
    if (qobject_cast<const QMenu*>(window))
        return true;
    switch (window->windowType()) {
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
    case Qt::SubWindow:
        return true;
    default:
        return false;
    }
}

bool decorated(const QWidget* window)
{
    return window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip &&
           !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// `start` moved along one axis so that `length` fits between `low` and `high` (both inclusive); at `low`
// when it cannot fit, so that the top or left end stays reachable.
int clampStart(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length + 1));
}

// Shows a popup under its anchor once the anchor's window is on screen, then goes.
class ExposeWatch : public QObject
{
public:
    ExposeWatch(QWindow* handle, QWidget* popup, QWidget* anchor)
        : QObject(handle), m_popup(popup), m_anchor(anchor)
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !handle || !handle->isExposed())
            return false;
        handle->removeEventFilter(this);
        // After the expose has been handled: the window manager's move of the window has arrived by then.
        QTimer::singleShot(0, handle, [popup = m_popup, anchor = m_anchor] {
            if (popup && anchor)
                WindowPlacement::showBelow(popup, anchor);
        });
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_anchor;
};

} // namespace

void WindowPlacement::install()
{
    if (s_placement || !qApp)
        return;
    s_placement = new WindowPlacement;
    s_placement->setParent(qApp);
    qApp->installEventFilter(s_placement);
}

bool WindowPlacement::isInstalled()
{
    return s_placement != nullptr;
}

QRect WindowPlacement::availableArea(const QWidget* opener)
{
    QScreen* screen = nullptr;
    if (opener) {
        const QWidget* window = opener->window();
        if (window->isVisible())
            screen = QGuiApplication::screenAt(window->frameGeometry().center());
        if (!screen)
            screen = window->screen();
    }
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins WindowPlacement::decorationMargins(const QWidget* window)
{
    if (!decorated(window))
        return {};
    if (const QWindow* handle = window->windowHandle(); handle && handle->isExposed()) {
        const QMargins own = handle->frameMargins();
        if (!own.isNull())
            return own;
    }
    // A decorated window already on screen tells what the window manager adds; before any, a title bar and
    // thin borders are assumed.
    QMargins seen;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || !decorated(other) || !other->windowHandle())
            continue;
        const QMargins margins = other->windowHandle()->frameMargins();
        if (margins.top() > seen.top())
            seen = margins;
    }
    return seen.isNull() ? QMargins(4, 28, 4, 4) : seen;
}

void WindowPlacement::fitInto(QWidget* window, const QRect& area)
{
    if (!window || area.isEmpty())
        return;
    const QRect inner = area.marginsRemoved(decorationMargins(window));
    const QRect now = window->geometry();
    // A layout that asks for more than the area has gets the area: the window's buttons stay on the screen,
    // where a window reaching past its edge would put them out of reach.
    const QSize minimum = window->minimumSize();
    if (minimum.width() > inner.width() || minimum.height() > inner.height())
        window->setMinimumSize(minimum.boundedTo(inner.size()));
    const QSize size = now.size().boundedTo(inner.size()).expandedTo(window->minimumSize());
    const QPoint topLeft(clampStart(now.x(), size.width(), inner.left(), inner.right()),
                         clampStart(now.y(), size.height(), inner.top(), inner.bottom()));
    if (size != now.size() || topLeft != now.topLeft())
        window->setGeometry(QRect(topLeft, size));
}

bool WindowPlacement::restoreFrame(QWidget* window, const QByteArray& saved, const QWidget* opener)
{
    if (!window || saved.isEmpty() || !window->restoreGeometry(saved))
        return false;
    fitInto(window, availableArea(opener ? opener : window));
    return true;
}

void WindowPlacement::showBelow(QWidget* popup, QWidget* anchor)
{
    if (!popup || !anchor)
        return;
    QWidget* window = anchor->window();
    if (window != popup && window->isVisible()) {
        QWindow* handle = window->windowHandle();
        if (handle && !handle->isExposed()) {
            new ExposeWatch(handle, popup, anchor);
            return;
        }
    }
    const QRect area = availableArea(anchor);
    QRect placed(anchor->mapToGlobal(QPoint(0, anchor->height())), popup->size());
    if (placed.bottom() > area.bottom()) {
        const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - popup->height();
        if (above >= area.top())
            placed.moveTop(above);
    }
    placed.moveTopLeft(QPoint(clampStart(placed.x(), placed.width(), area.left(), area.right()),
                              clampStart(placed.y(), placed.height(), area.top(), area.bottom())));
    popup->move(placed.topLeft());
    popup->show();
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !leftToQt(widget))
            place(widget);
    }
    return false;
}

void WindowPlacement::place(QWidget* window)
{
    QWidget* opener =
        window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
    if (opener == window || (opener && !opener->isVisible()))
        opener = nullptr;
    const QRect area = availableArea(opener ? opener : window);
    // A window without a place of its own opens over the one it was opened from, else in the middle of the
    // area; a popup is placed by whoever shows it.
    if (!window->testAttribute(Qt::WA_Moved) && window->windowType() != Qt::Popup) {
        QRect centred = window->geometry();
        centred.moveCenter(opener ? opener->geometry().center() : area.center());
        window->move(centred.topLeft() - (window->geometry().topLeft() - window->pos()));
    }
    fitInto(window, area);
}

} // namespace VelLox::Gui
