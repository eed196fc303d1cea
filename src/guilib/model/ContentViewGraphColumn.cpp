/*
 * Gives the graph column its fixed width, with no title and no sort.
 */
#include "guilib/model/ContentViewGraphColumn.h"

#include "guilib/bridge/NorvikLog.h"

namespace VelLox::Gui {

void ContentViewGraphColumn::setupTableColumn(ContentViewTableColumn& column) const
{
    NorvikLog(3, "setupTableColumn");
    column.setFixed(Width);
}

} // namespace VelLox::Gui
