/*
 * Shows one status image per object in a column of fixed width; the image source picks the image.
 */
#include "guilib/model/ContentViewStatusColumn.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/StatusImageSource.h"

namespace VelLox::Gui {

void ContentViewStatusColumn::setupTableColumn(ContentViewTableColumn& column) const
{
    NorvikLog(3, "setupTableColumn");
    column.setFixed(Width);
}

QVariant ContentViewStatusColumn::dataForDavObject(const GuiDavObjectPtr& object, int role,
                                                   bool selected) const
{
    // Cells answer the decoration role alone; an invalid value leaves the cell empty.
    if (role != Qt::DecorationRole || !m_images || !object)
        return {};
    return m_images->imageForDavObject(object, selected);
}

} // namespace VelLox::Gui
