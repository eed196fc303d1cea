#include "davclient/tasks/PutTask.h"

#include "common/FileInfo.h"
#include "common/Logger.h"
#include "common/PackageFiles.h"
#include "common/PrivateTempFolder.h"
#include "common/System.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/PutProperties.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <boost/beast/http/status.hpp>

#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

namespace VelLox::DavClient {

namespace {

constexpr std::int64_t s_bytesPerProgressStep = 1024;
const std::string s_archivePrefix = "VelLox_PUT.";

std::int64_t sizeOfFilesBelow(const FileName& folder)
{
    std::int64_t total = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder.str(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError))
            total += static_cast<std::int64_t>(it->file_size(sizeError));
    }
    return total;
}

// Whether the path lies inside the folder, compared by whole components.
bool isBelow(const FileName& path, const FileName& folder)
{
    std::string root = folder.str();
    if (root.empty())
        return false;
    if (root.back() != '/')
        root += '/';
    return path.str().starts_with(root);
}

} // namespace

PutDoc_IllegalObjectException::PutDoc_IllegalObjectException()
    : DavClientException(IllegalObject, "Parent is not a collection", std::string())
{
}

PutDoc_PermissionDeniedException::PutDoc_PermissionDeniedException()
    : DavClientException(PermissionDenied, "Parent does not have create permission", std::string())
{
}

PutDoc_AlreadyExistsException::PutDoc_AlreadyExistsException()
    : DavClientException(AlreadyExists, "Folder already contains object of same name", std::string())
{
}

PutDoc_GeneralException::PutDoc_GeneralException()
    : DavClientException(GeneralError, "Unable to add document to folder", std::string())
{
}

std::shared_ptr<MonitoredTask> PutTask::create(const std::shared_ptr<WebDavClient>& client,
                                               const std::shared_ptr<DavCollection>& folder,
                                               const FileName& relativePath, const FileName& localFile,
                                               const Properties::PropPatchProperties& properties, bool clean)
{
    ValidateNotNull(client);
    return std::shared_ptr<PutTask>(new PutTask(client, folder, relativePath, localFile, properties, clean));
}

PutTask::PutTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavCollection>& folder,
                 const FileName& relativePath, const FileName& localFile,
                 const Properties::PropPatchProperties& properties, bool clean)
    : MonitoredTransferTask(client->getConnection()), m_client(client), m_folder(folder),
      m_localFile(localFile), m_relativePath(relativePath), m_properties(properties), m_clean(clean)
{
    UrlName where(folder->getUrl().getPath());
    where.addPath(m_relativePath.getPathString());
    setDescription("Adding file: " + m_localFile.str());
    setFullDescription("Add file: " + m_localFile.str() + " in " + where.str());

    const auto& type = WebDAV::PropertyNames::CompositeFileType;
    if (m_properties.hasString(type)) {
        const std::string text = m_properties.getString(type);
        if (text == "Package")
            m_packageKind = PackageKind::TarPackage;
        else if (text == "ResourceFork")
            m_packageKind = PackageKind::ResourceFork;
        else if (text == "Package-Zip")
            m_packageKind = PackageKind::ZipPackage;
        else
            LogServerFmtError("Unknown FileType: {} on file:{}", text, m_localFile.str());
    }
    if (m_packageKind != PackageKind::None) {
        m_totalBytes = sizeOfFilesBelow(m_localFile);
    } else {
        const FileInfo info(m_localFile);
        m_totalBytes = info.exists() ? static_cast<std::int64_t>(info.getSize()) : 0;
    }
    setProgressRange(static_cast<double>(m_totalBytes / s_bytesPerProgressStep));
}

PutTask::~PutTask() = default;

std::string PutTask::toString() const
{
    return "Put \"" + m_localFile.str() + "\"";
}

void PutTask::setPutProperties(const FileName& localFile, const Properties::PropPatchProperties& properties,
                               const Net::URL& url, bool withCreated)
{
    sendPutProperties(getConnection(), url, localFile, properties, m_checksum, withCreated);
}

