/*
 * Tests the server in two ways: doPing opens a TCP socket of its own, and doAuth sends an OPTIONS
 * request over the shared connection. run chooses between them by the status captured when the
 * task was made and by whether the connection is in use, turns exceptions into texts, and hands
 * the outcome to trigger, which posts it to the manager. An online tick that finds the port open,
 * and a test that finds the connection busy, end without a report and so leave the status as it
 * was.
 */
#include "app/connection/HeartbeatTask.h"

#include "app/connection/HeartbeatManager.h"
#include "davclient/client/OptionsRequest.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "netlib/CertificateException.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpResponseException.h"
#include "netlib/IUnbufferedSocket.h"
#include "netlib/PlainClientSocketFactory.h"
#include "netlib/SocketException.h"
#include "netlib/URL.h"
#include "platform/MainThread.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/status.hpp>

namespace VelLox::App {

// The main thread is looked up through the member m_manager, as the parameter has been moved from
// by then; this relies on m_manager being declared before m_mainThread.
HeartbeatTask::HeartbeatTask(std::shared_ptr<HeartbeatManager> manager,
                             std::shared_ptr<Net::HttpClientConnection> connection, bool wasOnline,
                             bool timerTick)
    : m_manager(std::move(manager)), m_connection(std::move(connection)),
      m_mainThread(m_manager->connection()->services().mainThread), m_wasOnline(wasOnline),
      m_timerTick(timerTick)
{
}

HeartbeatTask::~HeartbeatTask()
{
    if (!m_manager)
        return;
    if (m_mainThread->isMainThread())
        m_manager->testEnded();
    else
        m_mainThread->post([manager = std::move(m_manager)] { manager->testEnded(); });
}

// Interrupts nothing by itself: the flag is read in trigger, where it suppresses the report.
void HeartbeatTask::cancel()
{
    m_cancelled.exchange(true);
}

std::string HeartbeatTask::toString() const
{
    return "Heartbeat";
}

void HeartbeatTask::run()
{
    try {
        if (m_wasOnline) {
            if (!doPing()) {
                trigger("VelLox Server Disconnected", "Could not open socket", false);
                return;
            }
            if (m_timerTick)
                return;
        } else if (m_connection->isConnected() && !m_connection->isFree()) {
            // The connection is in use, so a separate socket tells whether the server can still be
            // reached without waiting for it.
            if (!doPing()) {
                trigger("VelLox Server Disconnected", "Could not open socket", false);
                return;
            }
        }
        if (!m_connection->isFree()) {
            NorvikLog(5, "Heartbeat waiting for queue");
            return;
        }
        doAuth();
        trigger({}, {}, true);
    } catch (const Net::HttpResponseException& e) {
        if (e.getResponseCode() == boost::beast::http::status::unauthorized) {
            // Set before trigger copies it as `giveup`. doAuth handles a first 401 itself, so one
            // that arrives here comes from the new login or the repeated request.
            m_loggedOut = true;
            trigger("You have been logged out of VelLox", e.what(), false);
        } else {
            trigger("VelLox Server Error", e.what(), false);
        }
    } catch (const Net::CertificateException& e) {
        // Testing again every few seconds cannot help: only the user can trust the certificate now shown.
        m_refusedCertificate = HeartbeatRefusedCertificate{QString::fromStdString(e.getFingerprint()),
                                                           QString::fromStdString(e.getSubject()),
                                                           QString::fromStdString(e.what())};
        // m_loggedOut stays false here; it is the stored certificate that makes trigger take the
        // path on which the manager gives up.
        trigger("The server's certificate was refused", e.what(), false);
    } catch (const Net::SocketException& e) {
        trigger("Network Error", e.what(), false);
    } catch (const std::exception& e) {
        trigger("VelLox Server Disconnected", e.what(), false);
    } catch (...) {
        trigger("VelLox Server Disconnected", "Unknown Error", false);
    }
}

bool HeartbeatTask::doPing()
{
    NorvikLog(3, "doPing");
    // Declared before the socket so that it outlives it: the socket works on this context's
    // executor.
    boost::asio::io_context context;
    Net::PlainClientSocketFactory factory;
    const Net::URL url = m_connection->getURL();
    const auto socket = factory.createConnection(context.get_executor(), url.getServer(), url.getPort());
    return socket && socket->isOpen();
}

// Returns normally only when the server accepted a request. A 401 leads to one reconnect and one
// repeat: 401 then success sets m_renewedLogin, while a second 401 leaves the handler for run,
// which gives up. Other response codes go straight to run.
void HeartbeatTask::doAuth()
{
    NorvikLog(3, "doAuth");
    const Net::URL url = m_connection->getURL();
    try {
        DavClient::OptionsRequest request(url);
        m_connection->doRequest(&request);
    } catch (const Net::HttpResponseException& e) {
        if (e.getResponseCode() != boost::beast::http::status::unauthorized)
            throw;
        m_connection->reconnect();
        DavClient::OptionsRequest again(url);
        m_connection->doRequest(&again);
        m_renewedLogin = true;
    }
}

void HeartbeatTask::trigger(const std::string& message, const std::string& description, bool success)
{
    if (m_cancelled.load())
        return;
    auto manager = m_manager;
    if (success) {
        m_mainThread->post([manager, renewed = m_renewedLogin] { manager->triggerSuccessfull(renewed); });
        return;
    }
    // Everything is captured by value, because the task may be destroyed on the worker before the
    // main thread runs this call.
    m_mainThread->post([manager, message = QString::fromStdString(message),
                        description = QString::fromStdString(description), giveup = m_loggedOut,
                        certificate = m_refusedCertificate] {
        if (certificate)
            manager->triggerRefusedCertificate(message, *certificate);
        else
            manager->triggerWithMessage(message, description, giveup);
    });
}

} // namespace VelLox::App
