#pragma once

#include "guilib/browser/LeafTreeViewItem.h"

namespace VelLox::Gui {

// A document version's leaf row (version lists, search results); it requests nothing.
class VersionTreeViewItem : public LeafTreeViewItem
{
public:
    VersionTreeViewItem(GuiDavClient* client, GuiDavVersionPtr version);

    const GuiDavVersionPtr& davVersion() const { return m_davVersion; }
    void setDavVersion(const GuiDavVersionPtr& version) { m_davVersion = version; }

    GuiDavObjectPtr rootDavObject() const override;
    void requestClientUpdate() override {}

private:
    GuiDavVersionPtr m_davVersion;
};

} // namespace VelLox::Gui
