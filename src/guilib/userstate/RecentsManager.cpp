/*
 * Keeps the recent documents in memory and merges them with the stored list. A job reads the
 * document, looks up the entries' ids, asks the server which objects still exist and posts the
 * result to the main thread, where applyLoaded puts it behind whatever was used in the meantime.
 * Later changes edit m_mutableItems on the main thread, then notify and save through the base
 * class, which holds writes back until the read has ended. When cached objects are replaced,
 * onDavObjectChanged finds them again by id. isSameDocument decides throughout what counts as a
 * duplicate.
 */
#include "guilib/userstate/RecentsManager.h"

#include "davclient/client/PropFinder.h"
#include "davclient/client/PropResults.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/URL.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <algorithm>
#include <optional>

namespace VelLox::Gui {

// An entry as the load found it, with the properties the batch read returned for it.
struct RecentsManager::Loaded
{
    QString id;
    QString path;
    std::optional<DavClient::PropResults::Item> properties;
};

namespace {

QString decoded(const std::string& path)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(path));
}

// One document, however it reached the list: the same cached object, or an object of the same id or the
// same path (a stored entry read again, an object the cache replaced since).
bool isSameDocument(const RecentItem& item, const GuiDavObject& object)
{
    const GuiDavObjectPtr& held = item.davObject();
    if (!held)
        return false;
    if (held->isDavObject(&object))
        return true;
    // An empty id matches nothing here, or two objects without ids would count as one document and
    // one of them would be dropped.
    const QString id = item.velloxID();
    if (!id.isEmpty() && id == object.velloxID())
        return true;
    // Reached also when both ids are set and differ, so an object newly put at a known path takes
    // over the old entry's place.
    return held->path() == object.path();
}

} // namespace

RecentsManager::RecentsManager(GuiDavClient& client, QObject* parent)
    : ServerStoredList(
          client, UserDocumentStore::documentPath(client.client()->getUser(), QStringLiteral("recents.xml")),
          {"recents", tr("Problem Saving Recent Documents"),
           tr("The recent documents cannot be saved at this time.  Please try later"),
           tr("Problem Reading Recent Documents"), tr("recent documents"),
           UserDocumentStore::Checkout::Always},
          parent),
      m_maxItems(PreferenceController::recentDocumentsSize())
{
    m_mutableItems.reserve(static_cast<qsizetype>(std::max<std::int64_t>(m_maxItems, 0)));
    client.registerForObjectChange(this, [this](const Platform::Notification&) { onDavObjectChanged(); });
    if (m_services.userDefaults)
        connect(m_services.userDefaults, &Platform::UserDefaults::changed, this, [this](const QString& key) {
            if (key == PreferenceController::recentDocumentsSizeKey())
                setMaxItems(PreferenceController::recentDocumentsSize());
        });
}

RecentsManager::~RecentsManager()
{
    if (davClient())
        davClient()->unregisterForObjectChange(this);
    cancelTimer();
}

QString RecentsManager::notificationName()
{
    return QStringLiteral("VelLoxRecentItemsChanged");
}

void RecentsManager::addDavObject(const GuiDavObjectPtr& object)
{
    if (!object)
        return;
    // The first match is kept and moved, so whoever holds its RecentItemPtr still holds the listed
    // item. With a limit of 3, adding C to [A, B, C] gives [C, A, B]; adding D then gives [D, C,
    // A].
    RecentItemPtr first;
    m_mutableItems.removeIf([&](const RecentItemPtr& item) {
        if (!isSameDocument(*item, *object))
            return false;
        if (!first)
            first = item;
        return true;
    });
    if (first)
        first->setDavObject(object);
    m_mutableItems.prepend(first ? first : std::make_shared<RecentItem>(object));
    trimItems();
    notifyListeners();
    save();
}

void RecentsManager::removeItem(const RecentItemPtr& item)
{
    // Compares pointers: another RecentItem for the same document stays in the list.
    m_mutableItems.removeAll(item);
    notifyListeners();
    save();
}

void RecentsManager::setMaxItems(std::int64_t maxItems)
{
    m_maxItems = maxItems;
    trimItems();
    notifyListeners();
    save();
}

