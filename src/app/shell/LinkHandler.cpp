/*
 * Takes links and documents handed to the client and leads the main window to what a link names.
 * Checked links go into one queue meant for a single server; the call that fills an empty queue
 * also picks that server and asks before the current connection is given up. The queue is worked
 * off one link at a time, by path or by a background lookup of an id. Links stay queued while a
 * login or another action is under way, so processGURLrequests has to be called again afterwards.
 * Documents are only listed in an alert.
 */
#include "app/shell/LinkHandler.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/shell/LinkWindow.h"
#include "davclient/client/DavClientException.h"
#include "davclient/tasks/IDtoURLTask.h"
#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"
#include "platform/Alerts.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

bool sameName(const QString& first, const QString& second)
{
    return first.compare(second, Qt::CaseInsensitive) == 0;
}

} // namespace

LinkHandler::LinkHandler(const Platform::Services& services, LinkWindow& window, QObject* parent)
    : QObject(parent), m_services(services), m_window(window)
{
}

std::optional<QString> LinkHandler::decodeServerFromGURL(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

// All links go in as one event, so they are measured against the same target server and share one
// message.
void LinkHandler::openLinks(const QStringList& links)
{
    QList<EventItem> items;
    for (const QString& link : links)
        items.append({QStringLiteral("TEXT"), link, {}});
    handleGetURLEvent(items);
}

// The paths become "bmrk" entries nested in a single "list" item, the shape
// handleOpenDocumentsEvent looks for.
void LinkHandler::openDocuments(const QStringList& paths)
{
    EventItem list{QStringLiteral("list"), {}, {}};
    for (const QString& path : paths)
        list.items.append({QStringLiteral("bmrk"), path, {}});
    handleOpenDocumentsEvent({list});
}

// Works in two stages: first the items are checked and queued, then, if the queue was empty
// before, the server is settled. Processing starts only when no message is due.
void LinkHandler::handleGetURLEvent(const QList<EventItem>& items)
{
    // Zero means that this call starts the queue and has to settle the server. Further down the
    // same number shows whether anything was added.
    const qsizetype queuedAtEntry = m_pendingGetURLs.size();
    // Queued links share one server, so the first of them sets the target. With an empty queue it
    // is the server being logged in to; if there is none either, the first valid link decides.
    QString target = m_pendingGetURLs.isEmpty()
                         ? m_window.connectingTo()
                         : decodeServerFromGURL(m_pendingGetURLs.first()).value_or(QString());
    QString message;
    QStringList description;
    bool duplicate = false;
    for (int index = 0; index < items.size(); ++index) {
        const EventItem& item = items.at(index);
        NorvikLog(5, "handling GURL event[{}]: ({})= {}", index + 1, item.type, item.value);
        // Both values go in with one arg call, so a "%20" inside a link is not taken for a place
        // marker by a second replacement.
        description << QStringLiteral("%1:%2").arg(item.type, item.value);
        if (!sameName(item.type, QStringLiteral("TEXT")))
            continue;
        const auto server = decodeServerFromGURL(item.value);
        if (!server) {
            message = QStringLiteral("Request '%1' in invalid format...\n\nExpected format is \n   "
                                     "x-vellox://servername/address")
                          .arg(item.value);
            // A malformed link ends the reading: items after it are not looked at, while those
            // queued before it stay queued.
            break;
        }
        if (target.isEmpty())
            target = *server;
        // With target "alpha", a link to "beta" is turned away with a message, yet the links after
        // it are still checked.
        if (!namesSameServer(*server, target)) {
            message = QStringLiteral("Some requests have been rejected as for a different server");
            continue;
        }
        bool queued = false;
        for (const QString& pending : m_pendingGetURLs) {
            if (sameName(pending, item.value)) {
                NorvikLog(7, "duplicate request... ignored");
                queued = duplicate = true;
            }
        }
        // A duplicate adds nothing but sets its flag, so that asking again for a waiting link
        // still sets off processing below.
        if (!queued)
            m_pendingGetURLs.append(item.value);
    }

    // Only the call that found the queue empty chooses a server; links joining a filled queue rely
    // on the choice made for the first one.
    if (queuedAtEntry == 0 && !m_pendingGetURLs.isEmpty()) {
        GuiDavClient* selected = m_window.selectedServer();
        const bool selectedIsTarget = selected && (sameName(target, selected->connectionName()) ||
                                                   sameName(target, selected->serverName()));
        // The server whose login is under way is the right one already: its links open after the login.
        const QString connecting = m_window.connectingTo();
        const bool connectingToTarget = !connecting.isEmpty() && namesSameServer(target, connecting);
        if (!selectedIsTarget && !connectingToTarget) {
            const QString found = m_window.savedServerNamed(target);
            if (found.isEmpty()) {
                // Emptying the queue whenever the server cannot be used lets the next link start
                // afresh with its own target. A leftover link would keep setting the target and
                // skip the choice of server.
                m_pendingGetURLs.clear();
                showMessage(QStringLiteral("Server: '%1' not found... please add a new server").arg(target));
                return;
            }
            // The question is put only when there is a connection to lose; with no server selected
            // the saved one is taken straight away.
            if (selected) {
                if (m_window.currentAction() != 0) {
                    m_pendingGetURLs.clear();
                    showMessage(QStringLiteral("VelLox client is busy with a different connection..."));
                    return;
                }
                Platform::AlertRequest change;
                change.style = Platform::AlertStyle::Warning;
                change.title = QStringLiteral("Launch Request will change Server");
                change.message = QStringLiteral("Press 'OK' to close your current connection and attempt to "
                                                "connect to a new server\n\nor press Cancel to reject the "
                                                "launch request");
                change.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
                change.objectName = QStringLiteral("LinkChangesServer");
                // Button 0 is OK, the first in the list. Without an alert service nobody can
                // agree, which counts as Cancel.
                if (!m_services.alerts || m_services.alerts->run(change).button != 0) {
                    m_pendingGetURLs.clear();
                    return;
                }
            }
            // If the login is still running after this, processGURLrequests below returns at once
            // and leaves the links queued.
            m_window.selectServer(found);
        }
        if (!message.isEmpty())
            showMessage(message);
        else
            processGURLrequests();
        return;
    }

    // Reached when links were waiting already or when nothing could be queued. With 2 waiting, a
    // new link makes 3 and processing is tried; a duplicate leaves 2 but has its flag; an event
    // holding only other item types ends in the last message.
    if (!message.isEmpty())
        showMessage(message);
    else if (m_pendingGetURLs.size() != queuedAtEntry || duplicate)
        processGURLrequests();
    else
        showMessage(
            QStringLiteral("Unable to handle request: %1items").arg(description.join(QLatin1Char('\n'))));
}

// Compares the names directly first, then through the saved servers: host "files" and connection
// "Office" match if both lookups give the same saved name.
bool LinkHandler::namesSameServer(const QString& first, const QString& second) const
{
    if (sameName(first, second))
        return true;
    // A link names the server's host; the login sheet names its connection: both lead to one saved server.
    const QString saved = m_window.savedServerNamed(first);
    // The empty check matters: two unknown names would both give an empty result and otherwise
    // count as equal.
    return !saved.isEmpty() && sameName(saved, m_window.savedServerNamed(second));
}

void LinkHandler::showMessage(const QString& message)
{
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = QStringLiteral("x-vellox link");
    request.message = message;
    request.buttons = {tr("OK")};
    request.objectName = QStringLiteral("LinkMessage");
    m_services.alerts->run(request);
}

// Opens queued links in order until the queue is empty or something has to be waited for. It
// returns early without an error, and whatever is still queued is taken up by a later call.
void LinkHandler::processGURLrequests()
{
    // Waiting for the job queue serves events, which may bring further links: the loop running already
    // takes them.
    if (m_processing || m_window.currentAction() != 0)
        return;
    m_processing = true;
    // Resets the flag on every way out, including the early returns in the loop; if it stayed set,
    // no later call would open a link.
    const auto done = qScopeGuard([this] { m_processing = false; });
    while (!m_pendingGetURLs.isEmpty()) {
        // Read afresh for each link, since events served during a wait may have changed the
        // selected server.
        GuiDavClient* client = m_window.selectedServer();
        // Links wait for the login: opened before it they could only fail.
        if (!client || !client->isConnected() || !m_window.connectingTo().isEmpty())
            return;
        // The link is still in the queue here, so giving up the wait does not lose it.
        if (!client->nonBlockingWaitAllWithWarnAfter(JobQueueWaitSeconds)) {
            NorvikLog(7, "processGURLrequests: the user stopped waiting for the busy connection");
            client->tellStoppedWaiting(QStringLiteral("x-vellox link"),
                                       QStringLiteral("the link was not opened. Refresh opens it."));
            return;
        }
        // Taken out before it is opened, so a link that fails is not tried again by the next call.
        const QString link = m_pendingGetURLs.takeFirst();
        try {
            const QUrl url(link);
            const QUrlQuery query(url);
            if (query.hasQueryItem(QStringLiteral("id"))) {
                openIdentifier(*client, query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
            } else {
                // The client is asked with the encoded path, "/a%20b", while the message shows the
                // readable "/a b".
                const QString path = url.path(QUrl::FullyEncoded);
                if (client->davUrlMissing(path)) {
                    ErrorAlert::okMessageWithTitle(
                        m_services, QStringLiteral("x-vellox link"),
                        QStringLiteral("Unable to find: %1").arg(url.path(QUrl::FullyDecoded)));
                    // A missing target ends this run, but the links behind it stay queued, unlike
                    // after an exception, which empties the queue.
                    return;
                }
                // The server has something there that this client cannot show.
                const GuiDavObjectPtr object = client->davObjectFromUrl(path);
                // Handled by the catch below: the path goes to the log and the user sees the
                // general error text.
                if (!object)
                    throw std::runtime_error("no object for " + path.toStdString());
                showObject(*client, object);
            }
        } catch (const std::exception& error) {
            NorvikLog(9, "processGURLrequests: {}", error.what());
            m_pendingGetURLs.clear();
            ErrorAlert::okMessageWithTitle(m_services, QStringLiteral("x-vellox link error"),
                                           QStringLiteral("Unexpected error in processGURLrequests"));
            return;
        }
        // Opening the link may have started an action of the window; the remaining links then wait
        // for a later call.
        if (m_window.currentAction() != 0)
            return;
    }
}

// Starts the lookup in the background and returns before the answer is there. The link has left
// the queue by then, so the two callbacks report the outcome themselves: the first shows the
// object, the second tells of a failed lookup.
void LinkHandler::openIdentifier(GuiDavClient& client, const QString& id)
{
    if (!m_services.mainThread)
        return;
    auto task = std::make_shared<DavClient::IDtoURLTask>(client.client(), id.toStdString());
    // The handler or the connection may be destroyed while the task runs. These pointers turn null
    // in that case, where plain ones would dangle.
    const QPointer<LinkHandler> self(this);
    const QPointer<GuiDavClient> connection(&client);
    // The first callback also captures the task itself, because the resolved address is read from
    // it.
    BackgroundTaskProcessor::runWithTask(
        client, task,
        [self, connection, task, id](const std::shared_ptr<DavClient::MonitoredTask>&) {
            if (!self || !connection)
                return;
            // The server knew the id, but the address may still lead to no object; that gives null
            // here and the same "Unable to find" text as a failed lookup.
            const auto object =
                connection->davObjectFromUrlIfExists(QString::fromStdString(task->getUrl().getUrlPath()));
            if (!object) {
                ErrorAlert::runErrorAlertWithTitle(self->m_services, QStringLiteral("x-vellox link"),
                                                   QStringLiteral("Unable to find: %1").arg(id), {});
                return;
            }
            self->showObject(*connection, object);
        },
        [self, id](const std::shared_ptr<DavClient::MonitoredTask>&,
                   const DavClient::DavClientException& error) {
            if (self)
                ErrorAlert::runErrorAlertWithTitle(self->m_services, QStringLiteral("x-vellox link"),
                                                   QStringLiteral("Unable to find: %1").arg(id),
                                                   QString::fromStdString(error.what()));
        });
}

// Shared end of both ways to open a link. The folder's children are brought up to date before the
// tab shows it, and the document is passed along with the action the preferences set for links.
void LinkHandler::showObject(GuiDavClient& client, const GuiDavObjectPtr& object)
{
    const GuiDavFolderPtr folder = object->asCollection();
    // False is treated as the user having stopped the wait. The folder may be null, so the message
    // falls back to the object's own name.
    if (!client.ensureChildUpdate(folder)) {
        client.tellStoppedWaiting(QStringLiteral("x-vellox link"),
                                  QStringLiteral("the folder \"%1\" was not read, so the link was not opened.")
                                      .arg(folder ? folder->baseName() : object->baseName()));
        return;
    }
    // With no tab selected the link ends here without a message.
    if (SidebarNavigationViewController* tab = m_window.selectedTab())
        tab->showFolder(folder, object->asDocument(), int(PreferenceController::actionOnOpenLink()));
}

// Sorts the entries into bookmarks and a description of everything received, then shows one report
// built from them.
void LinkHandler::handleOpenDocumentsEvent(const QList<EventItem>& items)
{
    QStringList description;
    QStringList bookmarks;
    for (int index = 0; index < items.size(); ++index) {
        const EventItem& item = items.at(index);
        // Entries count only inside a "list"; an item of another type is described and logged,
        // even if it is a "bmrk" itself.
        if (!sameName(item.type, QStringLiteral("list"))) {
            description << QStringLiteral("%1:%2").arg(item.type, item.value);
            NorvikLog(5, "handle odoc event[{}]: ({})= {}", index + 1, item.type, item.value);
            continue;
        }
        for (int sub = 0; sub < item.items.size(); ++sub) {
            const EventItem& entry = item.items.at(sub);
            description << QStringLiteral("%1:%2").arg(entry.type, entry.value);
            NorvikLog(5, "handle odoc event[{},{}]:  ({})= {}", index + 1, sub + 1, entry.type, entry.value);
            if (sameName(entry.type, QStringLiteral("bmrk")))
                bookmarks << entry.value;
        }
    }
    Platform::AlertRequest report;
    report.title = QStringLiteral("Proof of Concept::Launch Services for odoc");
    report.buttons = {tr("OK")};
    report.objectName = QStringLiteral("OpenDocumentsReport");
    report.style = Platform::AlertStyle::Warning;
    // The order of the cases matters: no items at all, then one bookmark, then several, and last
    // items without a bookmark. A list with "bmrk" entries "a" and "b" reports 2 items and "a,b";
    // one with only a "TEXT" entry "c" shows "TEXT:c" as a warning.
    if (items.isEmpty()) {
        report.message = QStringLiteral("NO ITEMS PASSED TO VelLoxClient");
    } else if (bookmarks.size() == 1) {
        report.style = Platform::AlertStyle::Informational;
        report.message = QStringLiteral("VelLoxClient 'open document' event called for 1 item: \n%1")
                             .arg(bookmarks.first());
    } else if (bookmarks.size() > 1) {
        report.style = Platform::AlertStyle::Informational;
        // The number is filled in first and the paths last, so a percent sign in a path is not
        // replaced in turn.
        report.message = QStringLiteral("VelLoxClient 'open document' event called for %1 items: \n%2")
                             .arg(bookmarks.size())
                             .arg(bookmarks.join(QLatin1Char(',')));
    } else {
        report.message =
            QStringLiteral("Expecting a bmrk item instead got:\n%1").arg(description.join(QLatin1Char('\n')));
    }
    if (m_services.alerts)
        m_services.alerts->run(report);
}

} // namespace VelLox::App
