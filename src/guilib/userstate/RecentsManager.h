#pragma once

#include "guilib/userstate/RecentItem.h"
#include "guilib/userstate/ServerStoredList.h"

#include <QtCore/QList>

#include <cstdint>

namespace VelLox::Gui {

// The documents the user last used on one connection, newest first, at most `maxItems`, stored in
// "recents.xml" of the user's settings folder. Posts "VelLoxRecentItemsChanged" after every change.
// Main thread; `load` runs on the job queue's worker and hands its list to the main thread.
class RecentsManager : public ServerStoredList
{
    Q_OBJECT

public:
    // No request: `load` reads the list.
    explicit RecentsManager(GuiDavClient& client, QObject* parent = nullptr);
    ~RecentsManager() override;

    static QString notificationName();

    const QList<RecentItemPtr>& items() const { return m_mutableItems; }
    std::int64_t maxItems() const { return m_maxItems; }
    // Moves the object to the top (duplicates collapse into one), trims, notifies and saves.
    void addDavObject(const GuiDavObjectPtr& object);
    void removeItem(const RecentItemPtr& item);
    void setMaxItems(std::int64_t maxItems);
    bool trimItems();
    void notifyListeners();

    // Reads the stored list; an entry goes only when the server definitely lacks it, and then (or when
    // entries moved, had no id or were too many) the list is written back at once. Worker.
    void load();
    std::function<void()> loader() override;
    // Re-finds by id the items whose objects left the cached tree. Main thread.
    void onDavObjectChanged();

protected:
    std::string documentToSave() const override;

private:
    struct Loaded;
    void applyLoaded(const std::vector<Loaded>& loaded, bool changed);
    // Keeps the first (newest) entry of each document; true when one went.
    bool collapseDuplicates();

    std::int64_t m_maxItems;
    QList<RecentItemPtr> m_mutableItems;
};

} // namespace VelLox::Gui
