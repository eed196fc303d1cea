#pragma once

#include <QHeaderView>

namespace VelLox::Gui {

// A header whose sort arrow points up for an ascending order (A at the top) and down for a descending
// one. Qt's header hands the style the Windows convention, where an ascending column shows a downward
// arrow. Main thread.
class SortIndicatorHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit SortIndicatorHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

} // namespace VelLox::Gui
