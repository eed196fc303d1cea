#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/model/PropertyDefArray.h"
#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <boost/signals2/connection.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace VelLox {
class IQueueableJob;
}

namespace VelLox::Net {
class URL;
}

namespace VelLox::DavClient {
class DavClientException;
class DavCollection;
class DavDocument;
class DavObject;
class WebDavClient;
} // namespace VelLox::DavClient

namespace VelLox::Platform {
struct Notification;
}

namespace VelLox::Gui {

class GuiDavFolder;
class GuiDavDocument;
class StatusImageCache;

extern const QString DavClientErrorKey_DAVCLIENTERRORCODE;
extern const QString DavClientErrorKey_HTTPERRORCODE;
extern const QString DavClientErrorKey_TITLE;
extern const QString DavClientErrorKey_DESCRIPTION;
extern const QString DavClientErrorKey_TECHINFO;

// The interface's handle on one saved server: owns the server's core client (made on the first host setting
// and kept for every later login), forwards settings, rights, tasks and refreshes to it, and turns the core's
// change and error events, which fire on the job-queue worker, into notifications on the main thread.
//
// Main thread, except `disconnect` (any thread but the queue's worker). The waits never block the main thread
// on the queue: they serve events (user input excluded where said) while another thread waits.
class GuiDavClient : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Platform::Notification&)>;

    // The per-connection managers, in the order initDuringConnection makes them.
    enum class Manager { Recents, Favourites, Subscriptions, Shares, LocalFileMonitor, TabPersistence };
    static constexpr std::size_t s_managerCount = 6;
    // Makes the managers (on the main thread, no I/O) and queues their first load, search or scan as jobs
    // (on the queue's worker, after the hand-over). The layers that own the manager classes install it.
    struct ManagerFactory
    {
        std::function<std::unique_ptr<QObject>(GuiDavClient&, Manager)> make;
        std::function<void(GuiDavClient&, Manager, QObject&)> queueInitialWork;
        std::function<std::unique_ptr<QObject>(GuiDavClient&)> makeScriptController;
    };
    static void setManagerFactory(ManagerFactory factory);
    // A copy of the hooks in place, for a layer that fills some and keeps the others.
    static ManagerFactory managerFactory();

    // What getError tells the login sheet.
    enum ErrorKind : int {
        AuthorisationRefused = 0,
        HostNotFound = 1,
        TimedOut = 2,
        Refused = 3,
        OtherError = 4,
    };

    // Needs `mainThread`, `modalGate`, `threadedNotificationCenter` and `alerts` of the services.
    explicit GuiDavClient(const Platform::Services& services, QObject* parent = nullptr);
    // `certificateFingerprint`: the SHA-256 fingerprint of the server certificate the user trusted, the
    // only one that passes when the usual checks fail (empty: none).
    GuiDavClient(const Platform::Services& services, const QString& host, const QString& name, int port,
                 int authType, const QString& login, const QString& password, bool rememberPassword,
                 bool secure, bool allowInsecure, const QString& certificateFingerprint = {},
                 QObject* parent = nullptr);
    // Removes the listener and releases the core client on another thread, serving events meanwhile: its
    // destructor stops the job queue, whose worker may be waiting for the main thread.
    ~GuiDavClient() override;

    static const QString& objectChangedNotification();
    static const QString& serverErrorNotification();
    // The user-info key of the changed object.
    static const QString& davObjectKey();
    // "VelLox/<version> (Linux a.b.c)".
    static QString userAgent();

    void setHost(const QString& host, const QString& name, int port, int authType, const QString& login,
                 const QString& password, bool rememberPassword, bool secure, bool allowInsecure,
                 const QString& certificateFingerprint = {});
    // The pinned server certificate given with the host, empty when none.
    QString certificateFingerprint() const;
    // "host/base/path" gives the host name and the base path from the first "/" on; no "/" gives "/".
    static Net::URL makeUrlFromHost(const QString& host, int port, bool secure);

    // The error kind of a failure, by its codes.
    static int getError(const boost::system::error_code& networkError, int httpStatus);
    static int getError(const DavClient::DavClientException& error);
    // For callers that only have the text: "401 " in front, the resolver's "not found" texts, and the
    // whole errno numbers of this system for timed out and refused.
    static int getError(const QString& text);
    // The user info of the server-error notification for the failure.
    static QVariantMap errorUserInfo(const DavClient::DavClientException& error);

    void setADFSCode(const QString& code);
    void setTotpCode(const QString& code);
    void resetPassword();
    // Stops the job queue, sends LOGOUT and drops the cached tree; the next setHost starts the client anew.
    void disconnect();
    // The user closes the connection: what it serves meanwhile (saves, logout) still runs, but nothing new
    // should be started on it. Main thread; until the next setHost.
    void markClosing() { m_closing = true; }
    bool isClosing() const { return m_closing; }

    const Platform::Services& services() const { return m_services; }

    // Values of the server and of the login.
    std::shared_ptr<DavClient::WebDavClient> client() const { return m_client; }
    std::shared_ptr<GuiDavFolder> root() const;
    bool isSecure() const { return m_isSecure; }
    bool rememberPassword() const { return m_rememberPassword; }
    int authType() const { return m_authType; }
    QString connectionName() const { return m_connectionName; }
    QString url() const { return serverName(); }
    QString serverName() const;
    int port() const;
    QString login() const;
    QString password() const;
    QString userName() const;
    QString levelsOfUsers() const;
    QString passwordRegex() const;
    QString passwordRegexWarning() const;
    QString restrictions() const;
    bool isAdminUser() const;
    unsigned protocolVersion() const;
    bool supportsTOTP() const;
    bool isConnected() const;
    int maxShareExpiryDays() const;
    bool shareEnforcePassword() const;
    QString sharePasswordRegex() const;
    QString sharePasswordDescription() const;
    bool serverCanShare() const;
    bool canShare() const;
    bool isEmpty() const;
    bool isBusy() const { return m_isBusy; }
    void setIsBusy(bool busy) { m_isBusy = busy; }
    bool isHost(const QString& host, int port) const;

    // Rights.
    bool canMakeCollection() const;
    bool canSubscribe() const;
    bool canUnSubscribe() const;
    bool canAdvancedQuery() const;
    bool canSimpleQuery() const;
    bool canGroupsAndUsers() const;
    bool canShowAdminFolders() const;
    bool canChangePassword() const;
    bool canMakeCollectionOnDavObject(const GuiDavObjectPtr& object) const;
    bool canEditCollection(const GuiDavObjectPtr& object) const;
    bool canViewHistory(const GuiDavObjectPtr& object) const;
    bool canCheckinObject(const GuiDavObjectPtr& object) const;
    bool canCheckoutObject(const GuiDavObjectPtr& object) const;
    bool canUncheckoutObject(const GuiDavObjectPtr& object) const;
    bool canPutDocument(const GuiDavObjectPtr& object) const;
    bool canMoveDavObject(const GuiDavObjectPtr& object) const;
    bool canCreateShareOnDavObject(const GuiDavObjectPtr& object) const;
    bool isObjectCheckedOut(const GuiDavObjectPtr& object) const;
    bool isObjectCheckedOutToUs(const GuiDavObjectPtr& object) const;
    bool isValidDavObject(const GuiDavObjectPtr& object) const;
    bool canRemoveDavObjects(const QList<GuiDavObjectPtr>& objects) const;
    bool canRenameDavObject(const GuiDavObjectPtr& object) const;
    // Whether the document may be downloaded to its working path (or to `path`): the client lets the user
    // read it, and it is not checked out to this user while a file is at the path (a download would
    // overwrite the user's working copy).
    bool canGetDocument(const GuiDavObjectPtr& object) const;
    bool canGetDocument(const GuiDavObjectPtr& object, const QString& path) const;
    // Whether the local file at `path` may be appended to the document `target` (extension aliases).
    bool canAppend(const QString& path, const GuiDavObjectPtr& target) const;

    // The status images of this connection's objects, made on first use (after setHost) with this object as
    // their notifier; kept as long as this object.
    StatusImageCache& imageCache();

    // Tasks and refreshes.
    // False when the connection's queue has stopped and dropped the task: it will never run.
    bool startTask(const std::shared_ptr<IQueueableJob>& task);
    // Serves every event until the job queue is empty; after the time (0: 30 s, negative: 200 s) asks the
    // user whether to go on waiting ("Yes": 200 s more). False when the user stops waiting.
    bool nonBlockingWaitAllWithWarnAfter(int seconds);
    // The slice of that wait (0.1 s); tests shorten it.
    void setWaitSlice(std::chrono::milliseconds slice) { m_waitSlice = slice; }
    // How often the user has answered "No" to going on waiting on this connection. Work whose waits lie deep
    // in helpers that cannot stop it takes the count at its start and stops when it has grown.
    int stoppedWaits() const { return m_stoppedWaits; }
    bool stoppedWaitingSince(int count) const { return m_stoppedWaits != count; }
    // After "No" to going on waiting: tells the user what was therefore not done (`notDone`, a sentence),
    // under `title`.
    void tellStoppedWaiting(const QString& title, const QString& notDone) const;
    // Each waits for the queue with user input kept out, asking after 30 s as above; false when the user
    // stops waiting (the refresh then goes on in the background).
    bool ensureBasicUpdate(const GuiDavObjectPtr& object);
    bool ensureChildUpdate(const GuiDavObjectPtr& folder);
    // The folder's children read again from the server, however fresh the cache holds them.
    bool ensureForcedChildUpdate(const GuiDavObjectPtr& folder);
    bool forceChildUpdateWithIsHierarchyCheckedoutToMe(const GuiDavObjectPtr& folder);
    void requestBasicUpdate(const GuiDavObjectPtr& object);
    void requestFullUpdate(const GuiDavObjectPtr& object);
    bool requestChildUpdate(const GuiDavObjectPtr& folder);
    void requestVersionsUpdate(const GuiDavObjectPtr& document);
    void forceBasicUpdate(const GuiDavObjectPtr& object);
    void forceFullUpdate(const GuiDavObjectPtr& object);
    void forceChildUpdate(const GuiDavObjectPtr& folder);
    void forceVersionsUpdate(const GuiDavObjectPtr& document);
    // Cancels the request in flight and waits for the connection's I/O thread only.
    void endTask();
    // At a logout: the folder and version reads queued or in flight end at once, without an error, and
    // no more are sent, so that nothing waits for them.
    void abandonListings();
    // Runs the work on the connection's background pool, concurrently with other such work.
    void runInBackground(std::function<void()> work);
    QThreadPool& backgroundQueue() { return *m_backgroundQueue; }

    bool quicklookVisible() const { return m_quicklookVisible; }
    void setQuicklookVisible(bool visible) { m_quicklookVisible = visible; }
    // The Kerberos service principal of the last Negotiate token.
    static QString getLastPrincipal();
    // Sets the service principal, then the Negotiate token for the server's host.
    QString kerberosTGT(bool force, const QString& principal) const;

    // Local paths, server URLs and links. A null object stands for the root.
    // The folder of the working copies, as a file URL.
    QUrl localPath() const;
    QString localPathOfDavObject(const GuiDavObjectPtr& object) const;
    // The folder holding the working copy, in the core's bytes: Linux file names are not normalised.
    QString localFolderOfDavObject(const GuiDavObjectPtr& object) const;
    // Empty when the object has none (a version without a name).
    QString cachePathOfDavObject(const GuiDavObjectPtr& object) const;
    // Where a copy for viewing goes: a version in a folder of its own beside the compare copies, never
    // over its document's working copy (which may hold edits not yet sent); anything else its working path.
    // Empty for a version without a cache path.
    QString viewPathOfDavObject(const GuiDavObjectPtr& object) const;
    // The working copy when it exists, else the cached copy when it exists, else empty.
    QString existingPathOfDavObject(const GuiDavObjectPtr& object) const;
    QString urlOfDavObject(const GuiDavObjectPtr& object) const;
    // "universal": a web link on the server; any other scheme: scheme://<connection name><path>.
    QString urlOfDavObject(const GuiDavObjectPtr& object, const QString& scheme) const;
    QString velloxUrlOfDavObject(const GuiDavObjectPtr& object) const;
    // The cached object a URL or path of this server names (placeholders for unknown parts, no request);
    // null for another host or port.
    GuiDavObjectPtr davObjectFromUrl(const QString& text) const;
    // Whether the server has nothing at a URL or path of this server: neither cached nor found by a HEAD, which
    // runs on another thread while the main thread serves events. Throws when the HEAD cannot be sent.
    bool davUrlMissing(const QString& text) const;
    // As davObjectFromUrl, unless davUrlMissing (or cannot tell).
    GuiDavObjectPtr davObjectFromUrlIfExists(const QString& text) const;

    // Tag and property definitions as interface arrays.
    // Made on first use; the same until unsetTags.
    PropertyDefArray allMetaTags();
    void unsetTags() { m_allTags.reset(); }
    // Remade whenever the client's list has another length.
    PropertyDefArray propertyDefs();
    void propertyDefsChanged() { m_propertyDefs.reset(); }
    PropertyDefArray searchableProperties() const;
    // The tags a folder asks of its documents; empty for null.
    MetaTagArray documentMetaTags(const GuiDavObjectPtr& folder) const;

    // The user's special folders; null (logged) when the client has none.
    std::shared_ptr<GuiDavFolder> contentsFolder() const;
    std::shared_ptr<DavClient::DavCollection> homeDavFolder() const;
    std::shared_ptr<GuiDavFolder> homeFolder() const;
    std::shared_ptr<GuiDavFolder> trashFolder() const;

    // Clean-up after a step: the server's rule for uploads, where it leaves the choice to the user the
    // preference; the user's preferences for the others.
    bool shouldCleanAfterUpload() const;
    bool shouldCleanAfterCheckIn() const;
    bool shouldCleanAfterCancelCheckout() const;
    bool shouldCleanOnDisconnect() const;

    // Per-connection managers. On the queue's worker during the connection sequence: makes every manager on
    // the main thread (a blocking hand-over the main thread serves), then queues their initial work.
    void initDuringConnection();
    // Made on first use, once also when two threads ask at the same time.
    QObject* favourites();
    // Null before login and after disconnect.
    QObject* manager(Manager which) const;
    // Drops the local file monitor, shares, recents, favourites, subscriptions and tab store, in that order.
    void clearAfterDisconnect();
    // Made on first use.
    QObject* scriptController();

    // Notifications (any connection's), delivered on the main thread.
    void registerForObjectChange(QObject* observer, Handler handler);
    void unregisterForObjectChange(QObject* observer);
    void registerForErrorNotification(QObject* observer, Handler handler);
    void unregisterForErrorNotification(QObject* observer);
    // Any thread: post through the threaded notification centre.
    void onDavObjectChanged(const GuiDavObjectPtr& object);
    void onUpdateError(const DavClient::DavClientException& error);

    // Gui::runServingEvents on this connection's platform services: `work` on a thread of its own while the
    // main thread serves events; its exception is rethrown here. `userInput` false keeps user input out and
    // the modal gate closed.
    void runServingEvents(const std::function<void()>& work, bool userInput) const;

