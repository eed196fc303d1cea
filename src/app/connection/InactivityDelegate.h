#pragma once

namespace VelLox::App {

class InactivityController;

// Told when the user has done nothing in the application for the configured time. Main thread.
class InactivityDelegate
{
public:
    virtual ~InactivityDelegate() = default;
    virtual void onUserInactive(InactivityController& controller) = 0;
};

} // namespace VelLox::App
