/*
 * Keeps the list of objects with notification settings in step with the server and with local
 * changes. A listing rebuilds it from scratch, while addOrUpdate adds or removes a single entry
 * without a request. Object changes reported by the client drop invalid entries, refresh titles
 * and, if something differed, start a new listing. Notifications go through the main thread's
 * queue, so observers are not called from inside the method that made the change.
 */
#include "guilib/userstate/SubscriptionsManager.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/ListNotificationsTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/tasks/BackgroundTaskProcessor.h"
#include "guilib/userstate/FinderOrder.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace VelLox::Gui {

SubscriptionsManager::SubscriptionsManager(GuiDavClient& client, QObject* parent)
    : QObject(parent), m_davClient(&client), m_services(client.services())
{
    client.registerForObjectChange(this, [this](const Platform::Notification&) { onDavObjectChanged(); });
}

SubscriptionsManager::~SubscriptionsManager()
{
    // The client may be destroyed first; the QPointer is null then and there is nothing left to
    // unregister from.
    if (m_davClient)
        m_davClient->unregisterForObjectChange(this);
}

QString SubscriptionsManager::notificationName()
{
    return QStringLiteral("VelLoxSubscriptionsChanged");
}

SubscribedItemPtr SubscriptionsManager::itemForDavObject(const GuiDavObjectPtr& object) const
{
    // A null object matches nothing, and entries without an object are passed over.
    for (const auto& item : m_mutableItems)
        if (object && item->davObject() && item->davObject()->isDavObject(object.get()))
            return item;
    return nullptr;
}

void SubscriptionsManager::addOrUpdate(const GuiDavObjectPtr& object, std::uint16_t settings)
{
    const auto item = itemForDavObject(object);
    // Only a move between zero and non-zero counts: settings 3 for an unlisted object adds it, 0
    // for a listed one removes it. 3 for a listed object or 0 for an unlisted one returns without
    // sorting or notifying.
    if (item && settings == 0)
        m_mutableItems.removeAll(item);
    else if (!item && settings != 0)
        m_mutableItems.append(std::make_shared<SubscribedItem>(object));
    else
        return;
    sort();
    notifyListeners();
}

void SubscriptionsManager::sort()
{
    // Stable, so entries with equal titles keep their relative order from one sort to the next.
    std::stable_sort(m_mutableItems.begin(), m_mutableItems.end(),
                     [](const SubscribedItemPtr& a, const SubscribedItemPtr& b) {
                         return localizedStandardCompare(a->title(), b->title()) < 0;
                     });
}

void SubscriptionsManager::notifyListeners()
{
    // The manager may be gone by the time this runs, hence the QPointer instead of a bare `this`.
    m_services.mainThread->post([self = QPointer<SubscriptionsManager>(this)] {
        if (self)
            self->m_services.notificationCenter->post({notificationName(), self.data(), {}});
    });
}

void SubscriptionsManager::getFromServer()
{
    if (!m_davClient)
        return;
    const auto task = DavClient::ListNotificationsTask::create(m_davClient->client());
    BackgroundTaskProcessor::runWithTask(
        *m_davClient, task,
        [self = QPointer<SubscriptionsManager>(this), task](const auto&) {
            if (!self || !self->m_davClient)
                return;
            // Cleared only once the results are here. The failure callback is empty, so a failed
            // listing keeps the old entries and notifies nobody.
            self->m_mutableItems.clear();
            for (const auto& result : task->getResults()) {
                // Zero means no notifications, the same rule as in addOrUpdate.
                if (result.m_notification == 0)
                    continue;
                if (const auto object =
                        self->m_davClient->davObjectFromUrl(QString::fromStdString(result.m_url.getPath())))
                    self->m_mutableItems.append(std::make_shared<SubscribedItem>(object));
            }
            self->sort();
            self->notifyListeners();
            // Reached only after a successful listing, which shows that the server answers this
            // verb.
            self->m_davClient->client()->addAllowedVerb("LISTNOTIFICATIONS");
        },
        {});
}

void SubscriptionsManager::onDavObjectChanged()
{
    if (!m_davClient || !m_davClient->isConnected()) {
        NorvikLog(9, "{} called while disconnected", "-[SubscriptionsManager onDavObjectChanged:]");
        return;
    }
    bool changed = false;
    // Invalid objects go first, so the loop below asks only the remaining ones for their names.
    changed = m_mutableItems.removeIf([this](const SubscribedItemPtr& item) {
        return !m_davClient->isValidDavObject(item->davObject());
    }) > 0;
    for (const auto& item : std::as_const(m_mutableItems)) {
        const QString name = item->davObject()->displayName();
        // The title is a copy taken at listing time, so a renamed object shows up as a difference
        // here.
        if (item->title() != name) {
            item->setTitle(name);
            changed = true;
        }
    }
    // Object changes that touch no entry end here without costing a request. Otherwise observers
    // see the local result at once, and the listing then rebuilds and sorts the list and notifies
    // again.
    if (changed) {
        notifyListeners();
        getFromServer();
    }
}

} // namespace VelLox::Gui
