/*
 * Replaces the status images of the base column with e-mail images, both in the header and in the
 * cells; without an image source the cells stay empty.
 */
#include "guilib/model/ContentViewEmailStatusColumn.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/StatusImageSource.h"

namespace VelLox::Gui {

void ContentViewEmailStatusColumn::setupTableColumn(ContentViewTableColumn& column) const
{
    NorvikLog(3, "Email setupTableColumn");
    // The base call fixes the width and clears title and sort. It does not touch headerImage,
    // which is why the envelope is set separately.
    ContentViewStatusColumn::setupTableColumn(column);
    if (images()) {
        column.headerImage = images()->emailStatusHeaderImage();
        NorvikLog(3, "Email setupTableColumn: got headerImage {}", column.headerImage.name());
    }
}

QVariant ContentViewEmailStatusColumn::dataForDavObject(const GuiDavObjectPtr& object, int role,
                                                        bool selected) const
{
    if (role != Qt::DecorationRole || !images() || !object)
        return {};
    return images()->emailImageForDavObject(object, selected);
}

} // namespace VelLox::Gui