private:
    struct ListenerState;

    void connectListener();
    void disconnectListener();
    // The queue's worker may wait for the main thread meanwhile: it is served, user input is not. A stalled
    // server still leaves the user the question of nonBlockingWaitAllWithWarnAfter.
    bool waitAllExcludingUserInput();
    bool waitAllWithWarnAfter(int seconds, bool userInput);
    // Serves events until the queue is empty or the time is up; true when it is empty.
    bool waitUntilEmpty(std::chrono::milliseconds patience, bool userInput);
    // The URL of this server the text names, or nothing for another host or port.
    std::optional<Net::URL> serverUrlOf(const QString& text) const;

    // Main thread.
    QObject* makeManager(Manager which);

    Platform::Services m_services;
    std::array<std::unique_ptr<QObject>, s_managerCount> m_managers;
    std::unique_ptr<QObject> m_scriptController;
    std::optional<PropertyDefArray> m_allTags;
    std::optional<PropertyDefArray> m_propertyDefs;
    std::shared_ptr<DavClient::WebDavClient> m_client;
    std::unique_ptr<StatusImageCache> m_imgCache;
    std::shared_ptr<ListenerState> m_listenerState;
    boost::signals2::connection m_objectChangeListenerID;
    bool m_isSecure = true;
    bool m_rememberPassword = false;
    int m_authType = 0;
    QString m_connectionName;
    bool m_isBusy = false;
    bool m_quicklookVisible = false;
    std::unique_ptr<QThreadPool> m_backgroundQueue;
    bool m_disconnected = false;
    bool m_closing = false;
    std::chrono::milliseconds m_waitSlice{100};
    int m_stoppedWaits = 0;
};

} // namespace VelLox::Gui
