#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <functional>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class QuickSearchConfig;
class WebDavClient;

// Reads the server's quick-search configuration ("search.cfg" of the configuration folder) and hands it
// to the callback on the thread that runs the task. A server without the file, or a file that cannot be
// read, leaves the callback uncalled: the client keeps the configuration it has.
class GetSearchConfigTask : public MonitoredSocketTask
{
public:
    using Callback = std::function<void(const std::shared_ptr<QuickSearchConfig>&)>;

    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 Callback callback);

    // A closed connection and errors while reading the folder leave run; a failed download or
    // unreadable file is logged and ends the task normally.
    void run() override;
    std::string toString() const override;

private:
    GetSearchConfigTask(const std::shared_ptr<WebDavClient>& client, Callback callback);

    std::shared_ptr<WebDavClient> m_client;
    Callback m_callback;
};

} // namespace VelLox::DavClient
