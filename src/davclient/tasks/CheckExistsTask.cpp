/*
 * Turns the status of a single HEAD request into one of three answers, kept in atomics that
 * another thread can read.
 */
#include "davclient/tasks/CheckExistsTask.h"

#include "davclient/client/ClientHEAD.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

namespace {
constexpr unsigned s_notFound = 404;
constexpr unsigned s_gone = 410;
} // namespace

std::shared_ptr<CheckExistsTask> CheckExistsTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const UrlName& path)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<CheckExistsTask>(new CheckExistsTask(client, path));
}

CheckExistsTask::CheckExistsTask(const std::shared_ptr<WebDavClient>& client, const UrlName& path)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_path(path)
{
    setDescription("Checking " + path.str());
}

CheckExistsTask::~CheckExistsTask() = default;

std::string CheckExistsTask::toString() const
{
    return "checkExists";
}

void CheckExistsTask::run()
{
    // Cleared first, so that a run that throws below cannot leave an earlier run's result behind.
    m_answer = Answer::Unknown;
    m_status = 0;
    m_client->verifyConnected();
    Net::URL url = getConnection()->getURL();
    // Only the path is replaced; the rest comes from the connection's URL.
    url.setPath(m_path.str());
    // Network failures leave the answer unknown and fail the task.
    const unsigned status = ClientHEAD::send(getConnection(), url);
    m_status = status;
    // 204 gives Exists and 410 Absent; 301 or 503 matches neither branch and stays Unknown.
    if (status >= 200 && status <= 299)
        m_answer = Answer::Exists;
    else if (status == s_notFound || status == s_gone)
        m_answer = Answer::Absent;
}

} // namespace VelLox::DavClient
