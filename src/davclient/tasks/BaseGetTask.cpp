#include "davclient/tasks/BaseGetTask.h"

#include "common/Exception.h"
#include "common/FileInfo.h"
#include "common/IStructuredReader.h"
#include "common/System.h"
#include "davclient/client/ClientGET.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"

namespace VelLox {

bool operator==(const FileName& a, const FileName& b)
{
    return a.str() == b.str() || a.absolute().str() == b.absolute().str();
}

} // namespace VelLox

namespace VelLox::DavClient {

namespace {

namespace Names = WebDAV::PropertyNames;

// Downloads from one folder re-read its child list at most this often.
constexpr std::int64_t s_parentRefreshAgeSeconds = 30;
// The server protocol level whose packages are tar archives.
constexpr std::uint32_t s_tarPackageProtocol = 1;

// A name beside `target` that nothing uses yet, for content that is not complete.
FileName besideTarget(const FileName& target, const std::string& suffix)
{
    FileName name = target.getPath();
    name.addPath(".tmp_" + target.getBaseName() + suffix);
    return System::getNoOverwriteFilename(name);
}

// Removes what a failed step left beside the target.
class StagingGuard
{
public:
    explicit StagingGuard(FileName path) : m_path(std::move(path)) {}
    ~StagingGuard()
    {
        if (!m_path.empty() && FileInfo(m_path).exists())
            System::deleteItem(m_path);
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    void release() { m_path = FileName(); }

private:
    FileName m_path;
};

// Puts complete new content in place of the target, whatever the target was (file, folder or nothing).
// The old content is moved aside first and comes back when the new one cannot be moved in.
void swapIn(const FileName& complete, const FileName& target)
{
    FileName aside;
    if (FileInfo(target).exists()) {
        aside = besideTarget(target, ".old");
        if (!System::moveFile(target, aside))
            throw Exception("Error renaming " + target.str());
    }
    if (!System::moveFile(complete, target)) {
        if (!aside.empty())
            System::moveFile(aside, target);
        throw Exception("Error renaming " + target.str());
    }
    // A read-only copy (an earlier view, a released package) can go only once it is writable; it is made so
    // only now, so a download that fails before this point leaves it as it was, mode included.
    if (!aside.empty()) {
        FileUtils::makeWriteable(aside);
        System::deleteItem(aside);
    }
}

} // namespace

BaseGetTask::BaseGetTask(const std::shared_ptr<WebDavClient>& client,
                         const std::shared_ptr<DavObject>& object, const FileName& target)
    : MonitoredTransferTask(client->getConnection()), m_client(client), m_object(object), m_target(target)
{
}

bool BaseGetTask::isDownloaded() const
{
    return FileInfo(m_target).exists() && !FileUtils::isModified(m_object, m_target);
}

void BaseGetTask::downloadDocument()
{
    if (auto folder = m_object->getCollection(); folder && folder != m_object)
        m_client->getRefreshManager()->runChildUpdate(folder, s_parentRefreshAgeSeconds);

    if (!m_client->isClientObject(m_object))
        throw Exception("Document is not a client object: " + m_object->getBaseFilename());

    bool needGet = false;
    bool targetIsCache = false;
    if (!isDownloaded()) {
        const FileName cache = cachePath();
        targetIsCache = !cache.empty() && m_target == cache;
        needGet = true;
        if (!targetIsCache && !cache.empty() && !FileUtils::isModified(m_object, cache))
            needGet = !copyFromCache(cache);
    }
    m_object->setDownloaded(needGet);

    std::string compositeType;
    if (auto value = m_object->getProperty(Names::CompositeFileType))
        compositeType = value->getUtf8();
    m_package = !compositeType.empty();

    if (needGet) {
        if (m_package)
            getPackage(compositeType);
        else
            ClientGET::send(getConnection(), m_client->getUrl(m_object), m_target, this);
    }
    if (!targetIsCache)
        FileUtils::updateFileTime(m_object, m_target);
}

// A document that has no version name yet (not under version control) has no preview-cache copy.
FileName BaseGetTask::cachePath() const
{
    try {
        return m_client->getCachePath(m_object);
    } catch (const Exception&) {
        return FileName();
    }
}

bool BaseGetTask::copyFromCache(const FileName& cache) const
{
    if (!System::isFile(cache))
        return false;
    try {
        System::makeDirectory(m_target.getPath());
    } catch (const Exception&) {
        return false;
    }
    const FileName copy = besideTarget(m_target, ".copy");
    StagingGuard guard(copy);
    if (!System::copyFile(cache, copy))
        return false;
    try {
        swapIn(copy, m_target);
    } catch (const Exception&) {
        return false;
    }
    guard.release();
    return true;
}

// The archive is fetched and unpacked beside the target; the previous folder is replaced only once the
// new one is complete, so a failed download keeps the user's copy.
void BaseGetTask::getPackage(const std::string& compositeType)
{
    const FileName staging = besideTarget(m_target, ".download");
    StagingGuard guard(staging);
    // Where the unpacking moves the archive; it stays behind when the archive cannot be unpacked.
    const FileName movedArchive(staging.str() + ".tmp");
    StagingGuard archiveGuard(FileInfo(movedArchive).exists() ? FileName() : movedArchive);
    ClientGET::send(getConnection(), m_client->getUrl(m_object), staging, this);
    const bool tarPackage = m_client->getServerProtocol() == s_tarPackageProtocol;
    if (compositeType == WebDAV::CompositeFileTypes::PackageTar ||
        compositeType == WebDAV::CompositeFileTypes::PackageZip) {
        if (tarPackage)
            FileUtils::unTarPackage(staging);
        else
            FileUtils::unZipPackage(staging);
    } else if (compositeType == WebDAV::CompositeFileTypes::ResourceForkTar) {
        FileUtils::unTarFile(staging);
    }
    swapIn(staging, m_target);
    guard.release();
    archiveGuard.release();
}

void BaseGetTask::handleHttpResponse(int status)
{
    constexpr int s_forbidden = 403;
    constexpr int s_notFound = 404;
    if (status == s_forbidden)
        return;
    if (status == s_notFound) {
        if (auto owner = m_object->getOwner()) {
            owner->setNeedUpdate();
            m_client->requestBasicUpdate(owner);
        }
        return;
    }
    m_object->setNeedUpdate();
    m_client->requestBasicUpdate(m_object);
}

} // namespace VelLox::DavClient
