#include "guilib/browser/VersionTreeViewItem.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavVersion.h"

namespace VelLox::Gui {

VersionTreeViewItem::VersionTreeViewItem(GuiDavClient* client, GuiDavVersionPtr version)
    : m_davClient(client), m_davVersion(std::move(version))
{
}

GuiDavClient* VersionTreeViewItem::davClient() const
{
    return m_davClient.data();
}

void VersionTreeViewItem::setDavClient(GuiDavClient* client)
{
    m_davClient = client;
}

GuiDavObjectPtr VersionTreeViewItem::rootDavObject() const
{
    return m_davVersion;
}

TreeViewItemPtr VersionTreeViewItem::findDavObject(const GuiDavObjectPtr& object)
{
    return m_davVersion && m_davVersion->isDavObject(object.get()) ? shared_from_this() : nullptr;
}

std::optional<ComparableProperty> VersionTreeViewItem::valueForKey(const QString& key) const
{
    return comparableValue(m_davClient.data(), key, m_davVersion);
}

} // namespace VelLox::Gui
