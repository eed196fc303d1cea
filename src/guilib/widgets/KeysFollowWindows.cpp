#include "guilib/widgets/KeysFollowWindows.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace VelLox::Gui::KeysFollowWindows {

namespace {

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

void handBackSoon()
{
    // After the hiding or activation in progress has ended; asking within it would be undone by it.
    QTimer::singleShot(0, qApp, [] {
        QWidget* active = QApplication::activeWindow();
        if (!active || active->isVisible())
            return;
        if (QWidget* to = owner(active)) {
            to->activateWindow();
            // The window system may already count the owner as active and tell nobody: the keys' own
            // bookkeeping follows at once.
            QApplication::setActiveWindow(to);
        }
    });
}

class Watcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
            handBackSoon();
        return false;
    }
};

} // namespace

void install()
{
    qApp->installEventFilter(new Watcher(qApp));
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
        if (window && !window->isVisible())
            handBackSoon();
    });
}

} // namespace VelLox::Gui::KeysFollowWindows
