#pragma once

#include "davclient/tasks/BaseGetTask.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::DavClient {

// Checks a document out for editing: the current version is downloaded into the target as a writable
// copy, the document is put under version control when it is not yet, CHECKOUT is sent, and the cached
// object shows the check-out at once. A folder is only checked out. When the server refuses the
// check-out, the downloaded copy is left read-only, as a viewing copy.
class CheckoutDocumentTask : public BaseGetTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& ob,
                                                 const FileName& target);
    CheckoutDocumentTask(const std::shared_ptr<WebDavClient>& client,
                         const std::shared_ptr<DavObject>& object, const FileName& target);

    void run() override;
    std::string toString() const override;
    std::int64_t getTotalBytes() const override { return m_totalBytes; }
};

} // namespace VelLox::DavClient
