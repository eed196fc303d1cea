#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace VelLox::Platform {

// The window manager's close box on a window that a modal sheet blocks. Qt drops that request (a blocked
// window takes no close events), so the box did nothing at all; this sees it arrive on X11 and hands it
// on, after the event, to `onClose`. A request Qt delivers itself (the window not blocked) is left to Qt.
// Elsewhere than on X11 it watches nothing. Main thread.
class BlockedWindowClose : public QAbstractNativeEventFilter
{
public:
    BlockedWindowClose(QWidget* window, std::function<void()> onClose);
    ~BlockedWindowClose() override;
    BlockedWindowClose(const BlockedWindowClose&) = delete;
    BlockedWindowClose& operator=(const BlockedWindowClose&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool isBlocked() const;

    QPointer<QWidget> m_window;
    std::function<void()> m_onClose;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
};

} // namespace VelLox::Platform
