#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/userstate/SubscriptionsManager.h"

#include <memory>

namespace VelLox::Gui::Test {

// Managers for a connection that makes only the one of `kind`: the other managers would read and scan what
// a test of that one does not need.
template <typename Made> GuiDavClient::ManagerFactory managerOnly(GuiDavClient::Manager kind)
{
    GuiDavClient::ManagerFactory factory;
    factory.make = [kind](GuiDavClient& client, GuiDavClient::Manager which) -> std::unique_ptr<QObject> {
        if (which != kind)
            return nullptr;
        return std::make_unique<Made>(client);
    };
    return factory;
}

inline GuiDavClient::ManagerFactory subscriptionsOnly()
{
    return managerOnly<SubscriptionsManager>(GuiDavClient::Manager::Subscriptions);
}

} // namespace VelLox::Gui::Test
