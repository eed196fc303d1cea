/*
 * Keeps the user's own and the shared saved searches in step between memory, a local cache file
 * and two folders on the server. create() loads the cache, then downloads what is newer on the
 * server, uploads what was never stored there and writes the cache again. The sync time of each
 * search steers this: 0 means not on the server, any other value is compared with the document's
 * modified date. add(), remove() and update() notify the listeners first, then change the server,
 * then save the cache.
 */
#include "davclient/search/SavedSearchList.h"

#include "common/ByteSource.h"
#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/StringUtil.h"
#include "common/System.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientGET.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchPersist.h"
#include "davclient/tasks/MakeCollectionTask.h"
#include "davlib/Extension.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"

#include <cryptopp/filters.h>

#include <algorithm>
#include <cctype>

namespace VelLox::DavClient {

namespace PropertyNames = WebDAV::PropertyNames;

namespace {

const std::string s_documentExtension = ".xml";
// Older than any listing a running client holds: only a folder never listed counts as stale.
constexpr std::int64_t s_neverReadAge = 100LL * 365 * 24 * 3600;

Net::URL documentUrl(WebDavClient& client, const std::shared_ptr<DavCollection>& folder,
                     const std::string& id)
{
    // The ID is the file name: folder ".../views" and ID "AB12" give ".../views/AB12.xml", with
    // the slash added only if absent. idFromFilename() is the way back.
    std::string url = client.getUrl(folder).toString();
    if (url.empty() || url.back() != '/')
        url += '/';
    return Net::URL(url + id + s_documentExtension);
}

std::string reasonOf(const std::exception& e)
{
    return e.what();
}

} // namespace

const std::string SavedSearchList::s_unreadableSuffix = ".unreadable";

std::shared_ptr<SavedSearchList> SavedSearchList::create(const std::shared_ptr<WebDavClient>& client,
                                                         const FileName& cacheFile)
{
    std::shared_ptr<SavedSearchList> list(new SavedSearchList(client, cacheFile));
    // The cache has to come first: its sync times tell the server pass which documents can be
    // skipped, and without them every view would be fetched again.
    list->loadFromCache();
    list->updateFromServer();
    return list;
}

// The client is held weakly, so the list does not keep it alive. The methods that talk to the
// server lock it for the length of a call and do nothing once it is gone.
SavedSearchList::SavedSearchList(const std::shared_ptr<WebDavClient>& client, const FileName& cacheFile)
    : m_cacheFile(cacheFile), m_client(client)
{
}

boost::signals2::connection SavedSearchList::addListener(const Listener& listener)
{
    return m_signal.connect(listener);
}

void SavedSearchList::notify(NotifyReason reason, const std::shared_ptr<SavedSearch>& search)
{
    m_signal(reason, search);
}

void SavedSearchList::loadFromCache()
{
    if (m_cacheFile.empty() || !System::exists(m_cacheFile))
        return;
    // Collected apart from m_searches, so an error halfway through the file does not leave a
    // partly loaded list.
    List loaded;
    try {
        XML_Reader reader;
        reader.fromFile(m_cacheFile);
        const auto root = reader.getReader();
        if (!root || root->getName() != SearchPersist::SearchList)
            return;
        for (auto items = root->getTagList(SearchPersist::Search); items->hasItems(); items->next()) {
            auto search = SavedSearch::create();
            // Gives an entry stored without an ID one of its own; load() replaces it when the file
            // has one.
            search->createID();
            search->setIsGlobal(false);
            search->load(items->get());
            loaded.push_back(std::move(search));
        }
    } catch (const std::exception& e) {
        // Rebuilt from the server; the old file stays for whoever wants to look at it.
        keepUnreadableCache(reasonOf(e));
        return;
    }
    m_searches = std::move(loaded);
}

// Moves the file away from the cache name, so the save() that ends the server pass does not
// replace it. A cache "views.xml" becomes "views.xml.unreadable", or another free name if that is
// taken. A failed move is logged and goes no further.
void SavedSearchList::keepUnreadableCache(const std::string& why)
{
    const FileName aside = System::getNoOverwriteFilename(FileName(m_cacheFile.str() + s_unreadableSuffix));
    if (System::moveFile(m_cacheFile, aside))
        LogServerFmtError("Unreadable saved-search cache {} kept as {}: {}", m_cacheFile.str(), aside.str(),
                          why);
    else
        LogServerFmtError("Unreadable saved-search cache {} could not be kept aside: {}", m_cacheFile.str(),
                          why);
}

// Without a cache file name the list lives in memory only and this does nothing.
void SavedSearchList::save()
{
    if (m_cacheFile.empty())
        return;
    // Written beside the file and renamed over it, so a failed write leaves the old cache whole.
    const FileName temporary(m_cacheFile.str() + ".tmp");
    {
        XML_Writer writer(temporary);
        {
            IStructuredWriter::Tag root(writer, SearchPersist::SearchList);
            for (const auto& search : m_searches) {
                IStructuredWriter::Tag element(writer, SearchPersist::Search);
                search->save(&writer);
            }
        }
        // Closed, and the writer destroyed with the block, before the rename below, so that the
        // file moved into place is finished.
        writer.close();
    }
    if (!System::moveFile(temporary, m_cacheFile))
        throw VelLox::Exception("Error writing " + m_cacheFile.str());
}

// Downloads come before uploads, so that a search the server already has gets its sync time and is
// not sent back. Errors from either step are logged and collected in m_serverErrors, which starts
// empty on each call; an error from the final save() goes to the caller.
void SavedSearchList::updateFromServer()
{
    m_serverErrors.clear();
    const auto report = [this](const std::string& message) {
        LogServerFmtError("{}", message);
        m_serverErrors.push_back(message);
    };
    // Each folder has its own try, so a failure with the user's views does not keep the shared
    // ones from being read.
    for (const bool global : {false, true}) {
        try {
            downloadFromServer(global);
        } catch (const std::exception& e) {
            report(std::string(global ? "Error reading the shared views: " : "Error reading your views: ") +
                   reasonOf(e));
        }
    }
    // A copy, so that a change to m_searches during an upload cannot invalidate the loop.
    const List pending = m_searches;
    for (const auto& search : pending) {
        if (search->getSynced() != 0 || m_failedDownloads.count(search->getID()) != 0)
            continue;
        try {
            saveToServer(search);
        } catch (const std::exception& e) {
            report("Error uploading SavedSearch " + search->getName() + ": " + reasonOf(e));
        }
    }
    // Also done after errors, to keep whatever did arrive.
    save();
}

void SavedSearchList::downloadFromServer(bool global)
{
    // The refresh reports a failed listing to its listeners only; a folder that could not be read would
    // look missing or empty, and its views would be taken as deleted on the server.
    std::string failure;
    std::shared_ptr<DavCollection> folder;
    if (const auto client = m_client.lock()) {
        // The listener refers to the local failure string, so the connection must end before this
        // function does; it is cut at the end of this block.
        const boost::signals2::scoped_connection watch = client->getRefreshManager()->addListener(
            [&failure](const std::shared_ptr<DavObject>& object, const DavClientException& error) {
                // Only errors reported without an object count here, and the first message is the
                // one kept.
                if (!object && failure.empty())
                    failure = error.what();
            });
        folder = ensureFolderExists(global);
    }
    // The age is 100 * 365 * 24 * 3600 = 3153600000 seconds, too large for a signed 32-bit number,
    // which is why the constant is 64 bits wide.
    if (!failure.empty() || (folder && folder->needsChildUpdate(s_neverReadAge)))
        throw VelLox::Exception("The views folder could not be read: " + failure);
    // Leaves before the removal at the end: a missing folder does not delete the views held
    // locally.
    if (!folder || m_client.expired())
        return;
    DavCollection::DocumentList documents;
    {
        // Locked only while the list is copied; the requests below run without holding the mutex.
        std::lock_guard lock(folder->propertyMutex());
        documents = folder->getDocumentList();
    }
    std::set<std::string> ids;
    for (const auto& document : documents) {
        const std::string id = idFromFilename(document->getBaseFilename());
        // Entered before the download is tried, so a view that fails to download still counts as
        // present and is not removed below.
        ids.insert(id);
        const std::int64_t modified = documentModifiedTime(document);
        auto search = searchWithID(id);
        const bool known = search != nullptr;
        // With sync time 1000, a document dated 1000 is skipped and one dated 1060 is fetched. An
        // undated one counts as 0 and is stored with sync time 1, so it is not fetched again once
        // known.
        if (known && search->getSynced() >= modified)
            continue;
        if (!known) {
            search = SavedSearch::create();
            search->setID(id);
            search->setIsGlobal(global);
        }
        try {
            downloadFromServer(search);
        } catch (const std::exception& e) {
            // Kept as it was and never uploaded over the server's copy; the next login tries again.
            LogServerFmtError("Error downloading SavedSearch: {}", reasonOf(e));
            m_failedDownloads.insert(id);
            continue;
        }
        m_failedDownloads.erase(id);
        // Both calls must follow the download, because loading the document also reads a global
        // flag and a sync time from it. The folder and the document's date take precedence over
        // those.
        search->setIsGlobal(global);
        // A document without a date still is the server's copy: sync time 0 would upload over it.
        search->setSynced(std::max<std::int64_t>(modified, 1));
        // A new search joins the list only now, so one whose download threw never appears in it.
        if (!known)
            m_searches.push_back(search);
    }
    // Compares with this folder's IDs alone, hence the flag: views of the other folder would all
    // seem to be missing.
    std::erase_if(m_searches, [&](const auto& search) { return isSearchDeleted(search, ids, global); });
}

// Fetches the search's document into memory and loads it over the search. Parse errors are thrown
// to the caller, which remembers the ID so that the local copy is not uploaded.
void SavedSearchList::downloadFromServer(const std::shared_ptr<SavedSearch>& search)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    const auto folder = ensureFolderExists(search->isGlobal());
    if (!folder)
        return;
    search->createID();
    std::string body;
    CryptoPP::StringSink sink(body);
    const auto status = ClientGET::send(client->getConnection(),
                                        documentUrl(*client, folder, search->getID()), &sink, nullptr);
    if (status < 200 || status >= 300)
        return;
    XML_Reader reader;
    reader.fromStringUtf8(body);
    // Read into a scratch search first, so a document that cannot be read leaves the search untouched.
    SavedSearch().load(reader.getReader());
    search->load(reader.getReader());
}

