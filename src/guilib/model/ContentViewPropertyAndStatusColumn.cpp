/*
 * Adds a status image to a property column: the decoration role is answered here, while all other
 * roles go to the base class, so text and alignment stay those of a plain property column.
 */
#include "guilib/model/ContentViewPropertyAndStatusColumn.h"

#include "guilib/model/StatusImageSource.h"

namespace VelLox::Gui {

ContentViewPropertyAndStatusColumn::ContentViewPropertyAndStatusColumn(
    const QString& propertyName, const std::shared_ptr<DavClient::WebDavClient>& client,
    StatusImageSource* images, Settings settings)
    : ContentViewPropertyColumn(propertyName, client, settings), m_images(images)
{
}

QVariant ContentViewPropertyAndStatusColumn::dataForDavObject(const GuiDavObjectPtr& object, int role,
                                                              bool selected) const
{
    // Without an image source or an object the value is invalid, and the cell shows its text
    // alone.
    if (role == Qt::DecorationRole)
        return m_images && object ? QVariant(m_images->imageForDavObject(object, selected)) : QVariant();
    return ContentViewPropertyColumn::dataForDavObject(object, role, selected);
}

} // namespace VelLox::Gui
