#include "guilib/browser/DocumentTreeViewItem.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavDocument.h"

namespace VelLox::Gui {

DocumentTreeViewItem::DocumentTreeViewItem(GuiDavClient* client, GuiDavDocumentPtr document)
    : m_davClient(client), m_davDocument(std::move(document))
{
    DocumentTreeViewItem::requestClientUpdate();
}

GuiDavClient* DocumentTreeViewItem::davClient() const
{
    return m_davClient.data();
}

void DocumentTreeViewItem::setDavClient(GuiDavClient* client)
{
    m_davClient = client;
}

GuiDavObjectPtr DocumentTreeViewItem::rootDavObject() const
{
    return m_davDocument;
}

void DocumentTreeViewItem::requestClientUpdate()
{
    if (m_davClient && m_davDocument)
        m_davClient->requestBasicUpdate(m_davDocument);
}

TreeViewItemPtr DocumentTreeViewItem::findDavObject(const GuiDavObjectPtr& object)
{
    return object && object->isDavObject(m_davDocument.get()) ? shared_from_this() : nullptr;
}

std::optional<ComparableProperty> DocumentTreeViewItem::valueForKey(const QString& key) const
{
    return comparableValue(m_davClient.data(), key, m_davDocument);
}

} // namespace VelLox::Gui
