/*
 * Matches the files of the working copy with server objects in one table, keyed by path relative
 * to the local root, and derives from it the checked-out list, its counts and the files unknown to
 * the server. start() searches the server for check-outs; the result fills the table, a full scan
 * adds further local files, and a background thread looks those up one by one. File events and
 * object changes later update the same table. m_lock guards the table, the key sets and the
 * derived list. Listeners get a notification and then read the results through the getters.
 */
#include "guilib/monitor/LocalFileMonitor.h"

#include "common/FileName.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/monitor/LocalNameMatch.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/search/SearchResults.h"
#include "guilib/userstate/FinderOrder.h"
#include "netlib/HttpResponseException.h"
#include "platform/FileEvents.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace VelLox::Gui {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double s_fileSystemInterval = 1.0;
constexpr auto s_refreshEvery = std::chrono::seconds(30);
constexpr qint64 s_secondsPerDay = 86'400;
constexpr unsigned s_anyWrite = 0222;
constexpr unsigned s_anyRead = 0444;

// Table keys have this form: "/a/b/" becomes "a/b", and "/" becomes the empty key that stands for
// the root.
QString trimmedOfSlashes(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The root's key is empty, so its children get no leading slash and match the keys made by
// trimmedOfSlashes.
QString joined(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// The character after the folder name has to be a slash: "a/c" is inside "a", "ab/c" is not. The
// empty folder is the root and holds any key.
bool isInside(const QString& key, const QString& folder)
{
    return folder.isEmpty() || key == folder ||
           (key.startsWith(folder) && key.size() > folder.size() &&
            key.at(folder.size()) == QLatin1Char('/'));
}

// "a/b.txt" gives "a"; a key without a slash gives the empty root key.
QString parentOf(const QString& key)
{
    const auto slash = key.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

QString lastComponent(const QString& key)
{
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

// The child of the folder that a local name stands for.
template <typename List>
typename List::value_type namedChild(const DavClient::DavCollection& folder,
                                     const List& (DavClient::DavCollection::*list)() const,
                                     const QString& local)
{
    // An exact match wins wherever it stands in the list; the first similar name is kept in case
    // there is none. The list comes back by reference, so the folder's property mutex is held for
    // the whole walk.
    typename List::value_type similar;
    std::lock_guard lock(folder.propertyMutex());
    for (const auto& child : (folder.*list)()) {
        const QString name =
            QString::fromStdString(DavClient::FileUtils::safePathComponent(child->getBaseFilename()));
        const LocalNameMatch match = matchLocalName(name, local);
        if (match == LocalNameMatch::Exact)
            return child;
        if (!similar && match == LocalNameMatch::Similar)
            similar = child;
    }
    return similar;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies without ever replacing a file at the destination; the source goes only after a complete copy.
bool copyThenDelete(const QByteArray& from, const QByteArray& to, QString& error)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errnoText(errno);
        return false;
    }
    // O_EXCL makes the open fail when something already stands at the destination, and that file
    // is then left untouched.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Taken before the close below, which may overwrite errno.
        error = errnoText(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool complete = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0 || ::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
            error = errnoText(errno);
            complete = false;
            break;
        }
    }
    ::close(in);
    // Some file systems report a failed write at close, so the source must not go before this
    // succeeds. The text of an earlier error is kept.
    if (::close(out) != 0 && complete) {
        error = errnoText(errno);
        complete = false;
    }
    // The partial file is removed, otherwise O_EXCL would turn down the next attempt at the same
    // destination.
    if (!complete) {
        ::unlink(to.constData());
        return false;
    }
    ::unlink(from.constData());
    return true;
}

} // namespace

// m_localRoot ends up with exactly one leading slash and none at its end; the rest of the class
// appends "/" and a key to it, and cuts keys off paths by its length.
LocalFileMonitor::LocalFileMonitor(GuiDavClient& client, QObject* parent)
    : QObject(parent), m_davClient(&client), m_services(client.services()), m_client(client.client()),
      m_localRoot(trimmedOfSlashes(client.localPath().toLocalFile()).prepend(QLatin1Char('/')))
{
    client.registerForObjectChange(this, [this](const Platform::Notification& notification) {
        onDavObjectChanged(
            notification.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>());
    });
    if (m_services.userDefaults)
        connect(m_services.userDefaults, &Platform::UserDefaults::changed, this,
                &LocalFileMonitor::onSettingChanged);
}

LocalFileMonitor::~LocalFileMonitor()
{
    *m_alive = false;
    // The thread works on this object's members, so it has to end before they go. The flag makes
    // it stop at its next turn, and m_alive, already false, turns refreshes it has posted into
    // no-ops when the loop below serves them.
    m_cancelled = true;
    // The thread may be inside a request: events are served meanwhile, as everywhere on this thread.
    while (m_threadRunning.load())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    if (m_backgroundThread.joinable())
        m_backgroundThread.join();
    // The stream's callback holds a bare pointer to this object.
    m_fsEventStream.reset();
    if (m_davClient)
        m_davClient->unregisterForObjectChange(this);
    {
        // Emptied before the last notification, so a listener that reads the lists in answer to it
        // finds nothing.
        std::lock_guard lock(m_lock);
        m_allItems.clear();
        m_unchecked.clear();
        m_checkedOutItems.clear();
        m_checkedoutCount = 0;
        m_changedCount = 0;
    }
    notifyListeners();
}

QString LocalFileMonitor::notificationName()
{
    return QStringLiteral("LocalFileMonitor");
}

double LocalFileMonitor::fileSystemInterval()
{
    return s_fileSystemInterval;
}

void LocalFileMonitor::start()
{
    // Both names are read once here: the searches ask for them, and the result filter compares
    // with the login.
    m_login = QString::fromStdString(m_client->getUser());
    m_fullName = QString::fromStdString(m_client->fullNameForUser(m_client->getUser()));
    QDir().mkpath(m_localRoot);
    if (m_services.fileEvents) {
        const auto latency = std::chrono::milliseconds(static_cast<int>(s_fileSystemInterval * 1000));
        m_fsEventStream = m_services.fileEvents->watch(
            m_localRoot, latency, [this](const QList<Platform::FileEvents::Event>& events) {
                for (const auto& event : events)
                    onFileEvent(event.path, event.mustScanSubDirs);
            });
    }
    updateFromServer();
}

// The list is copied under the lock, but its items are shared with the table, so their counts can
// still change after the call.
QList<LocalFileMonitor::CheckedOutItem> LocalFileMonitor::checkedOutItems() const
{
    std::lock_guard lock(m_lock);
    return m_checkedOutItems;
}

// Files still waiting for the server's answer are left out. The keys are relative paths ordered by
// their last component, so "b/a.txt" comes before "a/b.txt"; sorting happens after the lock is
// released.
QStringList LocalFileMonitor::filesCreated() const
{
    QStringList files;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_allItems.cbegin(); it != m_allItems.cend(); ++it)
            if (it.value()->isChecked() && !it.value()->davObject())
                files << it.key();
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return localizedStandardCompare(lastComponent(a), lastComponent(b)) < 0;
    });
    return files;
}

