/*
 * Keeps a sorted list of favourites in step with a document on the server. A user's change is made
 * and sorted under the lock, a save is requested, and listeners are told once the lock is
 * released. Loading has two halves: the function from loader() reads and resolves the entries,
 * then posts applyLoaded, which merges them with the current list. Changes to server objects lead
 * to new titles being saved and to detached items being looked up again by id. m_writtenTitles
 * holds the title last written for each item and is guarded by m_lock together with m_items.
 */
#include "guilib/userstate/FavouritesManager.h"

#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/userstate/FinderOrder.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace VelLox::Gui {

namespace {

constexpr qsizetype s_initialCapacity = 16;

// Carries the single item that changed; a change to the list as a whole is announced with an empty
// map.
QVariantMap itemInfo(const FavouritedItemPtr& item)
{
    return {{QStringLiteral("item"), QVariant::fromValue(item)}};
}

} // namespace

FavouritesManager::FavouritesManager(GuiDavClient& client, QString davUrl, QObject* parent)
    : ServerStoredList(client, std::move(davUrl),
                       {"favourites", tr("Problem Saving Favourites"),
                        tr("The favourites cannot be saved at this time.  Please try later"),
                        tr("Problem Reading Favourites"), tr("favourites"),
                        UserDocumentStore::Checkout::WhenCheckedIn},
                       parent)
{
    m_items.reserve(s_initialCapacity);
    // The callback holds a bare pointer to this object, so the destructor has to unregister it.
    client.registerForObjectChange(this, [this](const Platform::Notification&) { onDavObjectChanged(); });
}

FavouritesManager::~FavouritesManager()
{
    if (davClient())
        davClient()->unregisterForObjectChange(this);
    cancelTimer();
    std::lock_guard lock(m_lock);
    m_items.clear();
}

QString FavouritesManager::notificationName()
{
    return QStringLiteral("VelLoxFavouritesUpdated");
}

// Returns a copy of the list, so a caller can walk it while the list changes. The items themselves
// are shared.
QList<FavouritedItemPtr> FavouritesManager::items() const
{
    std::lock_guard lock(m_lock);
    return m_items;
}

// Does not look for a duplicate; a caller that wants none has to ask containsDavObject first.
void FavouritesManager::addItem(const FavouritedItemPtr& item)
{
    {
        std::lock_guard lock(m_lock);
        m_items.append(item);
        sort();
        save();
    }
    // Sent outside the locked block, so that no listener runs while this call holds the list.
    notifyItem(item);
}

void FavouritesManager::addDavObject(const GuiDavObjectPtr& object)
{
    addItem(FavouritedItem::favouriteWithDavObject(object));
}

void FavouritesManager::removeItem(const FavouritedItemPtr& item)
{
    {
        std::lock_guard lock(m_lock);
        // Compares pointers, so another favourite of the same object stays.
        m_items.removeAll(item);
        // The map is keyed by address, and a leftover entry could be taken for that of a later
        // item created at the same address.
        m_writtenTitles.remove(item.get());
        save();
    }
    notifyItem(item);
}

void FavouritesManager::renameItem(const FavouritedItemPtr& item, const QString& title)
{
    {
        std::lock_guard lock(m_lock);
        item->setRenamedTitle(title);
        sort();
        save();
    }
    notifyItem(item);
}

// Callers already hold m_lock, so the mutex must let the same thread lock it again. The sort is
// stable: items whose names compare equal keep their order.
void FavouritesManager::sort()
{
    std::lock_guard lock(m_lock);
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const FavouritedItemPtr& a, const FavouritedItemPtr& b) {
                         return localizedStandardCompare(a->displayName(), b->displayName()) < 0;
                     });
}

