#pragma once

namespace VelLox::Gui {

// Puts the user-state managers into the connection's manager hooks: recent items, favourites,
// subscriptions, shares, the local file monitor and the tab store are made on the main thread without a
// request; their first reads then go to the job queue (lists and tabs), to a background thread
// (subscriptions and shares) or start on the main thread (the monitor's search and scan). The script
// controller hook is kept as it is.
class UserStateManagers
{
public:
    static void install();
};

} // namespace VelLox::Gui
