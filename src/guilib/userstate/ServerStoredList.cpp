/*
 * Writes and reads a server-kept list for its subclasses. A change calls save, which restarts a
 * timer; when it fires, reallySave takes the document on the main thread and hands it to a job
 * that writes it. Nothing is written until loadEnded has marked the stored list as read: a save
 * that falls due earlier sets m_saveHeld and goes out afterwards. Jobs reach back only through
 * mainPoster, whose calls are dropped once the list is destroyed. flushBeforeClose drives the same
 * steps without waiting for the timer when the connection is closing.
 */
#include "guilib/userstate/ServerStoredList.h"

#include "common/FunctionTask.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "netlib/URL.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

namespace VelLox::Gui {

namespace {

constexpr int s_saveDelayMs = 500;

QString decodedPath(const std::string& path)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(path));
}

} // namespace

ServerStoredList::ServerStoredList(GuiDavClient& client, QString davUrl, SaveRoad road, QObject* parent)
    : QObject(parent), m_services(client.services()), m_client(client.client()), m_davClient(&client),
      m_davUrl(std::move(davUrl)), m_road(std::move(road)), m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(s_saveDelayMs);
    connect(m_flushTimer, &QTimer::timeout, this, &ServerStoredList::reallySave);
}

// Posted calls share m_alive and test it on the main thread. The flag is a plain bool, so the list
// must be destroyed on that thread too.
ServerStoredList::~ServerStoredList()
{
    *m_alive = false;
}

void ServerStoredList::save()
{
    // Starting a running timer restarts it: changes at 0, 200 and 400 ms lead to one write at 900
    // ms.
    onMainThread([this] { m_flushTimer->start(); });
}

void ServerStoredList::cancelTimer()
{
    m_flushTimer->stop();
}

bool ServerStoredList::isSavePending() const
{
    return m_flushTimer->isActive();
}

void ServerStoredList::reallySave()
{
    if (!isConnected()) {
        NorvikLog(7, "Could not save {}: not connected", m_road.what);
        return;
    }
    if (!m_loaded) {
        NorvikLog(7, "Saving {} waits until the stored list has been read", m_road.what);
        // The failure flag is cleared as the new read starts, so further saves during that read
        // are only held and start no second one.
        m_saveHeld = true;
        // A read that failed is tried again: until one succeeds, no change of the user's is saved.
        if (std::exchange(m_loadFailed, false))
            runJob(m_road.what, loader());
        return;
    }
    // Taken here, so the job writes a fixed text and later changes to the list cannot reach it
    // while it runs.
    const std::string document = documentToSave();
    runJob(m_road.what,
           [this, post = mainPoster(), client = m_client, path = m_davUrl, document, road = m_road] {
               try {
                   UserDocumentStore::save(client, path, document, road.checkout, road.what);
               } catch (const UserDocumentStore::FolderMissing& e) {
                   post([this, error = QString::fromUtf8(e.what())] { failedSave(error, true); });
               } catch (const std::exception& e) {
                   post([this, error = QString::fromUtf8(e.what())] { failedSave(error, false); });
               }
           });
}

void ServerStoredList::loadEnded()
{
    // Set before the held save goes, or reallySave would hold it again.
    m_loaded = true;
    if (!std::exchange(m_saveHeld, false))
        return;
    // While the connection closes there is no time for the timer.
    if (m_closing)
        reallySave();
    else
        save();
}

bool ServerStoredList::isSettled() const
{
    // A save held by a read under way is unsettled, as the end of the read will write it; after a
    // failed read nothing more comes by itself. A write already handed to a job does not show
    // here.
    return !isSavePending() && (!m_saveHeld || m_loadFailed);
}