void SavedSearchList::saveToServer(const std::shared_ptr<SavedSearch>& search)
{
    const auto folder = ensureFolderExists(search->isGlobal());
    const auto client = m_client.lock();
    if (folder && client) {
        search->createID();
        const Net::URL url = documentUrl(*client, folder, search->getID());
        // A stored document is checked out, written and checked in, while a new one must be
        // written before it can be put under version control. The sync time has to be read before
        // putSearch(), which sets it.
        if (search->getSynced() != 0) {
            ClientCHECKOUT::send(client->getConnection(), url);
            putSearch(search, url.toString());
            ClientCHECKIN::send(client->getConnection(), url);
        } else {
            putSearch(search, url.toString());
            ClientVERSIONCONTROL::send(client->getConnection(), url);
        }
        // The folder's listing was read before this upload, so a new one is asked for.
        client->requestFullUpdate(folder);
    }
    // Brings the two flags level, so the next update() does not see a move that has already been
    // dealt with.
    search->setWasGlobal(search->isGlobal());
}

void SavedSearchList::putSearch(const std::shared_ptr<SavedSearch>& search, const std::string& url)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    // One moment serves for the modified date and the sync time. When the server later reports
    // that date, the sync time is not older than it and the view is not downloaded again.
    const DateTime now;
    XML_Writer writer;
    {
        IStructuredWriter::Tag root(writer, SearchPersist::Search);
        // The document carries the sync time from before this upload. That does no harm, since a
        // download sets the time from the document's date after loading.
        search->save(&writer);
    }
    const Net::URL target(url);
    // The document goes first, as the properties are set on the resource this creates.
    ClientPUT::send(client->getConnection(), target, writer.getDataSource(), nullptr);
    ClientPROPPATCH properties(client->getConnection(), target);
    properties.setString(PropertyNames::FileModified, now.toRfc1123());
    properties.setString(PropertyNames::FileCreated, now.toRfc1123());
    properties.setString(PropertyNames::DisplayName, search->getName());
    properties.send();
    // Only now: a search whose upload failed must not count as being on the server.
    search->setSynced(now.toTimeT());
}

