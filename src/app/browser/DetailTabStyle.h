#pragma once

#include <QColor>
#include <QFont>

#include <optional>

class QTabBar;

namespace VelLox::App {

// The look of the detail pane's tab bar: flat tabs whose height is the font plus the vertical padding
// twice, an optional fill and an optional outline. Invalid colours draw nothing.
class DetailTabStyle
{
public:
    DetailTabStyle();

    qreal topMargin = 0;
    qreal horizontalMargin = 0;
    qreal verticalPadding = 0;
    qreal horizontalPadding = 0;
    QColor borderColor;
    QColor tabBackgroundColor;
    QColor textColor;
    QFont font;

    // The height of a tab: the font's point size plus the padding above and below.
    int tabHeight() const;
    // Gives the bar this look.
    void applyTo(QTabBar* bar) const;
};

} // namespace VelLox::App
