/*
 * Copies a server folder tree to disk by planning subtasks and then running them. run() finds the
 * collection, settles the local folder and refreshes the child lists of the whole tree;
 * addSubTasks() then walks the tree and adds a mkdir and the needed downloads for each folder. The
 * plan is complete before the base class's run() carries it out. m_found turns true once the tree
 * has been read, and stays false on the quiet early returns.
 */
#include "davclient/tasks/GetFolderContentsTask.h"

#include "common/Exception.h"
#include "common/FileInfo.h"
#include "common/Logger.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetDocumentTask.h"
#include "davclient/tasks/LocalFolderTasks.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <mutex>

namespace VelLox::DavClient {

std::shared_ptr<GetFolderContentsTask>
GetFolderContentsTask::create(const std::shared_ptr<WebDavClient>& client,
                              const std::shared_ptr<DavCollection>& folder, const FileName& localFolder)
{
    // The folder path can stay empty here, because findCollection() returns at once when the
    // folder is already set.
    ValidateNotNull(client);
    ValidateNotNull(folder);
    return std::shared_ptr<GetFolderContentsTask>(
        new GetFolderContentsTask(client, folder, UrlName(), localFolder));
}

std::shared_ptr<GetFolderContentsTask>
GetFolderContentsTask::create(const std::shared_ptr<WebDavClient>& client, const UrlName& folderPath,
                              const FileName& localFolder)
{
    ValidateNotNull(client);
    return std::shared_ptr<GetFolderContentsTask>(
        new GetFolderContentsTask(client, nullptr, folderPath, localFolder));
}

GetFolderContentsTask::GetFolderContentsTask(const std::shared_ptr<WebDavClient>& client,
                                             const std::shared_ptr<DavCollection>& folder,
                                             const UrlName& folderPath, const FileName& localFolder)
    : m_client(client), m_folder(folder), m_folderPath(folderPath), m_localFolder(localFolder)
{
    // The folder is null when the task was created from a path, so the name then comes from the
    // path.
    setDescription("Preparing your workspace " +
                   (folder ? folder->getBaseFilename() : folderPath.getBaseName()));
}

namespace {

// Forbidden counts as absent along with 404 and 410. A 403 therefore ends the task quietly, while
// a 500 fails it.
bool isAbsence(boost::beast::http::status code)
{
    using boost::beast::http::status;
    return code == status::forbidden || code == status::not_found || code == status::gone;
}

} // namespace

void GetFolderContentsTask::run()
{
    // An early return below must not leave the answer of a previous run standing.
    m_found = false;
    findCollection();
    if (!m_folder)
        return;
    // An empty local folder is replaced by the client's own place for the collection. If that is
    // empty too, there is nowhere to copy to and the task ends with m_found still false.
    if (m_localFolder.empty())
        m_localFolder = m_client->getLocalPath(m_folder);
    if (m_localFolder.empty())
        return;
    // Gone once the connection has closed, which a background run may outlive: nothing more is read.
    const auto refresh = m_client->getRefreshManager();
    if (!refresh)
        return;
    // The whole tree is refreshed before planning, so an absent folder is noticed before any
    // subtask is added. Lists read here can also serve the runChildUpdate() calls in addSubTasks()
    // as long as they are no older than m_timeout: at 300, a list read 200 seconds ago is still
    // good.
    try {
        refresh->runRecursiveChildUpdate(m_folder, m_timeout);
    } catch (const Net::HttpResponseException& error) {
        // Listed by its parent, but its own listing is refused or gone: as absent as a folder not listed.
        if (!isAbsence(error.getResponseCode()))
            throw;
        LogServerFmtDebug("{} is not there to copy: {}", m_folder->getBaseFilename(), error.what());
        return;
    }
    // Set before the subtasks run: if a download fails later, the folder still counts as found.
    m_found = true;
    addSubTasks(m_folder, m_localFolder);
    AdjustableCompositeMonitoredTask::run();
}

void GetFolderContentsTask::findCollection()
{
    if (m_folder)
        return;
    m_folder = m_client->findCollection(m_folderPath);
    if (m_folder)
        return;
    // The listing that should have shown the folder may itself have failed: only a folder the server calls
    // missing or forbidden ends the task quietly, anything else fails it.
    Net::URL url = m_client->getURL();
    // The client's URL supplies everything but the path, which is swapped for that of the wanted
    // folder.
    url.setPath(m_folderPath.str());
    const auto status = ClientHEAD::send(m_client->getConnection(), url);
    // Even a status of 200 goes on to the throw: the folder exists but the lookup did not produce
    // it, and returning quietly would report it as absent.
    if (isAbsence(static_cast<boost::beast::http::status>(status)))
        return;
    throw DavClientException(static_cast<boost::beast::http::status>(status),
                             "The folder " + m_folderPath.str() + " could not be read");
}

void GetFolderContentsTask::addSubTasks(const std::shared_ptr<DavCollection>& folder,
                                        const FileName& localFolder)
{
    // The mkdir goes in ahead of the folder's downloads and subfolders, so each target directory
    // is made before it is needed. For a folder a with file x and subfolder b the order is: make
    // a, get a/x, make a/b, then the contents of b.
    addTask(LocalMkdirTask::create(localFolder));
    const auto refresh = m_client->getRefreshManager();
    // Released once the connection has closed, which a background run may outlive.
    if (!refresh)
        throw VelLox::Exception("The connection has closed");
    refresh->runChildUpdate(folder, m_timeout);

    DavCollection::DocumentList documents;
    DavCollection::CollectionList collections;
    {
        // Both lists are copied under the lock and walked without it, because the recursion below
        // asks for further child updates and should not hold this folder's lock meanwhile.
        std::lock_guard lock(folder->propertyMutex());
        documents = folder->getDocumentList();
        collections = folder->getCollectionList();
    }
    for (const auto& document : documents) {
        const FileName target = FileUtils::safeLocalPath(localFolder, {document->getBaseFilename()});
        // The existence test comes first, so isModified() is asked only about a file that is
        // there. A missing or differing file gets a download task.
        if (FileInfo(target).exists() && !FileUtils::isModified(document, target))
            continue;
        auto task = GetDocumentTask::create(m_client, document, target);
        task->setDescription("Downloading " + document->getBaseFilename());
        addTask(task);
    }
    for (const auto& collection : collections) {
        addSubTasks(collection, FileUtils::safeLocalPath(localFolder, {collection->getBaseFilename()}));
    }
}

std::string GetFolderContentsTask::toString() const
{
    // The folder may be unset until run() has found it; until then the path, if there is one,
    // names the task.
    if (m_folder)
        return "Get \"" + m_client->getUrl(m_folder).toString() + "\"";
    if (m_folderPath.empty())
        return "Get Folder Contents";
    return "Get \"" + m_folderPath.str() + "\"";
}

} // namespace VelLox::DavClient
