#pragma once

#include "davclient/tasks/BaseGetTask.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::DavClient {

// Downloads a document or version to a local file. A copy in the working folder is left read-only (a
// viewing copy), a copy anywhere else writable.
class GetDocumentTask : public BaseGetTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& ob,
                                                 const FileName& target);

    void run() override;
    std::string toString() const override;
    std::int64_t getTotalBytes() const override { return m_totalBytes; }

    GetDocumentTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                    const FileName& target);
};

} // namespace VelLox::DavClient
