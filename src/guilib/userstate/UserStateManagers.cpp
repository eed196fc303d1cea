/*
 * Gives the connection one function that builds a user-state manager of a given kind and one that
 * starts that manager's first read; install() registers both in the factory GuiDavClient holds.
 * The two functions switch over the same Manager values. queueInitialWork casts the QObject it is
 * handed back to the concrete class without a check, so a kind must stand for the same class in
 * both switches.
 */
#include "guilib/userstate/UserStateManagers.h"

#include "common/FunctionTask.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "guilib/userstate/FavouritesManager.h"
#include "guilib/userstate/RecentsManager.h"
#include "guilib/userstate/SharesManager.h"
#include "guilib/userstate/SubscriptionsManager.h"
#include "guilib/userstate/TabPersistence.h"
#include "guilib/userstate/UserDocumentStore.h"
#include "platform/MainThread.h"

#include <QtCore/QPointer>

namespace VelLox::Gui {

namespace {

using Manager = GuiDavClient::Manager;

std::unique_ptr<QObject> make(GuiDavClient& client, Manager which)
{
    switch (which) {
    case Manager::Recents:
        return std::make_unique<RecentsManager>(client);
    case Manager::Favourites:
        return std::make_unique<FavouritesManager>(
            client,
            UserDocumentStore::documentPath(client.client()->getUser(), QStringLiteral("favourites.xml")));
    case Manager::Subscriptions:
        return std::make_unique<SubscriptionsManager>(client);
    case Manager::Shares:
        return std::make_unique<SharesManager>(client);
    case Manager::LocalFileMonitor:
        return std::make_unique<LocalFileMonitor>(client);
    case Manager::TabPersistence:
        return std::make_unique<TabPersistence>(client);
    }
    // Reached only when the value matches none of the cases; the caller then gets a null pointer.
    return nullptr;
}

// On the job queue's worker, inside the connect task: the manager exists until the queue is stopped.
void queueInitialWork(GuiDavClient& client, Manager which, QObject& manager)
{
    const auto queue = [&client](std::function<void()> work) {
        client.startTask(std::make_shared<FunctionTask>(std::move(work)));
    };
    // The QPointer is tested on the main thread when the posted call runs, so a manager destroyed
    // in the meantime is skipped. The inner lambda holds the pointer and the start function but
    // not the client, which is used only while posting.
    const auto onMain = [&client, target = QPointer<QObject>(&manager)](auto start) {
        client.services().mainThread->post([target, start] {
            if (target)
                start(*target);
        });
    };
    switch (which) {
    case Manager::Recents:
        queue(static_cast<RecentsManager&>(manager).loader());
        break;
    case Manager::Favourites:
        queue(static_cast<FavouritesManager&>(manager).loader());
        break;
    case Manager::TabPersistence:
        // Read here, inside the connect task: the window restores the tabs as soon as the login ends, so
        // a read queued behind it would come too late and only the contents tab would open.
        static_cast<TabPersistence&>(manager).loadBeforeConnected();
        break;
    case Manager::Subscriptions:
        onMain([](QObject& made) { static_cast<SubscriptionsManager&>(made).getFromServer(); });
        break;
    case Manager::Shares:
        onMain([](QObject& made) { static_cast<SharesManager&>(made).startRetrieve(); });
        break;
    case Manager::LocalFileMonitor:
        onMain([](QObject& made) { static_cast<LocalFileMonitor&>(made).start(); });
        break;
    }
}

} // namespace

void UserStateManagers::install()
{
    // Changing two members of the current factory keeps whatever else it holds; registering a
    // newly built one would drop the other hooks.
    auto factory = GuiDavClient::managerFactory();
    factory.make = make;
    factory.queueInitialWork = queueInitialWork;
    GuiDavClient::setManagerFactory(std::move(factory));
}

} // namespace VelLox::Gui