void SavedSearchList::deleteFromServer(const std::shared_ptr<SavedSearch>& search)
{
    deleteFromFolder(search, search->isGlobal());
}

// Takes the folder as an argument instead of using the search's flag, because update() has to
// delete from the folder the view used to be in after the flag has changed.
void SavedSearchList::deleteFromFolder(const std::shared_ptr<SavedSearch>& search, bool global)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    const auto folder = ensureFolderExists(global);
    if (!folder)
        return;
    ClientDELETE::send(client->getConnection(), documentUrl(*client, folder, search->getID()));
    client->requestFullUpdate(folder);
}

// Like the branch for new documents in saveToServer(), but for a folder the caller has already
// found. It never checks out, since the document does not exist in that folder yet.
void SavedSearchList::uploadNew(const std::shared_ptr<SavedSearch>& search,
                                const std::shared_ptr<DavCollection>& folder)
{
    const auto client = m_client.lock();
    if (!client)
        return;
    search->createID();
    const Net::URL url = documentUrl(*client, folder, search->getID());
    putSearch(search, url.toString());
    ClientVERSIONCONTROL::send(client->getConnection(), url);
    client->requestFullUpdate(folder);
    search->setWasGlobal(search->isGlobal());
}

// Finds the folder for shared or own views and tries to create it when its parent has none.
// Returns null when the client is gone or the folder does not exist, and throws when the
// connection has no refresh manager any more.
std::shared_ptr<DavCollection> SavedSearchList::ensureFolderExists(bool global)
{
    const auto client = m_client.lock();
    if (!client)
        return {};
    const UrlName path =
        global ? Extension::getGlobalViewsFolderUrl() : Extension::getUserViewsFolderUrl(client->getLogin());
    const auto refreshManager = client->getRefreshManager();
    if (!refreshManager)
        throw NotConnectedException();
    RefreshManager& refresh = *refreshManager;
    // The user's own folder may be created by anyone, the shared one only by an administrator;
    // others just look it up.
    if (!global || client->isAdminUser()) {
        UrlName folderPath = path;
        // Without the slash, the base name is the last component and the path its parent:
        // ".../My%20Views/" splits into the parent folder and "My%20Views". The name is then
        // decoded to "My Views" for the lookup and the new folder.
        folderPath.stripTrailingSlash();
        const std::string name = Net::urlPathComponentDecode(folderPath.getBaseName());
        const auto parent = refresh.getFolder(folderPath.getPath(), false);
        if (parent && !parent->findSubFolderByName(FileName(name))) {
            try {
                auto task = MakeCollectionTask::create(client, parent, name);
                Properties::PropPatchProperties properties;
                properties.setString(PropertyNames::AdminFolder, "");
                task->setProperties(properties);
                task->runEx();
            } catch (const VelLox::Exception& e) {
                LogServerFmtInfo("Views folder {} not made: {}", path.str(), e.what());
            }
        }
    }
    // Decides the outcome whether or not the creation worked, so a failure above is only logged.
    return refresh.getFolder(path, false);
}

