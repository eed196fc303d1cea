#include "guilib/widgets/KeysFollowWindows.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace VelLox::Gui::KeysFollowWindows {

namespace {

// The modal dialog that blocks `window`, if one does: the window under a window-modal dialog, its other
// windows (a progress sheet open before the dialog) and, for an application-modal one, every window.
QWidget* blockingModal(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible())
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    QWidget* under = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        // A window the dialog opened itself takes keys.
        if (w == modal)
            return nullptr;
        if (w == under)
            return modal;
    }
    return nullptr;
}

// The window a hidden one hands the keys to: a modal window open meanwhile (the windows under it take no
// keys, and activating one of them would leave the dialog in front without them), else the window it
// belongs to, else the main window.
QWidget* owner(const QWidget* gone)
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != gone && modal->isVisible())
        return modal;
    if (gone->parentWidget() && gone->parentWidget()->window()->isVisible())
        return gone->parentWidget()->window();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

// The hidden window that still holds the application's focus window when no window counts as active: a
// sheet activated and hidden within a blink leaves it so, and as the window system's focus already lies on
// the window under it, no later focus report ever comes to change it.
QWidget* hiddenFocusWindow()
{
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || focus->isVisible())
        return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowHandle() == focus && !window->isVisible())
            return window;
    return nullptr;
}

void followSoon()
{
    // After the hiding or activation in progress has ended; asking within it would be undone by it.
    QTimer::singleShot(0, qApp, [] {
        QWidget* active = QApplication::activeWindow();
        if (!active)
            active = hiddenFocusWindow();
        if (!active)
            return;
        QWidget* to = active->isVisible() ? blockingModal(active) : owner(active);
        if (!to)
            return;
        to->activateWindow();
        // The window system may already count the window as active and tell nobody: the keys' own
        // bookkeeping follows at once.
        QApplication::setActiveWindow(to);
    });
}

// Also a window system that gives the focus to a window under a modal dialog (the one it focused last, as
// a dialog over it closes), or does not give it to a dialog mapped while the window had it, leaves the
// dialog in front without the keys: they go to the dialog.
class Watcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Hide || type == QEvent::Show || type == QEvent::WindowActivate) &&
            object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
            followSoon();
        return false;
    }
};

} // namespace

void install()
{
    qApp->installEventFilter(new Watcher(qApp));
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
        if (window)
            followSoon();
    });
}

} // namespace VelLox::Gui::KeysFollowWindows
