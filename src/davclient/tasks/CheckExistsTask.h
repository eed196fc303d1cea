#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <atomic>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class WebDavClient;

// Asks the server with one HEAD whether an object still lives at a path. Only 404 and 410 say the object is
// gone; any other error status leaves the answer unknown, and a network failure fails the task with the
// answer unknown, so that a caller never takes a refused or broken request for a deleted object.
class CheckExistsTask : public MonitoredSocketTask
{
public:
    enum class Answer { Unknown, Exists, Absent };

    static std::shared_ptr<CheckExistsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const UrlName& path);
    ~CheckExistsTask() override;

    std::string toString() const override;
    void run() override;

    // Read after the task ended.
    Answer answer() const { return m_answer.load(); }
    bool exists() const { return answer() == Answer::Exists; }
    // The HEAD's status; 0 before an answer arrived.
    unsigned status() const { return m_status.load(); }

private:
    CheckExistsTask(const std::shared_ptr<WebDavClient>& client, const UrlName& path);

    std::shared_ptr<WebDavClient> m_client;
    UrlName m_path;
    std::atomic<Answer> m_answer{Answer::Unknown};
    std::atomic<unsigned> m_status{0};
};

} // namespace VelLox::DavClient
