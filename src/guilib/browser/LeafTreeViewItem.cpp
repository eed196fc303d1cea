/*
 * Holds a childless row's connection weakly, through a QPointer, and answers lookups from the
 * object its subclass returns as rootDavObject. If that object or the one searched for is null,
 * findDavObject finds nothing.
 */
#include "guilib/browser/LeafTreeViewItem.h"

#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

LeafTreeViewItem::LeafTreeViewItem(GuiDavClient* client) : m_davClient(client) {}

GuiDavClient* LeafTreeViewItem::davClient() const
{
    return m_davClient.data();
}

void LeafTreeViewItem::setDavClient(GuiDavClient* client)
{
    m_davClient = client;
}

TreeViewItemPtr LeafTreeViewItem::findDavObject(const GuiDavObjectPtr& object)
{
    const auto shown = rootDavObject();
    return object && shown && object->isDavObject(shown.get()) ? shared_from_this() : nullptr;
}

std::optional<ComparableProperty> LeafTreeViewItem::valueForKey(const QString& key) const
{
    return comparableValue(m_davClient.data(), key, rootDavObject());
}

} // namespace VelLox::Gui
