#pragma once

namespace VelLox::Platform {
class Pasteboard;
} // namespace VelLox::Platform

namespace VelLox::App {

// Copies of server objects on the clipboard. Main thread.
class PasteboardCopy
{
public:
    // Empties the clipboard when this process put what is there (what another program put there stays).
    // A null pasteboard does nothing.
    static void clearPasteboard(Platform::Pasteboard* pasteboard);
};

} // namespace VelLox::App