// Has to use the same test as filesCreated, so that the count fits the list.
qsizetype LocalFileMonitor::filesCreatedCount() const
{
    std::lock_guard lock(m_lock);
    return std::count_if(m_allItems.cbegin(), m_allItems.cend(),
                         [](const auto& item) { return item->isChecked() && !item->davObject(); });
}

// Handled as a file event without recursion: subfolders that directly hold table entries are not
// entered again.
void LocalFileMonitor::refreshFolder(const QUrl& folder)
{
    onFileEvent(folder.toLocalFile(), false);
}

QUrl LocalFileMonitor::localUrlForDavObject(const GuiDavObjectPtr& object) const
{
    if (!m_davClient)
        return {};
    QString path = m_davClient->localPathOfDavObject(object);
    // The closing slash makes relative names resolve inside the folder when the URL is used as a
    // base.
    if (object && object->isCollection() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QString LocalFileMonitor::relativePathForDavObject(const GuiDavObjectPtr& object) const
{
    // The server's bytes, as the working copy is named; the decoded path is normalised for display and
    // would not meet a name that the server keeps decomposed.
    if (m_davClient) {
        // With the root "/home/w", the path "/home/w/a/b.txt" gives the key "a/b.txt". A path
        // outside the root, or an exception, falls through to the decoded path below.
        try {
            const QString path = m_davClient->localPathOfDavObject(object);
            if (path.startsWith(m_localRoot + QLatin1Char('/')))
                return trimmedOfSlashes(path.mid(m_localRoot.size()));
        } catch (const std::exception& e) {
            NorvikLog(7, "No working path for {}: {}", object->decodedPath(), e.what());
        }
    }
    return trimmedOfSlashes(object->decodedPath());
}

// The search: display-name equality with the login; when the user's full name differs, a second search
// with it. Only check-outs of this login count (a namesake's do not).
void LocalFileMonitor::updateFromServer()
{
    // Both members carry state from the first search to the second, so they are reset before a new
    // round.
    m_found.clear();
    m_secondSearch = false;
    startSearch(m_login);
}

void LocalFileMonitor::startSearch(const QString& displayName)
{
    using namespace DavClient;
    auto search = SavedSearch::create();
    search->setSearchOperator(SavedSearch::AND);
    search->setDepth(0);
    // A successful search replaces the whole table, so a check-out cut off by a limit would vanish
    // from it.
    search->setResultLimit(INT32_MAX);
    // A condition of its own: the factory's "equals" is shared by every text criterion, which must keep
    // their case-insensitive "Is".
    auto equals = std::make_shared<ConditionStringEquals>();
    equals->setCaseSensitive(true);
    search->addCriteria(WebDAV::PropertyNames::CheckedOutUserDisplayName,
                        StringSearchCriteriaData::create(equals, displayName.toStdString()));
    search->addCriteria(WebDAV::PropertyNames::AdminFolder, PropertyExistsCriteriaData::create(false));
    if (!m_searchResults)
        m_searchResults = std::make_unique<SearchResults>(this);
    try {
        m_searchResults->start(m_davClient, m_davClient ? m_davClient->root() : nullptr, search);
    } catch (const std::exception& e) {
        NorvikLog(7, "Checked-out search not started: {}", e.what());
        // Treated like a search that failed: hits of an earlier search in this round are still
        // taken over, and the local scan still runs.
        takeFoundCheckOuts(false);
    }
}

bool LocalFileMonitor::isSearching() const
{
    return m_searchResults && m_searchResults->isRunning();
}

void LocalFileMonitor::onSearchStatus(const QString&) {}

void LocalFileMonitor::onSearchFinish()
{
    const bool succeeded = m_searchResults->didSucceed();
    if (succeeded) {
        // The server was asked by display name, which others may share, so each hit is checked
        // against the login. An object found by both searches is taken once.
        for (qsizetype index = 0; index < m_searchResults->count(); ++index)
            if (const auto object = m_searchResults->davObjectAtIndex(index);
                object && object->checkedOutUser().compare(m_login, Qt::CaseInsensitive) == 0 &&
                std::none_of(m_found.cbegin(), m_found.cend(), [&object](const GuiDavObjectPtr& seen) {
                    return seen->isDavObject(object.get());
                }))
                m_found << object;
        // With login "jd" and full name "J. Doe" a second search starts here, and m_found keeps
        // the first hits until it ends. An empty or equal full name makes the first result final.
        if (!m_secondSearch && m_fullName != m_login && !m_fullName.isEmpty()) {
            m_secondSearch = true;
            startSearch(m_fullName);
            return;
        }
    } else {
        NorvikLog(7, "Checked-out search failed: {}", m_searchResults->statusMessage());
    }
    takeFoundCheckOuts(succeeded);
}

void LocalFileMonitor::takeFoundCheckOuts(bool succeeded)
{
    // Built before the lock is taken, because isModified compares local files and would hold up
    // the background thread.
    Table table;
    for (const auto& object : std::as_const(m_found)) {
        auto item = std::make_shared<LocalFileItem>();
        item->setDavObject(object);
        item->setFileCount(1);
        item->setChangedCount(isModified(object) ? 1 : 0);
        table.insert(relativePathForDavObject(object), item);
    }
    {
        std::lock_guard lock(m_lock);
        // The old table goes as a whole, with its files already marked as new; the scan at the end
        // finds those again and queues them for a fresh check.
        if (succeeded) {
            m_allItems = std::move(table);
            m_unchecked.clear();
            m_deferred.clear();
        } else {
            // A failed search proves nothing gone: the table keeps what it holds, and gains what the
            // search before it found.
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                if (!m_allItems.contains(it.key()) || !m_allItems.value(it.key())->davObject())
                    m_allItems.insert(it.key(), it.value());
        }
    }
    // After a success the table has been moved from, so that flag is tested first. A failed search
    // without hits changed nothing, and nobody is told.
    if (succeeded || !table.isEmpty()) {
        refreshCheckedOutItems();
        notifyListeners();
    }
    m_found.clear();
    initialScan();
}

void LocalFileMonitor::initialScan()
{
    // No candidates and no known folders are passed: this scan adds entries without removing any,
    // and enters each valid folder.
    QSet<QString> candidates;
    scanFolder(m_localRoot, QString(), true, {}, candidates);
    startBackgroundThread();
}

// Rescans one folder by elimination. Its entries without a check-out become candidates for
// removal, scanFolder takes out those that are still justified, and what remains is dropped from
// the table. Paths outside the root and folders that isValidDirectory rejects are ignored.
void LocalFileMonitor::onFileEvent(const QString& path, bool recurse)
{
    NorvikLog(3, "{}: {}{}", "-[LocalFileMonitor onFileEvent:recurse:]", path, recurse ? " [Recursive]" : "");
    if (path != m_localRoot && !path.startsWith(m_localRoot + QLatin1Char('/')))
        return;
    const QString folder = trimmedOfSlashes(path.mid(m_localRoot.size()));
    if (!isValidDirectory(folder))
        return;
    QSet<QString> candidates;
    QSet<QString> knownFolders;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_allItems.cbegin(); it != m_allItems.cend(); ++it) {
            const auto& object = it.value()->davObject();
            // Checked-out documents are no candidates: they stay listed even when their local file
            // is missing.
            if (isInside(it.key(), folder) && (!object || !object->isCheckedOut()))
                candidates.insert(it.key());
            knownFolders.insert(parentOf(it.key()));
        }
        // Files whose lookup failed earlier get another try with this event, whichever folder it
        // concerns.
        m_unchecked.unite(m_deferred);
        m_deferred.clear();
    }
    // Called without the lock, since reading folders can take long; scanFolder takes it for one
    // entry at a time.
    scanFolder(m_localRoot + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder), folder, recurse,
               knownFolders, candidates);
    {
        std::lock_guard lock(m_lock);
        for (const QString& key : std::as_const(candidates))
            m_allItems.remove(key);
    }
    refreshCheckedOutItems();
    notifyListeners();
    startBackgroundThread();
}