void ServerStoredList::flushBeforeClose(GuiDavClient& connection, const QList<ServerStoredList*>& lists)
{
    for (ServerStoredList* list : lists) {
        list->m_closing = true;
        // reallySave starts a new read for a list whose last one failed. A list held by a read
        // still running is left alone: m_closing makes loadEnded write it directly.
        if (list->isSavePending() || (list->m_saveHeld && list->m_loadFailed)) {
            list->cancelTimer();
            list->reallySave();
        }
    }
    const auto settled = [&lists] {
        return std::all_of(lists.cbegin(), lists.cend(),
                           [](const ServerStoredList* list) { return list->isSettled(); });
    };
    // A read that ends hands its list back to this thread, which then writes it: a few rounds at most.
    for (int round = 0; round < 4 && connection.isConnected(); ++round) {
        if (!connection.nonBlockingWaitAllWithWarnAfter(0))
            break;
        // Runs the calls the jobs have posted. One may start another job: the first round can end
        // a read, whose loadEnded queues the write, and the second waits for that write.
        QCoreApplication::processEvents();
        // A settled list may still have its write running, so the connection must be empty too.
        if (settled() && connection.isEmpty())
            break;
    }
    QStringList unsaved;
    for (const ServerStoredList* list : lists)
        if (list->m_saveHeld || list->isSavePending())
            unsaved << list->m_road.noun;
    if (unsaved.isEmpty() || lists.isEmpty())
        return;
    NorvikLog(5, "Changes not saved at logout: {}", unsaved.join(QStringLiteral(", ")));
    // One alert covers all lists, put up through the first. With both unsaved, the untranslated
    // text names "the favourites and the recent documents".
    lists.front()->tell(tr("Changes Not Saved"),
                        tr("Your changes to the %1 were not saved: the stored list could not be read from "
                           "the server, and it is not written over.")
                            .arg(unsaved.join(tr(" and the "))),
                        QStringLiteral("unsavedAtCloseAlert"));
}

void ServerStoredList::loadFailed(const QString& error)
{
    NorvikLog(9, "The stored {} could not be read, changes are kept here until it is: {}", m_road.what,
              error);
    // m_loaded stays false, so saves go on being held; the next reallySave sees this flag and
    // reads again.
    m_loadFailed = true;
    // While the connection closes, what stays unsaved is told once for all lists.
    if (m_closing || std::exchange(m_toldLoadFailed, true))
        return;
    tell(m_road.readAlertTitle,
         tr("The stored list could not be read from the server, so it is not written over. "
            "Changes are kept here and saved once it has been read; it is read again with "
            "the next change."),
         QStringLiteral("loadFailedAlert"));
}

void ServerStoredList::failedSave(const QString& error, bool folderMissing)
{
    NorvikLog(9, "Could not save {}: {}", m_road.what, error);
    if (folderMissing) {
        // This failure has its own text and is told each time; it does not use up the single alert
        // of the other failures below.
        tell(m_road.alertTitle, m_road.alertMessage, QStringLiteral("saveFailedAlert"));
        return;
    }
    // Any other failure would come back with every change: the user hears of it once per connection.
    if (std::exchange(m_toldSaveFailed, true))
        return;
    tell(m_road.alertTitle,
         tr("The %1 could not be saved on the server: %2\n\nLater changes are saved again; this is not "
            "shown again until the next login.")
             .arg(m_road.noun, error),
         QStringLiteral("saveFailedAlert"));
}

void ServerStoredList::tell(const QString& title, const QString& message, const QString& objectName)
{
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = title;
    request.message = message;
    request.buttons = {tr("OK")};
    request.objectName = objectName;
    m_services.alerts->run(request);
}

void ServerStoredList::runJob(const char* what, std::function<void()> work)
{
    if (!m_davClient)
        return;
    // `what` is kept as a bare pointer, so the text must outlive the job; a string literal does.
    m_davClient->startTask(std::make_shared<FunctionTask>([what, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            NorvikLog(9, "Error in the {} list: {}", what, e.what());
        }
    }));
}

void ServerStoredList::onMainThread(std::function<void()> apply)
{
    if (m_services.mainThread->isMainThread())
        apply();
    else
        mainPoster()(std::move(apply));
}

