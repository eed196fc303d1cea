#pragma once

#include <QUrl>

namespace VelLox::Platform {
class Pasteboard;
} // namespace VelLox::Platform

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// Copies of server objects on the clipboard, and the one private folder of the process whose files a
// "Copy Documents to Clipboard" gave to other programs. Main thread.
class PasteboardCopy
{
public:
    // Empties the clipboard when this process put what is there (what another program put there stays),
    // and deletes the copy folder with its contents. A null pasteboard only deletes the folder.
    static void clearPasteboard(Platform::Pasteboard* pasteboard);
    // Clears the clipboard, then makes a new empty copy folder; empty (logged and shown) when it cannot.
    static QUrl createCacheFolderForClient(Gui::GuiDavClient* client);
    // The current copy folder; empty when there is none.
    static QUrl copyFolder();
};

} // namespace VelLox::App
