#pragma once

namespace VelLox::App {

// The arithmetic of the content pane's detail splitter, free of widgets: where divider 1 (between the list
// and the bottom area) may go while it is dragged, and how the three stacked areas share a new height.
// Positions count from the splitter's top; the bottom area holds the control bar and the detail pane.
class DetailSplitterRules
{
public:
    // The smallest height of an open detail pane.
    static constexpr double MinDetailHeight = 48.0;

    struct Constrained
    {
        double position;
        bool detailsVisible;
    };
    // Divider 1 at its closed position: only the control bar below the list.
    static double closedPosition(double splitterHeight, double barHeight, double thickness);
    // A proposed position of divider 1 while it is dragged: kept where it leaves the detail pane at least
    // its smallest height, snapped shut when closer to the closed position than to that limit, else opened
    // at the smallest height.
    static Constrained constrainDivider(double proposed, double splitterHeight, double barHeight,
                                        double thickness);

    struct Heights
    {
        double panel;
        double list;
        double bottom;
        bool operator==(const Heights&) const = default;
    };
    // The heights after the splitter went from `oldHeight` to `newHeight`: the bottom area keeps its share
    // (never below the detail pane's fitting height plus the bar, and a closed one stays at the bar's
    // height, a bottom area that filled the splitter fills it still), the panel and the list split the
    // rest in their old proportion. `bottomFills` is the bottom area standing at the splitter's top.
    static Heights resize(const Heights& old, bool bottomFills, double oldHeight, double newHeight,
                          double thickness, double barHeight, double detailFittingHeight);
};

} // namespace VelLox::App