void LocalFileMonitor::scanFolder(const QString& absolute, const QString& relative, bool recurse,
                                  const QSet<QString>& knownFolders, QSet<QString>& candidates)
{
    const QByteArray native = QFile::encodeName(absolute);
    DIR* dir = ::opendir(native.constData());
    // For a folder that is gone the candidates stay as they are, so the caller drops the entries
    // below it.
    if (!dir)
        return;
    struct Entry
    {
        QString name;
        struct stat info;
    };
    // The folder is read to its end and closed before any subfolder is entered, so a deep tree
    // holds one folder handle open at a time.
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        Entry read{QFile::decodeName(entry->d_name), {}};
        // Links are not followed. A link is then neither a regular file nor a folder and is passed
        // over, so it cannot lead the scan out of the root or into a loop. An entry deleted since
        // it was read is left out as well.
        if (::fstatat(dirfd(dir), entry->d_name, &read.info, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(std::move(read));
    }
    ::closedir(dir);
    for (const Entry& entry : entries) {
        const QString key = joined(relative, entry.name);
        const QString path = absolute + QLatin1Char('/') + entry.name;
        const bool isFolder = S_ISDIR(entry.info.st_mode);
        // A package is a folder that counts as one document: it gets its own entry and the scan
        // does not go into it.
        if (S_ISREG(entry.info.st_mode) || (isFolder && isPackage(path))) {
            std::lock_guard lock(m_lock);
            // isNewDocument locks m_lock again, so the mutex must allow that to the thread that
            // holds it. A file that is neither new nor known to the server, such as one whose name
            // is now ignored, stays a candidate and leaves the table.
            if (isNewDocument(key, entry.info.st_mode)) {
                if (!m_allItems.contains(key)) {
                    m_allItems.insert(key, std::make_shared<LocalFileItem>());
                    m_unchecked.insert(key);
                }
                candidates.remove(key);
            } else if (const auto known = m_allItems.value(key); known && known->davObject()) {
                // A document the check found on the server keeps its entry while its file is there.
                candidates.remove(key);
            }
            continue;
        }
        if (!isFolder)
            continue;
        if ((!recurse && knownFolders.contains(key)) || !isValidDirectory(key)) {
            // Nothing below this folder is looked at, so the scan cannot tell whether those files
            // are gone; their entries must not remain candidates.
            for (auto it = candidates.begin(); it != candidates.end();)
                it = isInside(*it, key) ? candidates.erase(it) : std::next(it);
            continue;
        }
        scanFolder(path, key, recurse, knownFolders, candidates);
    }
}

// Besides answering, this brings the change count of a checked-out document up to date, which is
// how an edited file comes to show as changed. Such a known document is not new.
bool LocalFileMonitor::isNewDocument(const QString& relative, unsigned permissions)
{
    std::lock_guard lock(m_lock);
    if (const auto item = m_allItems.value(relative); item && item->davObject()) {
        if (item->davObject()->isCheckedOut())
            item->setChangedCount(isModified(item->davObject()) ? 1 : 0);
        return false;
    }
    // At least one write bit and one read bit must be set: mode 0644 passes, while 0444 has no
    // write bit and is not taken for a new document.
    return (permissions & s_anyWrite) != 0 && (permissions & s_anyRead) != 0 &&
           !PreferenceController::shouldIgnoreLocalFile(lastComponent(relative));
}

// Judges each folder on the way down, since an event may name one deep inside. The two reserved
// names count at the top level alone: "Trash/x" is refused, "a/Trash" is not. A part that starts
// with a dot or is a package refuses all below it.
bool LocalFileMonitor::isValidDirectory(const QString& relative) const
{
    if (relative.isEmpty())
        return true;
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.first() == QLatin1String("VelLoxConfig") || parts.first() == QLatin1String("Trash"))
        return false;
    QString prefix = m_localRoot;
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1Char('.')))
            return false;
        prefix += QLatin1Char('/') + part;
        if (isPackage(prefix))
            return false;
    }
    return true;
}

