#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QRectF>

class QPainter;
class QTabBar;

namespace VelLox::App {

// The look of the detail pane's tab bar: flat tabs with a centred title, an optional fill and an optional
// outline open at the bottom. Installed on the bar with apply(); the bar's buttons are then the font's
// point size plus twice the vertical padding high. Main thread.
class DetailTabStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static QString styleName() { return QStringLiteral("VL_DetailTab"); }

    DetailTabStyle();

    double topMargin = 0;
    double horizontalMargin = 0;
    double verticalPadding = 2;
    double horizontalPadding = 3;
    // Invalid: no outline / no fill.
    QColor borderColor = Qt::black;
    QColor tabBackgroundColor = Qt::white;
    QColor textColor = Qt::black;
    QFont font;

    // The detail pane's settings: unfilled, unframed, 35 points high whatever the font.
    void setDetailPaneValues(const QFont& titleFont, const QColor& titleColor);

    double heightOfTabBarButtons() const;
    double desiredWidthOfTabCell(const QString& title) const;
    // Fill, then the three-sided outline; nothing with both colours unset.
    void drawBezelOfTabCell(QPainter* painter, const QRectF& frame) const;
    // Takes the bar's font, margins and style; the bar does not own the style.
    void apply(QTabBar* bar);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace VelLox::App
