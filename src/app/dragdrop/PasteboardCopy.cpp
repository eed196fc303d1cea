/*
 * Remembers one temporary copy folder for the whole process and ties its life to the clipboard.
 * Making a new folder first clears the clipboard and deletes the previous folder, so at most one
 * is on record at a time.
 */
#include "app/dragdrop/PasteboardCopy.h"

#include "app/commands/CommandSupport.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "platform/Pasteboard.h"

#include <QDir>

namespace VelLox::App {

namespace {

// Returned by reference, so that callers can replace or clear the one shared value.
QUrl& currentCopyFolder()
{
    static QUrl folder;
    return folder;
}

} // namespace

void PasteboardCopy::clearPasteboard(Platform::Pasteboard* pasteboard)
{
    if (pasteboard)
        pasteboard->clear();
    QUrl& folder = currentCopyFolder();
    if (folder.isEmpty())
        return;
    // A failed deletion is only logged. The folder is forgotten all the same, so a later call does
    // not try it again.
    if (!QDir(folder.toLocalFile()).removeRecursively())
        NorvikLog(7, "CopyDownload: could not delete the copy folder {}", folder.toLocalFile());
    folder.clear();
}

QUrl PasteboardCopy::createCacheFolderForClient(Gui::GuiDavClient* client)
{
    if (!client)
        return {};
    // This comes before the new folder is made: if that fails, the old copies are already gone and
    // copyFolder() is empty.
    clearPasteboard(client->services().pasteboard);
    const QUrl folder = Gui::OCUtils::uniqueTemporaryFolderURL();
    if (folder.isEmpty()) {
        NorvikLog(9, "CopyDownload: Can not get temporary folder: {}", "no private temporary folder");
        Gui::CommandSupport::ask(client->services(),
                                 QStringLiteral("Warning: unable to create temporary folder(see console log)..."),
                                 QStringLiteral("No private temporary folder could be made."),
                                 {QStringLiteral("OK")}, QStringLiteral("copyFolderError"),
                                 Platform::AlertStyle::Critical);
        return {};
    }
    currentCopyFolder() = folder;
    return folder;
}

QUrl PasteboardCopy::copyFolder()
{
    return currentCopyFolder();
}

} // namespace VelLox::App
