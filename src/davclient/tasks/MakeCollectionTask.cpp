/*
 * Creates folders and writes their settings through requests that are sent one after another on
 * the task's connection. The base class gathers the settings and sends them as PROPPATCH; creating
 * a folder does so after MKCOL, editing one does only that. The path walker asks the server about
 * each level and runs a creation task in place for a missing one. The first two check the client's
 * cached tree before they send a change, and refresh it afterwards, also when the server refuses.
 */
#include "davclient/tasks/MakeCollectionTask.h"

#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ColumnView.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <string_view>

namespace VelLox::DavClient {

namespace {

using boost::beast::http::status;

constexpr unsigned s_oldTemplateProtocol = 1;

// Any 2xx code counts: 200 and 299 pass, while 301 and 404 do not, so the path walk treats a
// redirected folder like a missing one.
bool isSuccess(unsigned code)
{
    return code >= 200 && code < 300;
}

} // namespace

// The last argument is the server's own message. It is empty here, as in the three exceptions
// below, because these texts are made on the client.
Mkcol_IllegalObjectException::Mkcol_IllegalObjectException()
    : DavClientException(IllegalObject, "Parent is not a collection", std::string())
{
}

Mkcol_PermissionDeniedException::Mkcol_PermissionDeniedException()
    : DavClientException(PermissionDenied, "Parent does not have create permission", std::string())
{
}

Mkcol_AlreadyExistsException::Mkcol_AlreadyExistsException()
    : DavClientException(AlreadyExists, "Folder already contains object of same name", std::string())
{
}

Mkcol_GeneralException::Mkcol_GeneralException()
    : DavClientException(GeneralError, "Unable to add subfolder to folder", std::string())
{
}

BaseEditCollectionTask::BaseEditCollectionTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
}

// Reads the server protocol at the moment of the call, so the client must have logged in before.
// The name "My Plan" is appended as it is for protocol 1 and as "My%20Plan" for others.
void BaseEditCollectionTask::setTemplate(const std::string& name)
{
    UrlName path = Extension::Template::getDefinitionFolderUrl();
    // Servers of the first protocol version take the template name unencoded.
    if (m_client->getServerProtocol() == s_oldTemplateProtocol)
        path.addPath(name);
    else
        path.addPath(Net::urlPathComponentEncode(name));
    m_template = path.str();
}

// Writes in a fixed order: the folder's settings with the template, then the answers for the
// folder itself, then those for its sub-folders, which the template has to make first. Each
// request raises on refusal, so a late failure leaves the earlier ones applied.
void BaseEditCollectionTask::sendProperties(const std::shared_ptr<DavCollection>& folder)
{
    // Works on a copy, so the tags, columns and template added below do not end up in the member
    // that the caller filled.
    Properties::PropPatchProperties properties = m_properties;
    // A template brings its own document tags; a list given without one (even empty) replaces the folder's.
    if (m_template.empty() && m_fileTags)
        properties.setXml(WebDAV::PropertyNames::FileMetaTags, m_fileTags->serializable());
    // Unlike the document tags, an empty column list or order is not sent and so cannot clear what
    // the folder has.
    if (!m_viewColumns.empty())
        properties.setXml(WebDAV::PropertyNames::FolderViewColumns,
                          ColumnView::getSerializable(m_viewColumns));
    if (!m_propertyOrder.empty())
        properties.setXml(WebDAV::PropertyNames::FolderMetaTagOrder, m_propertyOrder.getSerializer());
    if (!m_template.empty())
        properties.setString(Extension::Template::propertyUseTemplate, m_template);
    if (!properties.isEmpty()) {
        ClientPROPPATCH request(getConnection(), m_client->getUrl(folder));
        request.setProperties(properties);
        request.send();
    }
    if (!m_templateAnswers.isEmpty()) {
        ClientPROPPATCH answers(getConnection(), m_client->getUrl(folder));
        answers.setProperties(m_templateAnswers);
        answers.send();
    }
    for (const auto& [path, values] : m_subFolderAnswers) {
        if (values.isEmpty())
            continue;
        Net::URL url = m_client->getUrl(folder);
        std::string where = url.getPath();
        // The components are appended with a slash after each, so the base has to end in exactly
        // one.
        if (where.empty() || where.back() != '/')
            where += '/';
        // Encodes each component by itself, so that the slashes between them stay separators. For
        // "Plans/Drafts" the first round takes 0 to 5, the second 6 to 12, and start 13 ends the
        // loop; std::min turns the "not found" of the last search into the length 12. Empty
        // components, as from a leading or doubled slash, are skipped.
        for (std::size_t start = 0; start < path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            if (end > start)
                where += Net::urlPathComponentEncode(std::string_view(path).substr(start, end - start)) + '/';
            start = end + 1;
        }
        url.setPath(where);
        ClientPROPPATCH answers(getConnection(), url);
        answers.setProperties(values);
        answers.send();
    }
}

