#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavObject;
class WebDavClient;

// Finds a folder or document by object ID or, when the server does not know the ID, by path; every
// child list on the way is read again. The caller reads the result after completion.
class GetDavObjectTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<GetDavObjectTask> create(const std::shared_ptr<WebDavClient>& client,
                                                    const std::string& id, const UrlName& path);
    GetDavObjectTask(const std::shared_ptr<WebDavClient>& client, const std::string& id, const UrlName& path);

    void run() override;
    std::string toString() const override;
    // Empty when nothing was found.
    std::shared_ptr<DavObject> getDavObject() const { return m_result; }

private:
    std::shared_ptr<WebDavClient> m_client;
    UrlName m_path;
    std::string m_id;
    std::shared_ptr<DavObject> m_result;
};

} // namespace VelLox::DavClient