ServerStoredList::Poster ServerStoredList::mainPoster() const
{
    // Captures no `this`: the flag is shared and outlives the list, and it is tested when the call
    // runs, not when it is posted. Even from the main thread the call is queued.
    return [mainThread = m_services.mainThread, alive = m_alive](std::function<void()> apply) {
        mainThread->post([alive, apply = std::move(apply)] {
            if (*alive)
                apply();
        });
    };
}

void ServerStoredList::notify(const QString& name, const QVariantMap& userInfo)
{
    onMainThread([this, name, userInfo] { m_services.notificationCenter->post({name, this, userInfo}); });
}

bool ServerStoredList::isConnected() const
{
    return m_davClient && m_davClient->isConnected();
}

void ServerStoredList::refindByIds(const QStringList& ids,
                                   std::function<void(qsizetype, const GuiDavObjectPtr&)> refound,
                                   std::function<void(qsizetype)> gone, std::function<void()> done)
{
    runJob(m_road.what, [this, post = mainPoster(), client = m_client, ids, refound = std::move(refound),
                         gone = std::move(gone), done = std::move(done), what = m_road.what] {
        // Each id gets an entry, also one the server did not answer, so positions match `ids` and
        // the callbacks can use the index.
        QList<std::pair<UserDocumentStore::IdAnswer, QString>> answers;
        for (const QString& id : ids) {
            QString path;
            QString error;
            const auto answer = UserDocumentStore::resolveId(client, id, path, error);
            if (answer == UserDocumentStore::IdAnswer::NoAnswer)
                NorvikLog(7, "Kept in the {} list, its id could not be looked up: {}: {}", what, id, error);
            answers.append({answer, path});
        }
        post([this, refound, gone, done, answers] {
            for (qsizetype index = 0; index < answers.size(); ++index) {
                const auto& [answer, path] = answers.at(index);
                if (answer == UserDocumentStore::IdAnswer::NoAnswer)
                    continue;
                const auto object = answer == UserDocumentStore::IdAnswer::Found && m_davClient
                                        ? m_davClient->davObjectFromUrl(path)
                                        : nullptr;
                if (object)
                    refound(index, object);
                else
                    gone(index);
            }
            // Runs once, even when no id was answered, so callers can put their single notify and
            // save here.
            done();
        });
    });
}

QSet<QString> ServerStoredList::missingPaths(const std::shared_ptr<DavClient::WebDavClient>& client,
                                             const QStringList& paths)
{
    QSet<QString> missing;
    if (paths.isEmpty())
        return missing;
    if (client->isVerbAllowed("BPROPFIND")) {
        try {
            DavClient::ClientBPROPFIND request(client->getConnection());
            for (const QString& path : paths) {
                Net::URL url = client->getURL();
                url.setPath(path.toStdString());
                request.addTarget(url);
            }
            request.addWantedProperty(WebDAV::PropertyNames::DisplayName);
            request.send();
            QSet<QString> answered;
            for (const auto& item : request.getResults())
                answered.insert(decodedPath(item.url.getPath()));
            // Compared decoded, but stored as given: callers look up their own spelling in the
            // result.
            for (const QString& path : paths)
                if (!answered.contains(decodedPath(path.toStdString())))
                    missing.insert(path);
        } catch (const std::exception& e) {
            NorvikLog(7, "Could not check the list's objects: {}", e.what());
        }
        // After a failed batch the set is still empty and all paths are kept; they are not tried
        // singly.
        return missing;
    }
    for (const QString& path : paths) {
        // The try stands inside the loop so that one failed request does not end the check of the
        // remaining paths.
        try {
            if (client->davUrlPresence(UrlName(path.toStdString())) ==
                DavClient::WebDavClient::UrlPresence::Missing)
                missing.insert(path);
        } catch (const std::exception& e) {
            NorvikLog(7, "Could not check {}: {}", path, e.what());
        }
    }
    return missing;
}

} // namespace VelLox::Gui
