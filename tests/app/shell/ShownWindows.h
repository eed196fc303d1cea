#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace VelLox::App::Test {

// The windows and pop-up menus the client shows while a test runs its commands: counted, and kept so that
// the test closes them as the user would. One shown while a command still runs (`running`: a nested loop) is
// closed at once, so that the command returns; application-modal ones too where `closeModal` says so.
// Windows `ignored` answers true for (the main window, a progress sheet that closes at its run's end) are
// left alone.
class ShownWindows : public QObject
{
public:
    ShownWindows(std::function<bool(QWidget*)> ignored, bool closeModal)
        : m_ignored(std::move(ignored)), m_closeModal(closeModal)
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
    // Closes what was shown since the last call.
    void closeAll()
    {
        for (const QPointer<QWidget>& widget : shown)
            if (widget && widget->isVisible())
                close(widget);
        shown.clear();
    }

    std::vector<QPointer<QWidget>> shown;
    std::size_t windows = 0;
    std::size_t menus = 0;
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
            QTimer::singleShot(0, widget, [running = running, later] {
                if (later && *running)
                    close(later);
            });
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_ignored;
    bool m_closeModal;
};

} // namespace VelLox::App::Test
