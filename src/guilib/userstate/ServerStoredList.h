#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/userstate/UserDocumentStore.h"
#include "platform/Services.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace VelLox::DavClient {
class WebDavClient;
}

namespace VelLox::Gui {

class GuiDavClient;

// What the favourites and the recent items share: a list kept in a document of the user's settings
// folder, written whole 0.5 s after the last change. The requests go from the connection's job queue
// (they wait for its one request slot there, not on the main thread); results, alerts and notifications
// come back to the main thread. A save falling due after disconnect is dropped.
class ServerStoredList : public QObject
{
    Q_OBJECT

public:
    // The texts of a failed save and how the document is checked out.
    struct SaveRoad
    {
        const char* what; // "favourites", "recents"
        QString alertTitle;
        QString alertMessage;
        QString readAlertTitle;
        QString noun; // the list as the user knows it: "favourites", "recent documents"
        UserDocumentStore::Checkout checkout;
    };

    ServerStoredList(GuiDavClient& client, QString davUrl, SaveRoad road, QObject* parent = nullptr);
    ~ServerStoredList() override;

    GuiDavClient* davClient() const { return m_davClient; }
    const QString& davUrl() const { return m_davUrl; }
    // Restarts the 0.5 s timer; any thread (the timer lives on the main thread).
    void save();
    void cancelTimer();
    bool isSavePending() const;
    // Writes the list now from the job queue; until the stored list has been read, the write waits for
    // the load to end, so a list the user began during the load never replaces the stored one. Main thread.
    void reallySave();
    bool isLoaded() const { return m_loaded; }
    // Before the connection closes: writes what the lists hold unsaved (a pending save at once, one held by
    // a read under way once the read ends; a refused read is tried once more) and waits for the writes. The
    // user is told which lists kept changes that could not be written. Main thread; runs nested loops.
    static void flushBeforeClose(GuiDavClient& connection, const QList<ServerStoredList*>& lists);
    // The stored list's read as a self-contained call for the job queue: it touches the list only on the
    // main thread, and not at all once the list is gone. Make it while the list exists.
    virtual std::function<void()> loader() = 0;

protected:
    // The document to write, taken on the main thread.
    virtual std::string documentToSave() const = 0;
    // Runs `work` on the job queue's worker; an exception it raises is logged under `what`.
    void runJob(const char* what, std::function<void()> work);
    using Poster = std::function<void(std::function<void()>)>;
    // Runs `apply` on the main thread while this list exists.
    void onMainThread(std::function<void()> apply);
    // The same for jobs, which must not touch the list itself: it may be gone before they end.
    Poster mainPoster() const;
    void notify(const QString& name, const QVariantMap& userInfo);
    bool isConnected() const;
    // The stored list has been read (or the server has none) and merged: a held save goes now. Main thread.
    void loadEnded();
    // The stored list could not be read (refused, or no answer): nothing is written over it until a read
    // succeeds. The user is told once; the next save reads it again. Main thread.
    void loadFailed(const QString& error);

    // The paths the server definitely does not have: left out of a successful BPROPFIND reply (when the
    // server allows it), else answered 404 or 410 by HEAD. Anything that fails is no answer: the path is
    // kept. Worker.
    // Looks each id up from the job queue, then on the main thread, by its index in `ids`: `refound` with
    // the object at its current path, `gone` when the server knows the id no more; an id the server did not
    // answer is logged and left alone. `done` follows.
    void refindByIds(const QStringList& ids, std::function<void(qsizetype, const GuiDavObjectPtr&)> refound,
                     std::function<void(qsizetype)> gone, std::function<void()> done);
    static QSet<QString> missingPaths(const std::shared_ptr<DavClient::WebDavClient>& client,
                                      const QStringList& paths);

    Platform::Services m_services;
    std::shared_ptr<DavClient::WebDavClient> m_client;

private:
    void failedSave(const QString& error, bool folderMissing);
    void tell(const QString& title, const QString& message, const QString& objectName);
    // Nothing waits to be written but what a refused read holds back.
    bool isSettled() const;

    QPointer<GuiDavClient> m_davClient;
    QString m_davUrl;
    SaveRoad m_road;
    QTimer* m_flushTimer;
    bool m_loadFailed = false;
    bool m_toldLoadFailed = false;
    bool m_loaded = false;
    bool m_saveHeld = false;
    bool m_closing = false;
    bool m_toldSaveFailed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace VelLox::Gui
