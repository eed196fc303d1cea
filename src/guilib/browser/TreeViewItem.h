#pragma once

#include "guilib/model/ComparableProperty.h"
#include "guilib/model/ContentViewColumn.h"

#include <QList>

#include <memory>
#include <optional>

namespace VelLox::Gui {

class GuiDavClient;
class TreeViewItem;
using TreeViewItemPtr = std::shared_ptr<TreeViewItem>;

// A node of the content outline. It knows its children, not its parent: the row model keeps the parents.
// Main thread.
class TreeViewItem : public std::enable_shared_from_this<TreeViewItem>
{
public:
    virtual ~TreeViewItem() = default;

    // The object this row shows.
    virtual GuiDavObjectPtr rootDavObject() const = 0;
    // As last populated.
    virtual int childCount() const = 0;
    // Valid below childCount.
    virtual TreeViewItemPtr childAtIndex(int index) const = 0;
    virtual bool expandable() const = 0;
    // A server read of the children is pending.
    virtual bool isRefreshing() const = 0;
    // Asks the connection to re-read what is stale; the result arrives as an object change.
    virtual void requestClientUpdate() = 0;
    // Rebuilds the children from the cache, reusing the node of an object still there; no server read.
    virtual void populateChildrenWithSortDescriptors(const QList<SortDescriptor>& descriptors) = 0;
    // Re-sorts the children and, in turn, their populated children.
    virtual void sortUsingDescriptors(const QList<SortDescriptor>& descriptors) = 0;
    // This node or a populated descendant showing the object.
    virtual TreeViewItemPtr findDavObject(const GuiDavObjectPtr& object) = 0;
    // The comparable value of the tag with that key name; nullopt where a node has none.
    virtual std::optional<ComparableProperty> valueForKey(const QString& key) const = 0;

    // Natural order of the two objects' base names: -1, 0 or 1.
    int compareName(const TreeViewItem& other) const;

protected:
    // The value of the connection's definition under the key (none when unknown) for the object.
    static ComparableProperty comparableValue(GuiDavClient* client, const QString& key,
                                              const GuiDavObjectPtr& object);
};

} // namespace VelLox::Gui
