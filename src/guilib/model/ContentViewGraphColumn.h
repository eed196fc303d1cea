#pragma once

#include "guilib/model/ContentViewColumn.h"

namespace VelLox::Gui {

// The version history's graph column; the history view paints the line itself.
class ContentViewGraphColumn : public ContentViewColumn
{
public:
    static constexpr double Width = 32;

    QString columnid() const override { return QStringLiteral("_vellox_graph"); }
    void setupTableColumn(ContentViewTableColumn& column) const override;
    QVariant dataForDavObject(const GuiDavObjectPtr&, int, bool) const override { return {}; }
    QString stringForDavObject(const GuiDavObjectPtr&) const override { return {}; }
};

} // namespace VelLox::Gui