std::shared_ptr<MakeCollectionTask> MakeCollectionTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavCollection>& parent,
                                                               const std::string& name)
{
    // An empty relative path stands for the parent itself.
    return create(client, parent, FileName(), name);
}

std::shared_ptr<MakeCollectionTask> MakeCollectionTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavCollection>& parent,
                                                               const FileName& relativePath,
                                                               const std::string& name)
{
    return std::shared_ptr<MakeCollectionTask>(new MakeCollectionTask(client, parent, relativePath, name));
}

MakeCollectionTask::MakeCollectionTask(const std::shared_ptr<WebDavClient>& client,
                                       const std::shared_ptr<DavCollection>& parent,
                                       const FileName& relativePath, const std::string& name)
    : BaseEditCollectionTask(client), m_parent(parent), m_name(name), m_relativePath(relativePath)
{
    setDescription("Creating folder: " + name);
    // A missing parent is tolerated here, since the text is only for display; run reports it as an
    // illegal object.
    std::string where = parent ? parent->getUrl().getUrlPath() : std::string();
    where += Net::urlPathEncode(m_relativePath.getPath().str());
    setFullDescription("Create folder: " + name + " in " + where);
}

MakeCollectionTask::~MakeCollectionTask() = default;

std::string MakeCollectionTask::toString() const
{
    return "Make collection \"" + m_name + "\"";
}

// Checks what the cache can tell, makes the folder, writes its settings and then has the parent
// re-read. The checks go from the parent to the target to the name, so the first failing one
// decides which exception the caller sees.
void MakeCollectionTask::run()
{
    m_client->verifyConnected();
    if (!m_parent || !m_client->isClientObject(m_parent) || !m_parent->isCollection())
        throw Mkcol_IllegalObjectException();
    // The path is looked up, not made: a missing folder on the way fails the task before MKCOL is
    // sent.
    std::shared_ptr<DavCollection> target = m_parent->findSubFolderByName(m_relativePath);
    if (!target || !m_client->isClientObject(target) || !target->isCollection())
        throw Mkcol_IllegalObjectException();
    if (!target->hasPermission(Permissions::Write))
        throw Mkcol_PermissionDeniedException();
    // Documents and folders share one set of names, so both are searched. This sees only what the
    // client has listed; a name that only the server knows is left to the answer to MKCOL.
    if (target->findDocumentByName(m_name) || target->findCollectionByName(m_name))
        throw Mkcol_AlreadyExistsException();
    // The per-user ".settings" and ".views" folders are made also where the user may not add folders.
    if (!m_client->canMakeCollection(target) && !m_name.starts_with("."))
        throw Mkcol_GeneralException();

    // Tells the handler below whether a refusal came from MKCOL or from the settings written after
    // it.
    bool made = false;
    try {
        Net::URL url = m_client->getUrl(target) + Net::urlPathComponentEncode(m_name);
        // The slash at the end marks the address as that of a collection.
        url.addSlash();
        ClientMKCOL::send(getConnection(), url);
        // Set directly after MKCOL, so that every later failure counts as one on an existing
        // folder.
        made = true;
        const std::shared_ptr<DavCollection> folder = target->createCollection(m_name);
        // The server holds it empty: what this client puts into it may be listed before it is re-read.
        folder->setChildUpdateDone();
        sendProperties(folder);
        // Shown at once, as an upload's file is: the re-read below waits behind the rest of a task list.
        m_client->notifyChildAdded(target);
    } catch (const Net::HttpResponseException& error) {
        const status code = error.getResponseCode();
        // A refused PROPPATCH after the folder was made is that refusal, not a missing create right.
        if (!made && (code == status::forbidden || code == status::method_not_allowed))
            throw Mkcol_PermissionDeniedException();
        // A conflict answer to MKCOL means that a folder above the new one is missing on the
        // server. The target itself may then be gone, so the re-read starts at the parent; other
        // refusals re-read the target only.
        if (code == status::conflict) {
            m_parent->setNeedUpdate(NonRecursive);
            m_client->requestChildUpdate(m_parent);
        } else {
            target->setNeedUpdate(NonRecursive);
            m_client->requestChildUpdate(target);
        }
        // Passes the caught exception on unchanged, with the server's status and message.
        throw;
    }
    // Recursive, because the new folder may lie several levels below the parent and a template may
    // have put sub-folders into it.
    m_parent->setNeedUpdate(Recursive);
    m_client->requestChildUpdate(m_parent);
}

