/*
 * Holds the list of share links in memory and posts a notification after each change to it. A
 * share sheet notification carrying 1 leads to a fetch, whose success callback replaces the whole
 * list. Edits by position change this local copy only and send no request. Each path that changes
 * the list sorts before it notifies, so observers read it in title order.
 */
#include "guilib/userstate/SharesManager.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/ShareTasks.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"
#include "platform/NotificationCenter.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace VelLox::Gui {

SharesManager::SharesManager(GuiDavClient& client, QObject* parent)
    : QObject(parent), m_davClient(&client), m_services(client.services())
{
    m_services.notificationCenter->addObserver(this, shareSheetNotificationName(), nullptr,
                                               [this](const Platform::Notification& n) { onShareAdded(n); });
}

SharesManager::~SharesManager()
{
    m_services.notificationCenter->removeObserver(this);
}

QString SharesManager::notificationName()
{
    return QStringLiteral("VelLoxSharesUpdated");
}

QString SharesManager::shareSheetNotificationName()
{
    return QStringLiteral("velloxSharesChanged");
}

void SharesManager::deleteShare(std::int64_t position)
{
    m_shareList.erase(m_shareList.begin() + static_cast<std::ptrdiff_t>(position));
    sortShares();
    notify();
}

void SharesManager::updateShare(std::int64_t position, const WebDAV::VelloxShare* share)
{
    m_shareList.at(static_cast<std::size_t>(position)) = *share;
    // A changed title can move the row, so the position passed in may name another share from here
    // on.
    sortShares();
    notify();
}

void SharesManager::onShareAdded(const Platform::Notification& notification)
{
    // A missing or non-numeric value converts to 0 and is ignored like other numbers.
    if (notification.userInfo.value(QStringLiteral("object")).toInt() == 1)
        startRetrieve();
}

void SharesManager::startRetrieve()
{
    if (!m_davClient)
        return;
    const auto task = DavClient::ListSharesTask::create(m_davClient->client());
    // Turns null when the manager is destroyed; both callbacks test it because the task can
    // outlast the manager.
    const QPointer<SharesManager> self(this);
    BackgroundTaskProcessor::runWithTask(
        *m_davClient, task,
        [self, task](const auto&) {
            if (!self)
                return;
            self->m_shareList.assign(task->getShares().begin(), task->getShares().end());
            self->sortShares();
            self->notify();
        },
        [self](const auto&, const auto&) {
            // A failed fetch leaves the previous list in place; the post only tells observers that
            // the fetch has ended.
            if (self)
                self->notify();
        });
}

void SharesManager::sortShares()
{
    // Titles that differ only in case compare as equal, and std::sort may leave those in either
    // order.
    std::sort(m_shareList.begin(), m_shareList.end(),
              [](const WebDAV::VelloxShare& a, const WebDAV::VelloxShare& b) {
                  return boost::algorithm::ilexicographical_compare(a.title, b.title);
              });
}

void SharesManager::notify()
{
    m_services.notificationCenter->post({notificationName(), this, {}});
}

} // namespace VelLox::Gui
