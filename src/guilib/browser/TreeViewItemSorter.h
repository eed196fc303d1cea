#pragma once

#include "guilib/browser/TreeViewItem.h"

#include <vector>

namespace VelLox::Gui {

class PropertyDefArray;

// Sorts sibling rows by tag values. Each row's value is read once (under its object's lock) into a typed
// key, with one "now" for missing dates, and the rows are stable-sorted on the keys: no object is locked
// during the comparisons, and rows that compare as the same keep their order.
class TreeViewItemSorter
{
public:
    static void sort(std::vector<TreeViewItemPtr>& items, const QList<SortDescriptor>& descriptors,
                     const PropertyDefArray& definitions);
};

} // namespace VelLox::Gui
