#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/userstate/SubscriptionsManager.h"

#include <memory>

namespace VelLox::Gui::Test {

// Managers for a connection that makes only the subscription list: the other managers would read and scan
// what tests of subscriptions do not need.
inline GuiDavClient::ManagerFactory subscriptionsOnly()
{
    GuiDavClient::ManagerFactory factory;
    factory.make = [](GuiDavClient& client, GuiDavClient::Manager which) -> std::unique_ptr<QObject> {
        if (which != GuiDavClient::Manager::Subscriptions)
            return nullptr;
        return std::make_unique<SubscriptionsManager>(client);
    };
    return factory;
}

} // namespace VelLox::Gui::Test
