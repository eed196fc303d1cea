#pragma once

#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/browser/TreeViewItem.h"
#include "guilib/model/ContentViewColumn.h"

#include <QList>

#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace VelLox::Gui {

class ContentPaneDataSource;
class GuiActionController;
class Location;
using ContentPaneDataSourcePtr = std::shared_ptr<ContentPaneDataSource>;

// What a content pane shows: a folder, a version list, search results or nothing. The optional
// operations answer nullopt (or null) where a data source does not offer them. Main thread.
class ContentPaneDataSource
{
public:
    virtual ~ContentPaneDataSource() = default;

    virtual QString title() const = 0;
    virtual QString tooltip() const = 0;
    // The object whose content is listed; may be null.
    virtual GuiDavObjectPtr rootDavObject() const = 0;
    // The top node; its children are the first level of rows.
    virtual TreeViewItemPtr treeViewItem() = 0;
    virtual bool isDavObject(const GuiDavObjectPtr& object) const = 0;
    // In display order; read each time the pane sets up its columns.
    virtual QList<std::shared_ptr<ContentViewColumn>> columnData() const = 0;
    virtual void sortUsingDescriptors(const QList<SortDescriptor>& descriptors) = 0;
    // A new data source of the same kind for the enclosing folder; null at the top.
    virtual ContentPaneDataSourcePtr parentDataSource() = 0;
    // A new data source of the same kind, connection and delegate; null for a null folder.
    virtual ContentPaneDataSourcePtr dataSourceForFolder(const GuiDavFolderPtr& folder) = 0;
    // Adds the data source's own items after the common ones.
    virtual void updateContextMenu(QMenu* menu, GuiActionController* controller) = 0;
    virtual void forceRefresh() = 0;
    virtual void didBecomeActive() = 0;
    virtual void didBecomeDeactive() = 0;
    virtual std::shared_ptr<Location> asLocation() = 0;
    // An object to select once the content is listed.
    virtual GuiDavObjectPtr selectedObject() const = 0;
    virtual void setSelectedObject(const GuiDavObjectPtr& object) = 0;
    // A one-shot double-click action code performed on the selected object once found; 0 none.
    virtual int action() const = 0;
    virtual void setAction(int action) = 0;
    virtual bool isSearch() const = 0;
    virtual ContentPaneDataSourceDelegate* delegate() const = 0;
    virtual void setDelegate(ContentPaneDataSourceDelegate* delegate) = 0;

    // Optional: a view shown above the list, and the heights it wants.
    virtual QWidget* panelView() { return nullptr; }
    virtual std::optional<double> panelViewHeight() const { return std::nullopt; }
    virtual std::optional<double> panelViewMinHeight() const { return std::nullopt; }
    // Optional: a status text in place of the selection count.
    virtual std::optional<QString> statusMessage() const { return std::nullopt; }
    virtual std::optional<QString> statusTooltip() const { return std::nullopt; }
    // Declared for data sources that guard their content; the pane never calls them.
    virtual void lock() {}
    virtual void unlock() {}
};

} // namespace VelLox::Gui
