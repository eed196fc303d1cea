#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace VelLox::App::Test {

// How the windows a test meets are put away. `Put`: rejected or closed by the test itself, so that its
// commands can go on. `Escape` and `CloseBox`: as a person leaves them, with the Escape key where the
// window's keys go or with the window manager's close box; a window still open afterwards is a failure
// (and is then put away, so that the test goes on). VELLOX_SWEEP_ENDING=escape or closebox chooses one of
// these for a whole run: every window a test's commands open is left that way.
enum class Ending { Put, Escape, CloseBox };

inline Ending endingOfThisRun()
{
    const QByteArray chosen = qgetenv("VELLOX_SWEEP_ENDING");
    if (chosen == "escape")
        return Ending::Escape;
    if (chosen == "closebox")
        return Ending::CloseBox;
    return Ending::Put;
}

inline const char* endingName(Ending ending)
{
    return ending == Ending::Escape ? "Escape" : ending == Ending::CloseBox ? "its close box" : "the test";
}

// The windows and pop-up menus the client shows while a test runs its commands: counted, and kept so that
// the test closes them as the user would. One shown while a command still runs (`running`: a nested loop) is
// closed at once, so that the command returns; application-modal ones too where `closeModal` says so.
// Windows `ignored` answers true for (the main window, a progress sheet that closes at its run's end) are
// left alone.
class ShownWindows : public QObject
{
public:
    ShownWindows(std::function<bool(QWidget*)> ignored, bool closeModal, Ending ending = endingOfThisRun())
        : ending(ending), m_ignored(std::move(ignored)), m_closeModal(closeModal)
    {
        qApp->installEventFilter(this);
    }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

    static void close(QWidget* widget)
    {
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
    }
    // Escape where the window's keys go: its focused control, else the window itself.
    static void pressEscape(QWidget* window)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
    }
    // The close box: the window system's close event, which the window may refuse as it would the real one.
    static void closeBox(QWidget* window)
    {
        QCloseEvent event;
        if (QWindow* handle = window->windowHandle())
            QCoreApplication::sendEvent(handle, &event);
        else
            window->close();
    }
    // Leaves the window as this run leaves windows; true when it is closed afterwards.
    bool leave(QWidget* widget)
    {
        const QPointer<QWidget> window = widget;
        // Menus and tips are not windows a person closes.
        if (ending == Ending::Put || qobject_cast<QMenu*>(widget) || widget->windowType() == Qt::ToolTip) {
            close(widget);
            return true;
        }
        const QString named = describe(widget);
        if (ending == Ending::Escape)
            pressEscape(widget);
        else
            closeBox(widget);
        // A window may go on the next turn of the event loop (a deferred close, a sheet's end).
        if (QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000))
            return true;
        left << named;
        ADD_FAILURE() << named.toStdString() << " stays open after " << endingName(ending);
        close(window);
        return false;
    }
    static QString describe(const QWidget* window)
    {
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle(),
                 window->objectName());
    }
    // Closes what was shown since the last call, the newest first: a window over another takes the keys.
    void closeAll()
    {
        const std::vector<QPointer<QWidget>> now = std::move(shown);
        shown.clear();
        for (auto widget = now.rbegin(); widget != now.rend(); ++widget)
            // A widget shown on its own and then placed in a window (a details pane) is no longer one.
            if (*widget && (*widget)->isWindow() && (*widget)->isVisible())
                leave(*widget);
    }

    const Ending ending;
    std::vector<QPointer<QWidget>> shown;
    std::size_t windows = 0;
    std::size_t menus = 0;
    // The windows that stayed open when left by `ending`.
    QStringList left;
    std::shared_ptr<bool> running = std::make_shared<bool>(false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || (m_ignored && m_ignored(widget)))
            return false;
        if (qobject_cast<QMenu*>(widget))
            ++menus;
        else
            ++windows;
        shown.push_back(widget);
        if (*running && (m_closeModal || widget->windowModality() != Qt::ApplicationModal)) {
            QPointer<QWidget> later = widget;
            QTimer::singleShot(0, this, [this, running = running, later] {
                if (later && later->isVisible() && *running)
                    leave(later);
            });
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_ignored;
    bool m_closeModal;
};

} // namespace VelLox::App::Test
