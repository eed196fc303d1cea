/*
 * Hands the clipboard to PasteboardDropPaste as if it were the data of a drag, so a paste follows
 * the rules of a drop. can() and invoke() each read the clipboard afresh through the controller's
 * connection, so nothing is carried from one to the other. The type number chosen at creation
 * picks the title, and invoke() passes it on as the drop's behaviour.
 */
#include "app/dragdrop/GuiAction_paste.h"

#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Pasteboard.h"
#include "platform/QtPasteboard.h"

#include <QCursor>
#include <QMimeData>
#include <QWidget>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The question opens a little right of and below the pointer, so the pointer does not cover it.
constexpr QPoint kPointerOffset{100, 20};

} // namespace

// The title is worked out once, here; setInvokerType() later changes only the number that invoke()
// passes on.
GuiAction_paste::GuiAction_paste(GuiActionController* controller, unsigned invokerType)
    : DavGuiAction(titleForType(invokerType), controller), m_invokerType(invokerType)
{
}

std::shared_ptr<GuiAction_paste> GuiAction_paste::createWithController(GuiActionController* controller)
{
    return createWithController(controller, 0);
}

std::shared_ptr<GuiAction_paste> GuiAction_paste::createWithController(GuiActionController* controller,
                                                                       unsigned invokerType)
{
    // std::make_shared could not reach the private constructor, hence the plain new.
    return std::shared_ptr<GuiAction_paste>(new GuiAction_paste(controller, invokerType));
}

QString GuiAction_paste::titleForType(unsigned invokerType)
{
    switch (invokerType) {
    case 1:
        return localized("Paste All Versions");
    case 2:
        return localized("Paste Latest Version");
    case 3:
        return localized("Move");
    default:
        return localized("Paste");
    }
}

QStringList GuiAction_paste::acceptedPasteboardTypes()
{
    static const QStringList types{Platform::Pasteboard::davObjectMimeType(), QStringLiteral("text/uri-list"),
                                   DavObjectPasteboardWriter::promisedFilesMimeType()};
    return types;
}

QPoint GuiAction_paste::pastePoint(const QWidget* view, const QPoint& global)
{
    if (!view)
        return {};
    const QPoint local = view->mapFromGlobal(global);
    // The pointer itself is tested, not the shifted point: a pointer at (10, 10) in the view gives
    // (110, 30). For a pointer outside a 400 by 300 view the result is (199, 149).
    if (view->rect().contains(local))
        return local + kPointerOffset;
    return view->rect().center();
}

std::unique_ptr<QMimeData> GuiAction_paste::clipboard() const
{
    GuiActionController* ctl = controller();
    // The clipboard is reached through the connection's services, so a pane without a connection
    // has nothing to paste.
    Platform::Pasteboard* pasteboard =
        ctl && ctl->davClient() ? ctl->davClient()->services().pasteboard : nullptr;
    if (!pasteboard)
        return nullptr;
    return std::unique_ptr<QMimeData>(Platform::QtPasteboard::mimeData(pasteboard->items()));
}

bool GuiAction_paste::can()
{
    GuiActionController* ctl = controller();
    if (!ctl)
        return false;
    const auto data = clipboard();
    // A missing single folder needs no test here: canDrop() refuses a null destination.
    return data && PasteboardDropPaste::canDrop(data.get(), ctl->singleCollection(), ctl->davClient());
}

void GuiAction_paste::invoke()
{
    NorvikLog(3, "GuiAction_paste:invoke");
    GuiActionController* ctl = controller();
    const auto data = clipboard();
    if (!ctl || !data)
        return;
    const GuiDavFolderPtr destination = ctl->singleCollection();
    QWidget* view = ctl->mainWindow();
    // The data stays owned by this method and is only lent for the call. Going straight to
    // acceptDropAt() also means that the older promises acceptDrop() falls back on are not tried
    // for a paste.
    PasteboardDropPaste::acceptDropAt(data.get(), destination, ctl, view, pastePoint(view, QCursor::pos()),
                                    static_cast<int>(m_invokerType));
}

} // namespace VelLox::App
