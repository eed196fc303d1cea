#pragma once

#include "guilib/model/ContentViewStatusColumn.h"

namespace VelLox::Gui {

// A narrow fixed column of the objects' e-mail states, its header an envelope.
class ContentViewEmailStatusColumn : public ContentViewStatusColumn
{
public:
    using ContentViewStatusColumn::ContentViewStatusColumn;
    static std::shared_ptr<ContentViewEmailStatusColumn> createWithDavClient(StatusImageSource* images)
    {
        return std::make_shared<ContentViewEmailStatusColumn>(images);
    }

    QString columnid() const override { return QStringLiteral("_vellox_email_status"); }
    void setupTableColumn(ContentViewTableColumn& column) const override;
    QVariant dataForDavObject(const GuiDavObjectPtr& object, int role, bool selected) const override;
};

} // namespace VelLox::Gui
