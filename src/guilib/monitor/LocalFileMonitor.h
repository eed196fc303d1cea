#pragma once

#include "guilib/monitor/LocalFileItem.h"
#include "guilib/search/SearchResultOwner.h"
#include "platform/Services.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace VelLox::DavClient {
class WebDavClient;
}

namespace VelLox::Platform {
class FileEventStream;
struct Notification;
} // namespace VelLox::Platform

namespace VelLox::Gui {

class GuiDavClient;
class SearchResults;

// Watches the working copies of one connection: which objects are checked out to the user, how many of
// their local files changed, and which local files the server does not know. Posts "LocalFileMonitor" on
// the connection's notification centre whenever its lists change.
//
// Main thread, but for the checking thread it starts, which looks unknown files up on the server. The
// table is read and changed under the monitor's lock by both.
class LocalFileMonitor : public QObject, public SearchResultOwner
{
    Q_OBJECT

public:
    using CheckedOutItem = std::shared_ptr<LocalCheckedOutFileItem>;

    // Registers for object changes and setting changes only: no request, no disk access.
    explicit LocalFileMonitor(GuiDavClient& client, QObject* parent = nullptr);
    // Stops the checking thread, empties the lists and notifies once more.
    ~LocalFileMonitor() override;

    static QString notificationName();
    // The latency of the event stream, in seconds.
    static double fileSystemInterval();

    // The checked-out search (whose end scans the local tree) and the event stream on the local root.
    void start();

    QList<CheckedOutItem> checkedOutItems() const;
    std::int64_t checkedoutCount() const { return m_checkedoutCount; }
    std::int64_t changedCount() const { return m_changedCount; }
    // Paths relative to the local root, sorted by file name.
    QStringList filesCreated() const;
    qsizetype filesCreatedCount() const;
    // Re-examines the folder's own files and the subfolders that hold no known entry.
    void refreshFolder(const QUrl& folder);
    QUrl localUrlForDavObject(const GuiDavObjectPtr& object) const;
    QString localRoot() const { return m_localRoot; }

    void onSearchStatus(const QString& message) override;
    void onSearchFinish() override;

    // Any path: those outside the local root are ignored.
    void onFileEvent(const QString& path, bool recurse);
    void onDavObjectChanged(const GuiDavObjectPtr& changedObject);
    // Whether the checked-out search runs, and whether the checking thread works, now.
    bool isSearching() const;
    bool isChecking() const { return m_threadRunning.load(); }

private:
    using Table = QHash<QString, std::shared_ptr<LocalFileItem>>;

    void updateFromServer();
    void startSearch(const QString& displayName);
    void initialScan();
    void scanFolder(const QString& absolute, const QString& relative, bool recurse,
                    const QSet<QString>& knownFolders, QSet<QString>& candidates);
    bool isNewDocument(const QString& relative, unsigned permissions);
    bool isValidDirectory(const QString& relative) const;
    bool isPackage(const QString& absolute) const;
    bool updateChangedDocument(const GuiDavObjectPtr& object);
    // The check-outs the searches found become the table; after a failed search they only join it.
    void takeFoundCheckOuts(bool succeeded);
    bool isModified(const GuiDavObjectPtr& object) const;
    void refreshCheckedOutItems();
    void notifyListeners();
    void onSettingChanged(const QString& key);

    void startBackgroundThread();
    void checkInBackground();
    // The document of the key on the server: null when the server definitely has none. Throws when a
    // folder on the way could not be read.
    GuiDavObjectPtr lookUp(const QString& key) const;
    bool moveOrphan(const QString& key) const;
    void postRefresh();

    // The working copy's path below the local root, as its name stands on disk.
    QString relativePathForDavObject(const GuiDavObjectPtr& object) const;

    QPointer<GuiDavClient> m_davClient;
    Platform::Services m_services;
    std::shared_ptr<DavClient::WebDavClient> m_client;
    QString m_localRoot;
    QString m_login;
    QString m_fullName;

    mutable std::recursive_mutex m_lock;
    Table m_allItems;
    // Keys of entries that may still need a look-up (a key dealt with meanwhile is passed over), and those
    // whose look-up failed, tried again after the next event.
    QSet<QString> m_unchecked;
    QSet<QString> m_deferred;

    QList<CheckedOutItem> m_checkedOutItems;
    std::int64_t m_checkedoutCount = 0;
    std::int64_t m_changedCount = 0;

    std::unique_ptr<SearchResults> m_searchResults;
    QList<GuiDavObjectPtr> m_found;
    bool m_secondSearch = false;
    std::unique_ptr<Platform::FileEventStream> m_fsEventStream;

    std::thread m_backgroundThread;
    std::atomic<bool> m_threadRunning{false};
    std::atomic<bool> m_cancelled{false};
    // The checking thread's posts run only while this is set; cleared on the main thread at destruction.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace VelLox::Gui