// Also true for the direct parent of a favourite: with /a/b/c.txt in the list, /a/b answers true
// through this rule, but /a does not.
bool FavouritesManager::containsDavObject(const GuiDavObjectPtr& object) const
{
    if (!object)
        return false;
    const QString id = object->velloxID();
    std::lock_guard lock(m_lock);
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const FavouritedItemPtr& item) {
        const auto& favourite = item->davObject();
        if (!favourite)
            return false;
        // An object added before the server's answer gave it its id is still the very one favourited.
        if (object->isDavObject(favourite.get()))
            return true;
        // Empty ids must not match, or two objects still waiting for theirs would pass as the same
        // one.
        if (!id.isEmpty() && favourite->velloxID() == id)
            return true;
        const auto parent = favourite->parent();
        return parent && object->isDavObject(parent.get());
    });
}

bool FavouritesManager::containsFavourite(const FavouritedItemPtr& item) const
{
    std::lock_guard lock(m_lock);
    return m_items.contains(item);
}

// Runs the load at once on the calling thread; loader() hands out the same work for a caller to
// run elsewhere.
void FavouritesManager::load()
{
    loader()();
}

// The client, address and poster are captured by value for the reading half. Changes to the list
// are left to the posted calls.
std::function<void()> FavouritesManager::loader()
{
    return [this, client = m_client, url = davUrl(), post = mainPoster()] {
        std::optional<std::vector<UserDocumentStore::Entry>> stored;
        try {
            stored = UserDocumentStore::read(*client, url, "favourite");
        } catch (const UserDocumentStore::Unreadable& e) {
            // Nothing of it can be kept: the list stays as it is, and the next change writes it whole.
            NorvikLog(9, "Error loading favourites: {}", e.what());
            post([this] { loadEnded(); });
            return;
        } catch (const std::exception& e) {
            // Any other error goes to loadFailed with its text, whereas an unreadable document
            // ends the load in the ordinary way.
            NorvikLog(9, "Error loading favourites: {}", e.what());
            post([this, error = QString::fromUtf8(e.what())] { loadFailed(error); });
            return;
        }
        // Nothing stored counts as an empty list, not as a failure, so applyLoaded still runs.
        if (!stored)
            stored.emplace();
        std::vector<UserDocumentStore::Entry> loaded;
        QStringList paths;
        for (auto entry : *stored) {
            // A resolved id wins over the stored address, so an item moved from /a/x to /b/x is
            // followed. With any answer but Found, the stored address is tried.
            if (entry.hasId) {
                QString found;
                QString error;
                if (UserDocumentStore::resolveId(client, entry.id, found, error) ==
                    UserDocumentStore::IdAnswer::Found)
                    entry.url = found;
                else
                    NorvikLog(5, "Favourite ID not found: {}: {}", entry.id, entry.url);
            }
            if (entry.url.isEmpty())
                continue;
            paths << entry.url;
            loaded.push_back(entry);
        }
        // Missing entries stay in the loaded list here; applyLoaded drops them by this set.
        const QSet<QString> missing = missingPaths(client, paths);
        post([this, loaded, missing] { applyLoaded(loaded, missing); });
    };
}

void FavouritesManager::applyLoaded(const std::vector<UserDocumentStore::Entry>& loaded,
                                    const QSet<QString>& missing)
{
    // The client can be gone by the time the posted call runs.
    GuiDavClient* connection = davClient();
    if (!connection)
        return;
    QList<FavouritedItemPtr> items;
    for (const auto& entry : loaded) {
        const auto object = missing.contains(entry.url) ? nullptr : connection->davObjectFromUrl(entry.url);
        if (!object)
            continue;
        auto item = FavouritedItem::favouriteWithDavObject(object);
        // hasTitle keeps a stored empty title apart from no title at all.
        item->setRenamedTitle(entry.hasTitle ? std::optional<QString>(entry.title) : std::nullopt);
        // A save writes the display name of each item, so a stored title equal to the object's
        // name was not necessarily given by the user.
        item->cleanTitle();
        item->setStoredId(entry.id);
        items << item;
    }
    {
        std::lock_guard lock(m_lock);
        // What the user added while the list was being read joins the stored list.
        for (const auto& added : std::as_const(m_items)) {
            const auto& object = added->davObject();
            // Compared by object, since the loaded items are newly made and their pointers cannot
            // match. With A and B stored and B and C in the list, the result is A, B, C, with B as
            // stored.
            const bool stored = object && std::any_of(items.cbegin(), items.cend(), [&](const auto& item) {
                                    return item->davObject() && item->davObject()->isDavObject(object.get());
                                });
            if (!stored)
                items << added;
        }
        m_items = items;
        sort();
        // The merge has replaced items, so old keys are dropped. The names entered now are what
        // saveRenamedTitles compares with later.
        m_writtenTitles.clear();
        for (const auto& item : std::as_const(m_items))
            m_writtenTitles.insert(item.get(), item->displayName());
    }
    loadEnded();
    // The missing entries have just left the list, so the stored document is written again without
    // them.
    if (!missing.isEmpty())
        save();
    // The local list also contains the items added by the user, because the merge appended them to
    // it.
    for (const auto& item : std::as_const(items))
        connection->requestFullUpdate(item->davObject());
    notify(notificationName(), {});
}