bool RecentsManager::trimItems()
{
    // A negative limit counts as 0 and empties the list. Entries go from the end, the oldest
    // first, and raising the limit later does not bring them back.
    const auto limit = static_cast<qsizetype>(std::max<std::int64_t>(m_maxItems, 0));
    if (m_mutableItems.size() <= limit)
        return false;
    m_mutableItems.resize(limit);
    return true;
}

void RecentsManager::notifyListeners()
{
    notify(notificationName(), {});
}

void RecentsManager::load()
{
    loader()();
}

std::function<void()> RecentsManager::loader()
{
    // The job works on copies of the client pointer and the address; `this` is used only inside
    // posted calls, which are skipped once the list is gone.
    return [this, client = m_client, url = davUrl(), post = mainPoster()] {
        std::optional<std::vector<UserDocumentStore::Entry>> stored;
        try {
            stored = UserDocumentStore::read(*client, url, "recent");
        } catch (const UserDocumentStore::Unreadable& e) {
            // Nothing of it can be kept: the list stays as it is, and the next change writes it whole.
            NorvikLog(9, "Error loading Recents: {}, {}", url, e.what());
            post([this] { loadEnded(); });
            return;
        } catch (const std::exception& e) {
            NorvikLog(9, "Error loading Recents: {}, {}", url, e.what());
            post([this, error = QString::fromUtf8(e.what())] { loadFailed(error); });
            return;
        }
        // No stored list is treated as an empty one: the posted result still ends the load and
        // releases a held save, while `changed` stays false, so nothing is written just for that.
        if (!stored)
            stored.emplace();
        bool changed = false;
        std::vector<Loaded> loaded;
        for (const auto& entry : *stored) {
            QString path = entry.url;
            if (entry.hasId) {
                QString error;
                switch (UserDocumentStore::resolveId(client, entry.id, path, error)) {
                case UserDocumentStore::IdAnswer::Found:
                    // An entry stored as /a/x.doc whose id now leads to /b/x.doc goes on with the
                    // new path and marks the list for writing.
                    changed = changed || entry.url != path;
                    break;
                case UserDocumentStore::IdAnswer::Unknown:
                    path.clear();
                    break;
                case UserDocumentStore::IdAnswer::NoAnswer:
                    // Kept as read; nothing is known that a repair could write.
                    NorvikLog(7, "Recent item kept as read, its id could not be looked up: {}: {}", entry.id,
                              error);
                    path = entry.url;
                    break;
                }
            } else {
                changed = true; // the next save adds the id
            }
            if (path.isEmpty()) {
                NorvikLog(7, "Recent Item removed because it does not exist: {}", entry.id);
                changed = true;
                continue;
            }
            loaded.push_back({entry.id, path, std::nullopt});
        }
        if (client->isVerbAllowed("BPROPFIND") && !loaded.empty()) {
            try {
                DavClient::ClientBPROPFIND request(client->getConnection());
                for (const auto& entry : loaded) {
                    Net::URL url = client->getURL();
                    url.setPath(entry.path.toStdString());
                    request.addTarget(url);
                }
                for (const auto* name :
                     {&WebDAV::PropertyNames::DisplayName, &WebDAV::PropertyNames::DocumentID,
                      &WebDAV::PropertyNames::FolderID})
                    request.addWantedProperty(*name);
                request.send();
                // Paths are compared percent-decoded, since the server may encode them differently
                // from the list: /a%20b and /a b both become /a b.
                QHash<QString, DavClient::PropResults::Item> answered;
                for (const auto& item : request.getResults())
                    answered.insert(decoded(item.url.getPath()), item);
                const auto before = loaded.size();
                // Reached only after the request succeeded; an exception before this skips the
                // removal, so a failed read costs no entry.
                std::erase_if(loaded, [&answered](Loaded& entry) {
                    const auto found = answered.find(decoded(entry.path.toStdString()));
                    if (found == answered.end())
                        return true;
                    entry.properties = found.value();
                    return false;
                });
                changed = changed || loaded.size() < before;
            } catch (const std::exception& e) {
                NorvikLog(7, "Recent items kept as read, their batch read failed: {}", e.what());
            }
        } else {
            QStringList paths;
            for (const auto& entry : loaded)
                paths << entry.path;
            const QSet<QString> missing = missingPaths(client, paths);
            std::erase_if(loaded, [&](const Loaded& entry) {
                if (!missing.contains(entry.path))
                    return false;
                NorvikLog(7, "Recent Item removed because it does not exist: {}", entry.path);
                changed = true;
                return true;
            });
        }
        post([this, loaded, changed] { applyLoaded(loaded, changed); });
    };
}

