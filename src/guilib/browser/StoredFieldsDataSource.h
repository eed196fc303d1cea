#pragma once

#include "guilib/browser/ContentPaneDataSource.h"

namespace VelLox::Gui {

// The three fields every data source keeps as they are given: the object to select once listed, the
// one-shot action and the delegate (weakly).
class StoredFieldsDataSource : public ContentPaneDataSource
{
public:
    GuiDavObjectPtr selectedObject() const override { return m_selectedObject; }
    void setSelectedObject(const GuiDavObjectPtr& object) override { m_selectedObject = object; }
    int action() const override { return m_action; }
    void setAction(int action) override { m_action = action; }
    ContentPaneDataSourceDelegate* delegate() const override { return m_delegate.get(); }
    void setDelegate(ContentPaneDataSourceDelegate* delegate) override
    {
        m_delegate = WeakDataSourceDelegate(delegate);
    }

private:
    GuiDavObjectPtr m_selectedObject;
    int m_action = 0;
    WeakDataSourceDelegate m_delegate;
};

} // namespace VelLox::Gui