void FavouritesManager::onDavObjectChanged()
{
    GuiDavClient* connection = davClient();
    if (!connection || !connection->isConnected()) {
        NorvikLog(9, "{} called while disconnected", "-[FavouritesManager onDavObjectChanged:]");
        return;
    }
    saveRenamedTitles();
    QList<FavouritedItemPtr> detached;
    for (const auto& item : items())
        if (!connection->isValidDavObject(item->davObject()))
            detached << item;
    if (detached.isEmpty())
        return;
    // Must stay parallel to the detached list, since the callbacks use their index on it. An item
    // without an id therefore still takes its place with an empty string.
    QStringList ids;
    for (const auto& item : std::as_const(detached))
        ids << item->velloxID();
    // The callbacks hold their own copy of the detached list, so they depend neither on this
    // call's locals nor on later changes to m_items.
    refindByIds(
        ids,
        [this, detached](qsizetype index, const GuiDavObjectPtr& object) {
            // Only the object is swapped: the item keeps its title and its identity for whoever
            // holds it.
            detached.at(index)->setDavObject(object);
            notifyItem(detached.at(index));
        },
        [this, detached](qsizetype index) { removeItem(detached.at(index)); },
        [this] {
            notify(notificationName(), {});
            save();
        });
}

void FavouritesManager::saveRenamedTitles()
{
    // A favourite under its object's own name is written with that name: once the object is renamed, the
    // stored title would come back at the next login as a title the user gave.
    bool renamed = false;
    {
        std::lock_guard lock(m_lock);
        for (const auto& item : std::as_const(m_items)) {
            // An item without an entry has no written title to compare with and is passed over.
            // One written as Plan whose object is now called Plan B differs and triggers a save.
            const auto written = m_writtenTitles.find(item.get());
            if (written == m_writtenTitles.end() || *written == item->displayName())
                continue;
            // Taken as written now: the save below writes it, and the next change does not ask again.
            *written = item->displayName();
            renamed = true;
        }
        if (!renamed)
            return;
        sort();
    }
    // A pending save is left to carry the new names, as documentToSave reads them when it is
    // called.
    if (!isSavePending())
        save();
    notify(notificationName(), {});
}

// Rebuilds m_writtenTitles in the same locked walk that collects the entries, so the map matches
// the document produced.
std::string FavouritesManager::documentToSave() const
{
    std::vector<UserDocumentStore::Entry> entries;
    std::lock_guard lock(m_lock);
    m_writtenTitles.clear();
    for (const auto& item : m_items) {
        // An item without an object is written with an empty path, and loader() can then recover
        // it only through its id.
        entries.push_back({item->velloxID(), item->displayName(),
                           item->davObject() ? item->davObject()->path() : QString()});
        m_writtenTitles.insert(item.get(), item->displayName());
    }
    return UserDocumentStore::write("favourites", "favourite", entries);
}

void FavouritesManager::notifyItem(const FavouritedItemPtr& item)
{
    notify(notificationName(), itemInfo(item));
}

} // namespace VelLox::Gui
