/*
 * Catches a window manager's close request on an X11 window while another window is modal, and
 * runs a callback for it. The constructor looks up two atoms and installs the event filter only if
 * it got both. From then on nativeEventFilter compares client messages with them and queues the
 * callback through the event loop. isBlocked is asked twice, when the message arrives and again
 * when the callback is due.
 */
#include "platform/BlockedWindowClose.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace VelLox::Platform {

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if no client has done so yet. The length excludes
    // the terminating null.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
    // xcb replies are allocated with malloc, so the deleter has to be free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    // 0 is XCB's "no atom" value, which the constructor takes as failure.
    return reply ? reply->atom : 0;
}

} // namespace

BlockedWindowClose::BlockedWindowClose(QWidget* window, std::function<void()> onClose)
    : m_window(window), m_onClose(std::move(onClose))
{
    // Null when there is no application object or its platform plugin is not X11; the atoms then
    // stay 0 and no filter is installed.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_protocols = internAtom(connection, "WM_PROTOCOLS");
    m_deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    if (m_protocols && m_deleteWindow)
        qApp->installNativeEventFilter(this);
}

BlockedWindowClose::~BlockedWindowClose()
{
    // The application object may already be gone when this runs.
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

bool BlockedWindowClose::isBlocked() const
{
    // A window that is itself the active modal one does not count as blocked.
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && m_window && modal->window() != m_window->window();
}

bool BlockedWindowClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t") || !message || !m_window)
        return false;
    // The top bit marks events sent by another client, as close requests are: 161 & ~0x80 gives
    // 33, XCB_CLIENT_MESSAGE.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // In a WM_PROTOCOLS message the first 32-bit word names the protocol. internalWinId reads the
    // id without forcing a native window into being.
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow ||
        client->window != m_window->internalWinId() || !isBlocked())
        return false;
    // Handed on after the event: the callback may open or close windows.
    QTimer::singleShot(0, m_window, [this] {
        // The modal window may have closed between the event and this call.
        if (m_onClose && isBlocked())
            m_onClose();
    });
    // Not consumed, so Qt still handles the message as usual.
    return false;
}

} // namespace VelLox::Platform
