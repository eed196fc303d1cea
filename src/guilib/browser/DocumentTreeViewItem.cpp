/*
 * Ties a leaf row to one document and asks the client to refresh it, doing nothing when either is
 * null.
 */
#include "guilib/browser/DocumentTreeViewItem.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavDocument.h"

namespace VelLox::Gui {

DocumentTreeViewItem::DocumentTreeViewItem(GuiDavClient* client, GuiDavDocumentPtr document)
    : LeafTreeViewItem(client), m_davDocument(std::move(document))
{
    // Qualified because a virtual call made during construction never reaches a subclass's
    // override.
    DocumentTreeViewItem::requestClientUpdate();
}

GuiDavObjectPtr DocumentTreeViewItem::rootDavObject() const
{
    return m_davDocument;
}

void DocumentTreeViewItem::requestClientUpdate()
{
    if (davClient() && m_davDocument)
        davClient()->requestBasicUpdate(m_davDocument);
}

} // namespace VelLox::Gui
