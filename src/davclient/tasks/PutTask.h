#pragma once

#include "common/FileName.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox {
class PrivateTempFolder;
}

namespace VelLox::Net {
class URL;
}

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class WebDavClient;

// Upload failures found before any request.
class PutDoc_IllegalObjectException : public DavClientException
{
public:
    PutDoc_IllegalObjectException();
};

class PutDoc_PermissionDeniedException : public DavClientException
{
public:
    PutDoc_PermissionDeniedException();
};

class PutDoc_AlreadyExistsException : public DavClientException
{
public:
    PutDoc_AlreadyExistsException();
};

class PutDoc_GeneralException : public DavClientException
{
public:
    PutDoc_GeneralException();
};

// Adds one new document to a server folder from a local file, or from a local folder kept as a package:
// PUT, PROPPATCH with the properties, dates and checksum, VERSION-CONTROL. The folders of the relative path
// must be in the cached tree when the task runs. The local file is touched only after all three succeeded.
class PutTask : public MonitoredTransferTask
{
public:
    enum class PackageKind { None, TarPackage, ResourceFork, ZipPackage };

    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavCollection>& folder,
                                                 const FileName& relativePath, const FileName& localFile,
                                                 const Properties::PropPatchProperties& properties,
                                                 bool clean);
    ~PutTask() override;

    void setPutProperties(const FileName& localFile, const Properties::PropPatchProperties& properties,
                          const Net::URL& url, bool withCreated);

    void run() override;
    std::string toString() const override;
    std::int64_t getTotalBytes() const override { return m_totalBytes; }
    PackageKind getPackageKind() const { return m_packageKind; }

private:
    PutTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavCollection>& folder,
            const FileName& relativePath, const FileName& localFile,
            const Properties::PropPatchProperties& properties, bool clean);

    std::shared_ptr<DavCollection> checkTarget() const;
    // After a PUT broken off without an answer: the server holds a document at `url` of the length sent.
    bool wasStoredWhole(const Net::URL& url, const FileName& sent);
    // The package packed into an archive of its name in the folder.
    FileName packArchive(const PrivateTempFolder& folder) const;
    void settleLocalFile(const std::shared_ptr<DavObject>& document);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavCollection> m_folder;
    FileName m_localFile;
    FileName m_relativePath;
    Properties::PropPatchProperties m_properties;
    bool m_clean;
    PackageKind m_packageKind = PackageKind::None;
    std::int64_t m_totalBytes = 0;
    std::string m_checksum;
};

} // namespace VelLox::DavClient
