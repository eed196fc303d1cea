/*
 * A leaf row that answers the question for its object with the document version it was given or
 * last set to.
 */
#include "guilib/browser/VersionTreeViewItem.h"

#include "guilib/model/GuiDavVersion.h"

namespace VelLox::Gui {

VersionTreeViewItem::VersionTreeViewItem(GuiDavClient* client, GuiDavVersionPtr version)
    : LeafTreeViewItem(client), m_davVersion(std::move(version))
{
}

GuiDavObjectPtr VersionTreeViewItem::rootDavObject() const
{
    return m_davVersion;
}

} // namespace VelLox::Gui