void RecentsManager::applyLoaded(const std::vector<Loaded>& loaded, bool changed)
{
    GuiDavClient* connection = davClient();
    if (!connection)
        return;
    QList<RecentItemPtr> items;
    for (const auto& entry : loaded) {
        const auto object = connection->davObjectFromUrl(entry.path);
        if (!object)
            continue;
        if (entry.properties)
            DavClient::processProperties(object->davObject(), *entry.properties);
        items << std::make_shared<RecentItem>(object, entry.id);
    }
    // What the user used while the list was being read is newer than anything stored.
    const bool usedMeanwhile = !m_mutableItems.isEmpty();
    // Stored entries go behind the newer ones, and duplicates collapse before the trim so that
    // they take up no places. With a limit of 3, [D] used meanwhile and [A, D, B] stored, [D, A,
    // D, B] becomes [D, A, B]; trimming first would have lost B.
    m_mutableItems.append(items);
    const bool storedTwice = collapseDuplicates();
    // trimItems stands first because `||` would skip it once another operand is true, leaving the
    // list over its limit.
    const bool write = trimItems() || changed || usedMeanwhile || storedTwice;
    // Must come before reallySave, which only holds the write while the list does not count as
    // loaded.
    loadEnded();
    for (const auto& item : std::as_const(m_mutableItems))
        connection->requestFullUpdate(item->davObject());
    notifyListeners();
    if (write) {
        // loadEnded may have started the timer for a held save; stopping it avoids writing the
        // same list a second time.
        cancelTimer();
        reallySave();
    }
}

void RecentsManager::onDavObjectChanged()
{
    GuiDavClient* connection = davClient();
    if (!connection || !connection->isConnected()) {
        NorvikLog(9, "{} called while disconnected", "-[RecentsManager onDavObjectChanged:]");
        return;
    }
    // Both lists are filled together, so an index in `ids` names the same item in `detached`. The
    // callbacks capture `detached`, so the index stays right even if the list changes during the
    // lookup.
    QList<RecentItemPtr> detached;
    QStringList ids;
    for (const auto& item : std::as_const(m_mutableItems))
        if (!connection->isValidDavObject(item->davObject())) {
            detached << item;
            ids << item->velloxID();
        }
    if (detached.isEmpty())
        return;
    refindByIds(
        ids,
        [this, detached](qsizetype index, const GuiDavObjectPtr& object) {
            detached.at(index)->setDavObject(object);
            notify(notificationName(), {{QStringLiteral("item"), QVariant::fromValue(detached.at(index))}});
        },
        [this, detached](qsizetype index) { removeItem(detached.at(index)); },
        [this] {
            // Two items may now lead to the same document, so duplicates are collapsed after the
            // answers have been applied.
            collapseDuplicates();
            notifyListeners();
            save();
        });
}

bool RecentsManager::collapseDuplicates()
{
    QList<RecentItemPtr> once;
    for (const auto& item : std::as_const(m_mutableItems))
        if (!item->davObject() || std::none_of(once.cbegin(), once.cend(), [&](const RecentItemPtr& kept) {
                return isSameDocument(*kept, *item->davObject());
            }))
            once << item;
    if (once.size() == m_mutableItems.size())
        return false;
    m_mutableItems = once;
    return true;
}

std::string RecentsManager::documentToSave() const
{
    // List order is the stored order, newest first. An entry whose object has no id yet is written
    // with the id it was read with.
    std::vector<UserDocumentStore::Entry> entries;
    for (const auto& item : m_mutableItems)
        entries.push_back({item->velloxID(), item->title(), item->urlPath()});
    return UserDocumentStore::write("recents", "recent", entries);
}

} // namespace VelLox::Gui
