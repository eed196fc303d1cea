#pragma once

#include <functional>

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// Runs `work` on a thread of its own while the main thread serves events, and returns when it is done; an
// exception of `work` is rethrown here, on the caller's thread, never inside the event loop. `userInput`
// false keeps user input out and the modal gate closed meanwhile. The wait ends with the work also when the
// application is quitting. Off the main thread, or without a main-thread service, `work` runs in place.
void runServingEvents(const Platform::Services& services, const std::function<void()>& work, bool userInput);

} // namespace VelLox::Gui