std::int64_t SavedSearchList::documentModifiedTime(const std::shared_ptr<DavDocument>& document)
{
    // 0 is not later than any sync time, so a view already known is left alone, while an unknown
    // one is still downloaded.
    if (!document->hasProperty(PropertyNames::FileModified))
        return 0;
    return DateTime::fromRfc1123(document->getPropertyString(PropertyNames::FileModified)).toTimeT();
}

bool SavedSearchList::isSearchDeleted(const std::shared_ptr<SavedSearch>& search,
                                      const std::set<std::string>& ids, bool global)
{
    // A search with sync time 0 was never uploaded, so its absence from the server says nothing.
    // With 1000 it was there once, and an ID missing from its own folder means it was deleted.
    return search->getSynced() != 0 && search->isGlobal() == global && ids.count(search->getID()) == 0;
}

std::string SavedSearchList::idFromFilename(const std::string& filename)
{
    // Only the last extension is cut: "a.b.xml" gives "A.B", and a name without a dot is used
    // whole.
    const auto dot = filename.rfind('.');
    std::string id = dot == std::string::npos ? filename : filename.substr(0, dot);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
    return id;
}

std::shared_ptr<SavedSearch> SavedSearchList::searchWithID(const std::string& id) const
{
    const auto found = std::find_if(m_searches.begin(), m_searches.end(),
                                    [&](const auto& search) { return searchHasID(search, id); });
    return found == m_searches.end() ? nullptr : *found;
}

bool SavedSearchList::searchHasID(const std::shared_ptr<SavedSearch>& search, const std::string& id)
{
    return search->getID() == id;
}

void SavedSearchList::add(const std::shared_ptr<SavedSearch>& search)
{
    search->createID();
    m_searches.push_back(search);
    // Listeners learn of the search before the upload. If that throws, the search stays in the
    // list and the error goes to the caller.
    notify(Added, search);
    saveToServer(search);
    save();
}

void SavedSearchList::remove(const std::shared_ptr<SavedSearch>& search)
{
    // Removed by pointer, not by content: an equal search held in another object stays.
    std::erase(m_searches, search);
    notify(Removed, search);
    deleteFromServer(search);
    save();
}

void SavedSearchList::update(const std::shared_ptr<SavedSearch>& search)
{
    notify(Updated, search);
    // A private view made shared has isGlobal() true and wasGlobal() false. It is deleted from the
    // user's folder and uploaded to the shared one as a new document, since a plain save would
    // look for it in the wrong folder.
    if (search->isGlobal() != search->wasGlobal()) {
        deleteFromFolder(search, search->wasGlobal());
        // No longer on the server until the upload below succeeds: a later login must not drop it as
        // deleted there.
        search->setSynced(0);
        if (const auto folder = ensureFolderExists(search->isGlobal()))
            uploadNew(search, folder);
        else
            search->setWasGlobal(search->isGlobal());
    } else {
        saveToServer(search);
    }
    // Comes last, so that the cache records the sync time the upload has just set.
    save();
}

} // namespace VelLox::DavClient
