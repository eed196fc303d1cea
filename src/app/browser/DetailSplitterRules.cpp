/*
 * Works out divider positions and pane heights from plain numbers, keeping no state between calls;
 * constrainDivider builds on closedPosition, while resize stands alone.
 */
#include "app/browser/DetailSplitterRules.h"

#include <algorithm>

namespace VelLox::App {

double DetailSplitterRules::closedPosition(double splitterHeight, double barHeight, double thickness)
{
    return splitterHeight - barHeight - thickness;
}

DetailSplitterRules::Constrained DetailSplitterRules::constrainDivider(double proposed, double splitterHeight,
                                                                       double barHeight, double thickness)
{
    const double closed = closedPosition(splitterHeight, barHeight, thickness);
    const double lowest = closed - MinDetailHeight;
    if (proposed <= lowest)
        return {proposed, true};
    // At height 600, bar 32 and thickness 1, closed is 567 and the limit 519: 530 opens at 519,
    // while the midpoint 543 already shuts.
    if (proposed >= (closed + lowest) / 2)
        return {closed, false};
    return {lowest, true};
}

DetailSplitterRules::Heights DetailSplitterRules::resize(const Heights& old, bool bottomFills,
                                                         double oldHeight, double newHeight, double thickness,
                                                         double barHeight, double detailFittingHeight)
{
    Heights next{};
    // The filling case must come first, or the bottom area would be scaled like an open one. Going
    // from 600 to 900, an open bottom of 200 becomes 300, provided the fitting height plus bar is
    // no more.
    if (bottomFills)
        next.bottom = newHeight - thickness;
    else if (old.bottom <= barHeight)
        next.bottom = barHeight;
    else
        next.bottom = std::max(oldHeight > 0 ? old.bottom * newHeight / oldHeight : old.bottom,
                               detailFittingHeight + barHeight);
    const double rest = newHeight - next.bottom;
    double listTop = 0;
    // Without a panel there is no divider 0 to subtract.
    if (old.panel != 0) {
        next.panel = (rest - thickness) * old.panel / (old.panel + old.list);
        listTop = next.panel + thickness;
    }
    next.list = std::max(0.0, rest - thickness - listTop);
    return next;
}

} // namespace VelLox::App
