#include "app/dragdrop/PasteboardDropPaste.h"

#include "davclient/client/DavObject.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Pasteboard.h"

namespace VelLox::App {

using namespace VelLox::Gui;

QStringList PasteboardDropPaste::acceptedPasteboardTypes()
{
    static const QStringList types{Platform::Pasteboard::davObjectMimeType(),
                                   QStringLiteral("text/uri-list")};
    return types;
}

bool PasteboardDropPaste::isValidDropDestination(const GuiDavObjectPtr& destination, GuiDavClient* client)
{
    return destination && client && client->isConnected() && !destination->isInTrashHierarchy() &&
           destination->hasPermission(DavClient::Permissions::Write);
}

bool PasteboardDropPaste::canDropLocal(const QMimeData*, const GuiDavObjectPtr&, GuiDavClient*)
{
    return false;
}

bool PasteboardDropPaste::canDropExternal(const QMimeData*, const GuiDavObjectPtr&, GuiDavClient*)
{
    return false;
}

bool PasteboardDropPaste::acceptDrop(const QMimeData*, const GuiDavObjectPtr& destination,
                                     GuiActionController*, int)
{
    NorvikLog(3, "acceptDrop refused on {}: drops are not taken yet",
              destination ? destination->url().toStdString() : std::string());
    return false;
}

} // namespace VelLox::App
