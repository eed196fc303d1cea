#include "davclient/tasks/CheckinTask.h"

#include "common/FileInfo.h"
#include "common/PackageFiles.h"
#include "common/PrivateTempFolder.h"
#include "common/System.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientUNCHECKOUT.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/PutProperties.h"
#include "davclient/client/StringReader.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <boost/beast/http/status.hpp>

#include <filesystem>
#include <future>
#include <set>

namespace VelLox::DavClient {

namespace Names = WebDAV::PropertyNames;

namespace {

enum class PackageKind { None, Tar, Zip };

PackageKind packageKindOf(const Properties::PropPatchProperties& properties)
{
    if (!properties.hasString(Names::CompositeFileType))
        return PackageKind::None;
    const std::string type = properties.getString(Names::CompositeFileType);
    if (type == "Package" || type == "ResourceFork")
        return PackageKind::Tar;
    if (type == "Package-Zip")
        return PackageKind::Zip;
    return PackageKind::None;
}

} // namespace

Checkin_IllegalObjectException::Checkin_IllegalObjectException()
    : DavClientException(IllegalObject, "Can only check in documents", std::string())
{
}

Checkin_CanNotCheckoutException::Checkin_CanNotCheckoutException()
    : DavClientException(GeneralError, "Unable to checkout document", std::string())
{
}

Checkin_NotCheckedOutException::Checkin_NotCheckedOutException()
    : DavClientException(NotCheckedOut, "Document is not checked out", std::string())
{
}

Checkin_PermissionDeniedException::Checkin_PermissionDeniedException()
    : DavClientException(PermissionDenied, "No write permission on document", std::string())
{
}

Checkin_GeneralException::Checkin_GeneralException()
    : DavClientException(GeneralError, "Unable to checkin document", std::string())
{
}

std::shared_ptr<CheckinTask>
CheckinTask::create(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& ob,
                    const FileName& localFile, const Properties::PropPatchProperties& properties, bool clean)
{
    ValidateNotNull(client);
    ValidateNotNull(ob);
    return std::shared_ptr<CheckinTask>(new CheckinTask(client, ob, localFile, properties, true, clean));
}

std::shared_ptr<CheckinTask>
CheckinTask::createProppatchCheckin(const std::shared_ptr<WebDavClient>& client,
                                    const std::shared_ptr<DavDocument>& ob, const FileName& localFile,
                                    const Properties::PropPatchProperties& properties, bool clean)
{
    ValidateNotNull(client);
    ValidateNotNull(ob);
    return std::shared_ptr<CheckinTask>(new CheckinTask(client, ob, localFile, properties, false, clean));
}

CheckinTask::CheckinTask(const std::shared_ptr<WebDavClient>& client,
                         const std::shared_ptr<DavDocument>& document, const FileName& localFile,
                         const Properties::PropPatchProperties& properties, bool sendContent, bool clean)
    : MonitoredTransferTask(client->getConnection()), m_client(client), m_document(document),
      m_localFile(localFile), m_properties(properties), m_sendContent(sendContent), m_clean(clean)
{
    setDefaultDescriptions();
}

CheckinTask::~CheckinTask() = default;

void CheckinTask::setDefaultDescriptions()
{
    const std::string verb = m_append ? "Merge" : "Check in";
    const std::string name = m_localFile.getBaseName();
    setDescription(verb + ": " + name);
    auto parent = m_document->getParent();
    setFullDescription(verb + ": " + name + " in " + (parent ? parent->getUrl().getPath() : std::string()));
}

void CheckinTask::enableAppend()
{
    m_append = true;
    setDefaultDescriptions();
}

std::string CheckinTask::toString() const
{
    return "Check in \"" + m_client->getUrl(m_document).toString() + "\"";
}

std::int64_t CheckinTask::getTotalBytes() const
{
    const FileInfo info(m_localFile);
    return info.exists() ? static_cast<std::int64_t>(info.getSize()) : 0;
}

void CheckinTask::setPutProperties(const FileName& localFile,
                                   const Properties::PropPatchProperties& properties, const Net::URL& url,
                                   bool withCreated)
{
    sendPutProperties(getConnection(), url, localFile, properties, m_checksum, withCreated);
}

void CheckinTask::checkPreconditions(bool checkedOut)
{
    const bool mine = m_client->isAdminUser() || m_client->isObjectCheckedOutToUs(m_document);
    if (m_append) {
        if (checkedOut && !mine)
            throw DavClientException(NotCheckedOut,
                                     "Can not check out because it is already checked out by " +
                                         (m_document->hasProperty(Names::CheckedOutUser)
                                              ? m_document->getPropertyString(Names::CheckedOutUser)
                                              : std::string("another user")),
                                     std::string());
        if (!checkedOut && !m_client->canCheckoutObject(m_document))
            throw Checkin_CanNotCheckoutException();
        return;
    }
    if (!checkedOut)
        throw Checkin_NotCheckedOutException();
    if (!m_document->hasPermission(Permissions::Write))
        throw Checkin_PermissionDeniedException();
    if (!mine)
        throw Checkin_NotCheckedOutException();
    if (!m_client->canCheckinObject(m_document))
        throw Checkin_GeneralException();
}

std::string CheckinTask::sendContent(const Net::URL& url)
{
    PackageKind kind = packageKindOf(m_properties);
    // A plain folder has no content of its own: it goes up as a zip archive of what it holds, without a
    // composite type, so a later download gives that archive as it was sent.
    const bool plainFolder = kind == PackageKind::None && std::filesystem::is_directory(m_localFile.str());
    if (plainFolder)
        kind = PackageKind::Zip;
    if (kind == PackageKind::None) {
        ClientPUT::send(getConnection(), url, m_localFile, this);
        return fileChecksum(m_localFile);
    }
    // A folder of this task's own, removed with the archive whatever happens to the upload.
    const PrivateTempFolder folder("VelLox_CHECKIN.");
    const FileName archive = folder.file(m_localFile.getBaseName());
    if (kind == PackageKind::Zip)
        PackageFiles::packZipFile(archive, m_localFile);
    else
        PackageFiles::packTarFile(archive, m_localFile);
    ClientPUT::send(getConnection(), url, archive, this);
    // The checksum describes the stored package, so it is taken over the archive before it goes.
    return fileChecksum(archive);
}

void CheckinTask::run()
{
    m_client->verifyConnected();
    if (!m_client->isClientObject(m_document))
        throw Checkin_IllegalObjectException();
    checkPreconditions(m_document->isCheckedOut());

    const Net::URL url = m_client->getUrl(m_document);
    const std::shared_ptr<DavCollection> parent = m_document->getParent();
    const bool wasCheckedOut = m_document->isCheckedOut();
    bool checkedOutHere = false;
    try {
        if (m_append && !wasCheckedOut) {
            ClientCHECKOUT::send(getConnection(), url);
            checkedOutHere = true;
        }
        if (m_sendContent)
            m_checksum = sendContent(url);
        else if (System::isFile(m_localFile))
            m_checksum = fileChecksum(m_localFile);

        // Only the removals the caller asked for are sent: a caller that shows fewer tags than the document
        // carries (an add-in asking for two, a dialog without the row colour, the user's subscription or a
        // tag whose definition is gone) would otherwise delete the rest. A set replaces the old values.
        addNewVersionRemovals();
        setPutProperties(m_localFile, m_properties, url, true);
        ClientCHECKIN::send(getConnection(), url);
        // Checked in: from here on the document is no longer held by this task's check-out.
        checkedOutHere = false;
        if (m_append && wasCheckedOut) {
            ClientCHECKOUT::send(getConnection(), url);
            notifyMessage("Document is already checked out by you");
        }
        updateCachedDocument();
        settleWorkingCopy();
        m_client->forceFullUpdate(m_document);
        if (m_sendContent)
            m_client->forceVersionsUpdate(m_document);
    } catch (const Net::HttpResponseException& error) {
        // A failed append must not leave the document locked to a user who never checked it out.
        if (checkedOutHere)
            releaseCheckout(url);
        if (error.getResponseCode() == boost::beast::http::status::not_found && parent)
            m_client->forceChildUpdate(parent);
        else
            m_client->forceBasicUpdate(m_document);
        throw;
    } catch (...) {
        if (checkedOutHere)
            releaseCheckout(url);
        throw;
    }
}

void CheckinTask::addNewVersionRemovals()
{
    // The server carries the checked-out copy's properties into the new version: a comment not given
    // for this one would be the previous version's.
    if (!m_properties.hasString(Names::Comment))
        m_properties.removeProp(Names::Comment);
    // Content sent without a package type is plain bytes: a type left from an earlier package would make
    // the next download unpack them.
    if (m_sendContent && !m_properties.hasString(Names::CompositeFileType))
        m_properties.removeProp(Names::CompositeFileType);
}

void CheckinTask::releaseCheckout(const Net::URL& url)
{
    // Also after a Cancel, which fails every further request of this task: on a thread of its own, which
    // no task owns, so an append broken off leaves the document as it was and not checked out.
    std::async(std::launch::async, [this, &url] {
        try {
            ClientUNCHECKOUT::send(getConnection(), url);
        } catch (const std::exception&) {
            // The refusal that brought us here is the error the user sees; the re-read shows what is left.
        }
    }).get();
}

void CheckinTask::updateCachedDocument()
{
    std::set<std::string> names;
    for (const auto& [name, text] : m_properties.get_stringProps()) {
        if (names.insert(name).second)
            m_document->removeProperty(name);
        m_document->setProperty(name, StringReader::create(text));
    }
    for (const std::string& name : m_properties.get_removeProps())
        if (!names.contains(name))
            m_document->removeProperty(name);
    m_document->setProperty(Names::CheckedIn, EmptyPropertyValue::create());
    m_document->removeProperty(Names::CheckedOutUser);
    m_document->removeProperty(Names::CheckedOutUserDisplayName);
    m_document->removeProperty(Names::CheckedOut);
}

void CheckinTask::settleWorkingCopy()
{
    // Only content this task uploaded may be thrown away; a properties-only check-in keeps the file.
    if (m_clean && m_sendContent && !m_client->isConfigObject(m_document)) {
        System::deleteItem(m_localFile);
        m_client->setLocalPath(m_document, FileName());
        return;
    }
    m_client->setLocalPath(m_document, FileName());
    if (m_sendContent)
        FileUtils::settlePackageTimes(m_localFile);
    if (m_localFile == m_client->getLocalPath(m_document))
        FileUtils::makeReadonly(m_localFile);
}

} // namespace VelLox::DavClient
