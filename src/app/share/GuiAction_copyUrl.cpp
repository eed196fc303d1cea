/*
 * Puts links to the selected objects on the clipboard in up to three formats. invoke() walks the
 * selection once and collects a plain line and a name-and-link pair per object; the lines become
 * the text, and the pairs feed the RTF and HTML versions. The options are copied when the action
 * is made and also shape the links themselves.
 */
#include "app/share/GuiAction_copyUrl.h"

#include "app/dragdrop/PasteboardCopy.h"
#include "app/share/ClipboardLink.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Pasteboard.h"

namespace VelLox::Gui {

std::shared_ptr<GuiAction_copyUrl> GuiAction_copyUrl::createWithController(GuiActionController* controller,
                                                                           const ClipboardOptions& options)
{
    return std::make_shared<GuiAction_copyUrl>(controller, options);
}

GuiAction_copyUrl::GuiAction_copyUrl(GuiActionController* controller, const ClipboardOptions& options)
    : DavGuiAction(QStringLiteral("Copy Link to Clipboard"), controller), m_options(options)
{
}

bool GuiAction_copyUrl::can()
{
    GuiActionController* owner = controller();
    return owner && owner->davClient() && !owner->selectedObjects().isEmpty();
}

void GuiAction_copyUrl::invoke()
{
    NorvikLog(3, "copyUrl:invoke");
    GuiActionController* owner = controller();
    // The client is tested again because invoke() does not call can() itself.
    GuiDavClient* client = owner ? owner->davClient() : nullptr;
    if (!client)
        return;
    Platform::Pasteboard* pasteboard = client->services().pasteboard;
    QStringList lines;
    QList<NamedLink> named;
    for (const GuiDavObjectPtr& object : owner->selectedObjects()) {
        const QString link = ClipboardLink(client, object, m_options).linkUrl();
        lines << link;
        named << NamedLink{object ? object->displayName() : QString(), link};
    }
    // Leaving before the clear keeps the clipboard's old contents when there is nothing to copy.
    if (lines.isEmpty() || !pasteboard)
        return;
    Platform::PasteboardItems items;
    items.text = lines.join(QLatin1Char('\n'));
    // The formats are bits tested one by one, so both, one or neither may be added; plain text is
    // set regardless.
    if (m_options.format() & ClipboardOptions::FormatRTF)
        items.rtf = rtfOfLinks(named);
    if (m_options.format() & ClipboardOptions::FormatHTML)
        items.html = htmlOfLinks(named);
    App::PasteboardCopy::clearPasteboard(pasteboard);
    pasteboard->setItems(items);
}

} // namespace VelLox::Gui
