#pragma once

#include <QColor>
#include <QFont>

#include <optional>

class QPainter;
class QRectF;
class QTabBar;

namespace VelLox::App {

// The look of the detail pane's tab bar: flat tabs whose height is the font plus the vertical padding
// twice, an optional fill and an optional outline. Invalid colours draw nothing.
class DetailTabStyle
{
public:
    static QString styleName() { return QStringLiteral("VL_DetailTab"); }

    // A black outline, a white fill, black text in the 11-point system font.
    DetailTabStyle();

    qreal topMargin = 0;
    qreal horizontalMargin = 0;
    qreal verticalPadding = 2;
    qreal horizontalPadding = 3;
    QColor borderColor;
    QColor tabBackgroundColor;
    QColor textColor;
    QFont font;

    // The detail pane's values: no fill, no outline, buttons 35 points high whatever the font's size.
    void setDetailPaneValues(const QFont& titleFont, const QColor& titleColor);
    double heightOfTabBarButtons() const { return font.pointSizeF() + 2 * verticalPadding; }
    // The title's width in the font and the horizontal padding on both sides, rounded up.
    double desiredWidthOfTabCell(const QString& title) const;
    // The fill, then an outline open at the bottom; nothing with both colours invalid.
    void drawBezelOfTabCell(QPainter* painter, const QRectF& frame) const;

    // The height of a tab: the font's point size plus the padding above and below.
    int tabHeight() const;
    // Gives the bar this look.
    void applyTo(QTabBar* bar) const;
};

} // namespace VelLox::App