// Without a workspace service no folder counts as a package, and each is scanned as a plain
// folder.
bool LocalFileMonitor::isPackage(const QString& absolute) const
{
    return m_services.workspace && m_services.workspace->isPackage(absolute);
}

void LocalFileMonitor::onDavObjectChanged(const GuiDavObjectPtr& changedObject)
{
    if (!m_davClient || !m_davClient->isConnected()) {
        NorvikLog(9, "{} called while disconnected", "-[LocalFileMonitor onDavObjectChanged:]");
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        // Entries whose object the client no longer accepts go first, whatever object changed.
        // Entries without an object belong to local files and stay.
        for (auto it = m_allItems.begin(); it != m_allItems.end();) {
            const auto& object = it.value()->davObject();
            if (object && !m_davClient->isValidDavObject(object)) {
                it = m_allItems.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    if (changedObject) {
        // A changed folder may bring changes to its documents, so they are examined too. The call
        // stands left of ||, so it runs even when a change was already noted.
        if (const auto folder = changedObject->asCollection())
            for (const auto& document : folder->documents())
                changed = updateChangedDocument(document) || changed;
        changed = updateChangedDocument(changedObject) || changed;
    }
    if (changed) {
        refreshCheckedOutItems();
        notifyListeners();
    }
}

// Adds an entry for a valid object checked out to us and removes the entry of any other; returns
// whether the table changed, which decides if the lists are rebuilt.
bool LocalFileMonitor::updateChangedDocument(const GuiDavObjectPtr& object)
{
    const QString key = relativePathForDavObject(object);
    std::lock_guard lock(m_lock);
    if (m_davClient && m_davClient->isValidDavObject(object) && m_davClient->isObjectCheckedOutToUs(object)) {
        if (m_allItems.value(key))
            return false;
        auto item = std::make_shared<LocalFileItem>();
        item->setDavObject(object);
        // The change count starts at 0; the next scan that meets the file sets it through
        // isNewDocument.
        item->setFileCount(1);
        m_allItems.insert(key, item);
        return true;
    }
    // If a writable file is still there, a later scan adds it again as unchecked and the server is
    // asked about it.
    return m_allItems.remove(key) > 0;
}

// Collections, a missing client and a failed comparison all count as unmodified, so one bad file
// does not stop a scan or a search result.
bool LocalFileMonitor::isModified(const GuiDavObjectPtr& object) const
{
    if (!m_davClient || !object || object->isCollection())
        return false;
    try {
        return DavClient::FileUtils::isModified(
            object->davObject(), FileName(m_davClient->localPathOfDavObject(object).toStdString()));
    } catch (const std::exception& e) {
        NorvikLog(7, "Could not compare {}: {}", object->decodedPath(), e.what());
        return false;
    }
}

// Works in two passes. The first picks the collections that stand at the top of a checked-out
// tree, the second counts each checked-out document into its group or lists it alone. A
// checked-out folder with three documents, one of them changed, becomes a single line with file
// count 3 and changed count 1.
void LocalFileMonitor::refreshCheckedOutItems()
{
    std::lock_guard lock(m_lock);
    QHash<const void*, std::shared_ptr<LocalFileItem>> groups;
    for (const auto& item : std::as_const(m_allItems)) {
        const auto& object = item->davObject();
        if (!object || !object->isCollection())
            continue;
        // A collection below a checked-out one gets no line of its own; its documents count for
        // the highest one.
        const auto parent = object->parent();
        if (parent && parent->isCheckedOut())
            continue;
        // The second pass adds to these counts, so without the reset they would grow with each
        // call.
        item->setFileCount(0);
        item->setChangedCount(0);
        groups.insert(object->identity(), item);
    }
    QList<CheckedOutItem> listed;
    std::int64_t files = 0;
    std::int64_t changed = 0;
    for (const auto& item : std::as_const(m_allItems)) {
        const auto& object = item->davObject();
        if (!object || !object->isCheckedOut() || !object->isDocument())
            continue;
        // Climbs while the parents are checked out. If the topmost one has no entry in the table,
        // there is no group and the document is listed by itself.
        GuiDavObjectPtr highest;
        for (auto parent = object->parent(); parent && parent->isCheckedOut(); parent = parent->parent())
            highest = parent;
        if (const auto group = highest ? groups.value(highest->identity()) : nullptr) {
            group->setFileCount(group->fileCount() + 1);
            group->setChangedCount(group->changedCount() + item->changedCount());
            continue;
        }
        // An entry the file scan made before its check-out was known began with no count of its own.
        item->setFileCount(1);
        listed << item;
        files += item->fileCount();
        changed += item->changedCount();
    }
    // A group without documents is listed as well, with a file count of 0.
    for (const auto& group : std::as_const(groups)) {
        listed << group;
        files += group->fileCount();
        changed += group->changedCount();
    }
    std::sort(listed.begin(), listed.end(), [](const CheckedOutItem& a, const CheckedOutItem& b) {
        return localizedStandardCompare(a->davObject()->displayName(), b->davObject()->displayName()) < 0;
    });
    m_checkedOutItems = std::move(listed);
    m_checkedoutCount = files;
    m_changedCount = changed;
}

void LocalFileMonitor::notifyListeners()
{
    if (m_services.notificationCenter)
        m_services.notificationCenter->post({notificationName(), this, {}});
}

void LocalFileMonitor::onSettingChanged(const QString& key)
{
    if (key != PreferenceController::monitorOptionKey() &&
        key != PreferenceController::monitorExclusionsKey())
        return;
    // The exclusions decide which files the table holds, so the whole tree is scanned again: files
    // now excluded drop out, others come in and are checked. The other setting needs no more than
    // the notification.
    if (key == PreferenceController::monitorExclusionsKey())
        onFileEvent(m_localRoot, true);
    notifyListeners();
}

void LocalFileMonitor::startBackgroundThread()
{
    std::lock_guard lock(m_lock);
    NorvikLog(3, "Checking thread");
    // A running thread picks up new keys by itself. The cancel flag keeps events that are served
    // while the destructor waits from starting another thread.
    if (m_threadRunning.load() || m_cancelled.load())
        return;
    if (m_unchecked.isEmpty())
        return;
    // A finished thread must be joined before the member is assigned again. This cannot deadlock
    // under the lock: the thread clears its flag while holding m_lock, so once the flag reads
    // false here it has let go of it.
    if (m_backgroundThread.joinable())
        m_backgroundThread.join();
    m_threadRunning = true;
    m_backgroundThread = std::thread([this] { checkInBackground(); });
}

// Takes one key at a time under the lock and asks the server without it, so the main thread is not
// held up by a request. Each answer gives the entry an object, marks it as a new file or moves the
// file away. Listeners hear of results about every 30 seconds and once more at the end.
void LocalFileMonitor::checkInBackground()
{
    NorvikLog(3, "Started thread");
    auto deadline = Clock::now() + s_refreshEvery;
    int changes = 0;
    for (;;) {
        QString key;
        {
            std::lock_guard lock(m_lock);
            // The set may hold keys checked or dropped meanwhile: they are passed over.
            while (!m_cancelled.load() && key.isEmpty() && !m_unchecked.isEmpty()) {
                const QString next = *m_unchecked.cbegin();
                m_unchecked.erase(m_unchecked.cbegin());
                if (const auto item = m_allItems.value(next);
                    item && !item->isChecked() && !item->davObject())
                    key = next;
            }
            if (m_cancelled.load() || key.isEmpty()) {
                if (!m_cancelled.load())
                    NorvikLog(3, "Exiting thread");
                if (changes != 0 && !m_cancelled.load())
                    postRefresh();
                // Cleared under the same lock that found the set empty. A key added before was
                // seen by the loop; one added later finds the flag false and starts a new thread.
                m_threadRunning = false;
                return;
            }
        }
        GuiDavObjectPtr found;
        try {
            found = lookUp(key);
        } catch (const std::exception& e) {
            // Not an answer: the file stays unchecked and is looked up again after the next event.
            NorvikLog(9, "FileMonitor Could not check: {}, error={}", key, e.what());
            std::lock_guard lock(m_lock);
            // Kept apart from m_unchecked, as putting it back there would make this loop ask for
            // it again at once while the server is out of reach.
            m_deferred.insert(key);
            continue;
        }
        if (found) {
            std::lock_guard lock(m_lock);
            // The entry may have been removed during the request.
            if (const auto item = m_allItems.value(key)) {
                item->setDavObject(found);
                NorvikLog(3, "Has davObject: {}", key);
                ++changes;
            }
        } else {
            NorvikLog(3, "Marking as new file: {}", key);
            // Done without the lock, since moving may mean copying a whole file.
            const bool moved = moveOrphan(key);
            std::lock_guard lock(m_lock);
            if (moved) {
                // The entry was still unchecked, so neither list has shown it and its removal does
                // not count as a change.
                m_allItems.remove(key);
            } else if (const auto item = m_allItems.value(key)) {
                item->setIsChecked(true);
                ++changes;
            }
        }
        if (changes != 0 && Clock::now() > deadline) {
            postRefresh();
            deadline = Clock::now() + s_refreshEvery;
            changes = 0;
        }
    }
}

// Walks from the server's root to the file's folder and searches its documents. Null means that
// the server has no such document, which lets the caller mark or move the file; an exception means
// that there was no answer. The two must stay distinct, or a lost connection would make known
// files look new.
GuiDavObjectPtr LocalFileMonitor::lookUp(const QString& key) const
{
    const auto refresh = m_client->getRefreshManager();
    if (!refresh)
        throw std::runtime_error("not connected");
    // Taken once, so that each folder on the way is held to the same age.
    const std::int64_t age = refresh->getAge();
    const auto read = [refresh, age](const std::shared_ptr<DavClient::DavCollection>& folder) {
        try {
            if (refresh->tryChildUpdate(folder, age))
                refresh->notifyObjectListeners(folder);
            return true;
        } catch (const Net::HttpResponseException& e) {
            // A folder that is gone holds no document; any other refusal is no answer.
            if (static_cast<int>(e.getResponseCode()) == 404)
                return false;
            throw;
        }
    };
    std::shared_ptr<DavClient::DavCollection> folder = refresh->getRoot();
    if (!read(folder))
        return nullptr;
    const QString parent = parentOf(key);
    // For "a/b/c.txt" this reads "a" and then "b", and c.txt is sought in "b". A file at the top
    // level has an empty parent, so the loop does not run and the root itself is searched.
    for (const QString& part : parent.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder = namedChild(*folder, &DavClient::DavCollection::getCollectionList, part);
        if (!folder || !read(folder))
            return nullptr;
    }
    const auto document = namedChild(*folder, &DavClient::DavCollection::getDocumentList, lastComponent(key));
    return document ? GuiDavObject::createWithObject(document) : nullptr;
}

bool LocalFileMonitor::moveOrphan(const QString& key) const
{
    const qint64 days = PreferenceController::cleanOrphanedFilesAgeDays();
    const QString target = PreferenceController::cleanOrphanedFilesFolder().toLocalFile();
    // Both settings are needed: without a positive age or a target folder, orphans stay where they
    // are.
    if (days <= 0 || target.isEmpty())
        return false;
    const QString path = m_localRoot + QLatin1Char('/') + key;
    const QUrl url = QUrl::fromLocalFile(path);
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        NorvikLog(9, "Unable to get attributes for {}: {}", url.toString(), errnoText(errno));
        return false;
    }
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    // With 30 days the limit is 30 * 86,400 = 2,592,000 seconds after the last change; a file
    // changed ten days ago stays, as does one exactly at the limit.
    if (modified.addSecs(days * s_secondsPerDay) >= QDateTime::currentDateTime()) {
        NorvikLog(3, "Leaving orphaned file {} ({})", url.toString(), modified.toString(Qt::ISODate));
        return false;
    }
    NorvikLog(3, "Moving orphaned file {} ({})", url.toString(), modified.toString(Qt::ISODate));
    // The relative path is kept below the target, so files of the same name from different folders
    // do not collide.
    const QString destination = target + QLatin1Char('/') + key;
    const QString folder = QFileInfo(destination).path();
    if (!QDir().mkpath(folder)) {
        NorvikLog(9, "Error creating folder for orphaned files at {}: {}",
                  QUrl::fromLocalFile(folder).toString(), QStringLiteral("cannot make the folder"));
        return false;
    }
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(destination);
    QString error;
    // RENAME_NOREPLACE fails rather than overwrite a file already there. A rename cannot cross
    // file systems and then gives EXDEV, the one error answered with a copy.
    bool moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    if (!moved)
        moved = errno == EXDEV ? copyThenDelete(from, to, error) : (error = errnoText(errno), false);
    if (!moved)
        NorvikLog(9, "Error moving orphaned file {} to {}: {}", key, QUrl::fromLocalFile(folder).toString(),
                  error);
    return moved;
}

void LocalFileMonitor::postRefresh()
{
    // Runs on the main thread, where the destructor runs too, so the flag cannot change between
    // the test and the calls. The lambda holds its own share of the flag, which makes it readable
    // after this object is gone.
    m_services.mainThread->post([this, alive = m_alive] {
        if (!*alive)
            return;
        refreshCheckedOutItems();
        notifyListeners();
    });
}

} // namespace VelLox::Gui
