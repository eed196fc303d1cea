/*
 * Reorders the table's rows through the shared list helper moveObjectAtIndex().
 */
#include "guilib/widgets/TableData.h"

#include "guilib/bridge/BrowserHelpers.h"

namespace VelLox::Gui {

void TableData::moveRow(int from, int to)
{
    moveObjectAtIndex(m_rows, from, to);
}

} // namespace VelLox::Gui
