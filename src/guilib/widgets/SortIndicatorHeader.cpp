/*
 * Lets Qt fill in the header's style option and then replaces only its sort arrow, according to
 * the current sort order.
 */
#include "guilib/widgets/SortIndicatorHeader.h"

#include <QStyleOptionHeader>

namespace VelLox::Gui {

SortIndicatorHeader::SortIndicatorHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
}

void SortIndicatorHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Sections the base left without an arrow stay without one, so the header's order is applied
    // only to the sorted section.
    if (option->sortIndicator == QStyleOptionHeader::None)
        return;
    option->sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                       : QStyleOptionHeader::SortDown;
}

} // namespace VelLox::Gui