std::shared_ptr<EditCollectionTask> EditCollectionTask::create(const std::shared_ptr<WebDavClient>& client,
                                                               const std::shared_ptr<DavCollection>& folder)
{
    return std::shared_ptr<EditCollectionTask>(new EditCollectionTask(client, folder));
}

EditCollectionTask::EditCollectionTask(const std::shared_ptr<WebDavClient>& client,
                                       const std::shared_ptr<DavCollection>& folder)
    : BaseEditCollectionTask(client), m_folder(folder)
{
}

EditCollectionTask::~EditCollectionTask() = default;

std::string EditCollectionTask::toString() const
{
    // The folder may be null here, as run rejects that only later; the name is then shown empty.
    return "Edit collection \"" + (m_folder ? m_folder->getBaseFilename() : std::string()) + "\"";
}

// Needs write permission on the folder itself, then sends the settings and has the folder re-read.
void EditCollectionTask::run()
{
    m_client->verifyConnected();
    if (!m_folder || !m_client->isClientObject(m_folder) || !m_folder->isCollection())
        throw DavClientException(IllegalObject);
    if (!m_folder->hasPermission(Permissions::Write))
        throw DavClientException(PermissionDenied);
    try {
        sendProperties(m_folder);
    } catch (const Net::HttpResponseException&) {
        // Marked stale also after a refusal: the first PROPPATCH may have been applied before a
        // later one failed.
        m_folder->setNeedUpdate(Recursive);
        m_client->requestBasicUpdate(m_folder);
        throw;
    }
    m_folder->setNeedUpdate(Recursive);
    m_client->requestFullUpdate(m_folder);
}

EnsureCollectionExistsTask::EnsureCollectionExistsTask(const std::shared_ptr<WebDavClient>& client,
                                                       const std::string& path)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_path(path)
{
    // The path is percent-encoded, so its last component is decoded for display; the full
    // description keeps the path as given.
    setDescription("Create folder: " + Net::urlPathComponentDecode(UrlName(path).getBaseName()));
    setFullDescription("Ensure collection Exists \"" + path + "\"");
}

EnsureCollectionExistsTask::~EnsureCollectionExistsTask() = default;

// Goes down one component at a time, each folder becoming the parent of the next. For
// "Plans/My%20Drafts" it asks for "Plans", makes it if needed, and then does the same with "My
// Drafts" inside it.
void EnsureCollectionExistsTask::run()
{
    std::shared_ptr<DavCollection> current = m_client->getRoot();
    for (const std::string& component : UrlName(m_path).getPathParts()) {
        if (!current)
            break;
        const std::string name = Net::urlPathComponentDecode(component);
        std::shared_ptr<DavCollection> node = current->createCollection(name);
        // Always asked of the server: a cached node may be a placeholder of a folder that is not there.
        if (!isSuccess(ClientHEAD::send(getConnection(), m_client->getUrl(node)))) {
            // Out of the cache, so that the new folder's name check does not find the placeholder.
            current->removeChild(node);
            // Takes the decoded name, because the task encodes it again for the address; given
            // "My%20Drafts" it would make a folder with a literal percent sign. The properties go
            // only to folders made here, not to those that were already there.
            auto make = MakeCollectionTask::create(m_client, current, name);
            make->setProperties(m_properties);
            // The folders below one that could not be made cannot be made either.
            make->run();
        }
        // Fetched again by name, since the node from above has left the cache if the folder had to
        // be made.
        current = current->createCollection(name);
    }
}

} // namespace VelLox::DavClient
