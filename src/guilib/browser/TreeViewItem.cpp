/*
 * Gives rows two common comparisons: by the base names of their objects, and by a property looked
 * up in the connection's definitions.
 */
#include "guilib/browser/TreeViewItem.h"

#include "common/StringUtil.h"
#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

int TreeViewItem::compareName(const TreeViewItem& other) const
{
    const auto mine = rootDavObject();
    const auto theirs = other.rootDavObject();
    // A row without an object compares as an empty name.
    const std::string left = mine ? mine->baseName().toStdString() : std::string();
    const std::string right = theirs ? theirs->baseName().toStdString() : std::string();
    const int order = StringUtil::compareEx(left, right);
    // Only the sign counts: a result of 7 becomes 1 and -3 becomes -1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

ComparableProperty TreeViewItem::comparableValue(GuiDavClient* client, const QString& key,
                                                 const GuiDavObjectPtr& object)
{
    return ComparableProperty::createWithProperty(client ? client->propertyDefs().fromKey(key) : nullptr,
                                                  object);
}

} // namespace VelLox::Gui