std::shared_ptr<DavCollection> PutTask::checkTarget() const
{
    std::shared_ptr<DavCollection> target = m_folder->findSubFolderByName(m_relativePath);
    if (m_client->canPutDocument(target, m_localFile))
        return target;
    if (!target || !target->isCollection())
        throw PutDoc_IllegalObjectException();
    if (!target->hasPermission(Permissions::Write))
        throw PutDoc_PermissionDeniedException();
    const std::string name = m_localFile.getBaseName();
    if (target->findDocumentByName(name) || target->findCollectionByName(name))
        throw PutDoc_AlreadyExistsException();
    throw PutDoc_GeneralException();
}

FileName PutTask::packArchive(const PrivateTempFolder& folder) const
{
    const FileName archive = folder.file(m_localFile.getBaseName());
    if (m_packageKind == PackageKind::ZipPackage)
        PackageFiles::packZipFile(archive, m_localFile);
    else
        PackageFiles::packTarFile(archive, m_localFile);
    return archive;
}

void PutTask::run()
{
    m_client->verifyConnected();
    // Checked before packing, so a refused upload leaves no archive behind.
    const std::shared_ptr<DavCollection> target = checkTarget();
    // A folder of this task's own: two uploads of same-named packages never share an archive, and one that
    // fails half-way leaves nothing behind.
    std::optional<PrivateTempFolder> packFolder;
    if (m_packageKind != PackageKind::None)
        packFolder.emplace(s_archivePrefix);
    const FileName archive = packFolder ? packArchive(*packFolder) : FileName();
    const std::string name = m_localFile.getBaseName();
    const Net::URL url = m_client->getUrl(target) + Net::urlPathComponentEncode(name);
    // The checksum describes the stored package, so it is taken over the archive.
    const FileName& sent = archive.empty() ? m_localFile : archive;
    try {
        try {
            ClientPUT::send(getConnection(), url, sent, this);
        } catch (const Net::HttpResponseException&) {
            throw;
        } catch (...) {
            // Broken off without an answer (a Cancel while the reply was awaited, a dropped connection):
            // the server may have stored the whole body all the same, leaving a document with no
            // version. Such a document is finished below; one never stored is not made.
            if (!wasStoredWhole(url, sent))
                throw;
            LogServerFmtWarning("The upload of {} was broken off after its body was stored: finishing it",
                                m_localFile.str());
        }
        m_checksum = fileChecksum(sent);
        // The document is stored now. A Cancel from here on would break its properties and its first
        // version off and leave a document with no version: these requests run outside the task's cancel
        // (on a thread of their own, which no task owns) and the run stops after this file.
        std::async(std::launch::async, [this, &url] {
            setPutProperties(m_localFile, m_properties, url, true);
            ClientVERSIONCONTROL::send(getConnection(), url);
        }).get();
        std::shared_ptr<DavDocument> document = target->createDocument(name);
        settleLocalFile(document);
        document->setNeedUpdate(Recursive);
        // The folder shows the file now: its re-read below waits on the job queue behind the rest of the
        // task list, which for a long add leaves the folder empty until the last file went.
        m_client->notifyChildAdded(target);
        m_client->forceChildUpdate(target);
    } catch (const Net::HttpResponseException& error) {
        auto above = target->getParent();
        if (error.getResponseCode() == boost::beast::http::status::conflict && above)
            m_client->forceChildUpdate(above);
        else
            m_client->forceChildUpdate(target);
        throw;
    }
}

bool PutTask::wasStoredWhole(const Net::URL& url, const FileName& sent)
{
    // Outside the task's cancel, as the properties are: on a thread of its own, which no task owns.
    try {
        const auto stored = std::async(std::launch::async, [this, &url] {
                                return ClientHEAD::storedLength(getConnection(), url);
                            }).get();
        const FileInfo info(sent);
        return stored && (*stored < 0 || *stored == static_cast<std::int64_t>(info.getSize()));
    } catch (const std::exception& error) {
        LogServerFmtWarning("Could not look whether {} was stored: {}", url.toString(), error.what());
        return false;
    }
}

void PutTask::settleLocalFile(const std::shared_ptr<DavObject>& document)
{
    if (m_clean) {
        System::deleteItem(m_localFile);
        m_client->setLocalPath(document, FileName());
        return;
    }
    m_client->setLocalPath(document, FileName());
    if (isBelow(m_localFile, m_client->getLocalPath())) {
        FileUtils::settlePackageTimes(m_localFile);
        FileUtils::makeReadonly(m_localFile);
    }
}

} // namespace VelLox::DavClient
