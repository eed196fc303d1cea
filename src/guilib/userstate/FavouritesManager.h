#pragma once

#include "guilib/userstate/FavouritedItem.h"
#include "guilib/userstate/ServerStoredList.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <mutex>

namespace VelLox::Gui {

// The user's favourites of one connection, kept sorted by title, stored in "favourites.xml" of the
// user's settings folder. Posts "VelLoxFavouritesUpdated" (on the main thread) after every change.
//
// Main thread, except `load`, which runs on the job queue's worker; the list is read and changed under
// the manager's lock.
class FavouritesManager : public ServerStoredList
{
    Q_OBJECT

public:
    // No request: `load` reads the list.
    FavouritesManager(GuiDavClient& client, QString davUrl, QObject* parent = nullptr);
    ~FavouritesManager() override;

    static QString notificationName();

    QList<FavouritedItemPtr> items() const;
    void addItem(const FavouritedItemPtr& item);
    // No check for duplicates.
    void addDavObject(const GuiDavObjectPtr& object);
    void removeItem(const FavouritedItemPtr& item);
    void renameItem(const FavouritedItemPtr& item, const QString& title);
    void sort();
    // True when a favourite has the object's id, or the object is the folder of a favourite.
    bool containsDavObject(const GuiDavObjectPtr& object) const;
    bool containsFavourite(const FavouritedItemPtr& item) const;

    // Reads the stored list, re-finding moved objects by id and dropping the objects the server
    // definitely no longer has (then saving). Blocks: the job queue's worker.
    void load();
    std::function<void()> loader() override;
    // Re-finds by id the favourites whose objects left the cached tree. Main thread.
    void onDavObjectChanged();

protected:
    std::string documentToSave() const override;

private:
    void notifyItem(const FavouritedItemPtr& item);
    void saveRenamedTitles();
    void applyLoaded(const std::vector<UserDocumentStore::Entry>& loaded, const QSet<QString>& missing);

    mutable std::recursive_mutex m_lock;
    QList<FavouritedItemPtr> m_items;
    // The title each favourite was last read or written under.
    mutable QHash<const FavouritedItem*, QString> m_writtenTitles;
};

} // namespace VelLox::Gui
