#pragma once

#include "guilib/model/ContentViewPropertyColumn.h"

namespace VelLox::Gui {

// The name column: the display name with the object's status image beside it.
class ContentViewPropertyAndStatusColumn : public ContentViewPropertyColumn
{
public:
    ContentViewPropertyAndStatusColumn(const QString& propertyName,
                                       const std::shared_ptr<DavClient::WebDavClient>& client,
                                       StatusImageSource* images, Settings settings);

    QVariant dataForDavObject(const GuiDavObjectPtr& object, int role, bool selected) const override;

private:
    // Not owned: the connection's image cache outlives its lists.
    StatusImageSource* m_images;
};

} // namespace VelLox::Gui
