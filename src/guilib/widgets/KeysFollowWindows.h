#pragma once

// A window shown and hidden within a blink (a progress sheet of a short run) can be given the window
// system's focus after it has gone: the keys then reach no window, and the window under it looks active
// while its shortcuts are dead. Such a hidden window hands the focus back to the window it belongs to.
namespace VelLox::Gui::KeysFollowWindows {

// Watches the application's focus window from now on. Main thread.
void install();

} // namespace VelLox::Gui::KeysFollowWindows
