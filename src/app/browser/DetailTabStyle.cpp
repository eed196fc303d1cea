/*
 * Holds the measures and colours of a flat tab and delivers them in two ways: applyTo turns them
 * into settings and a style sheet for a QTabBar, and drawBezelOfTabCell paints a cell directly.
 * Both read the public fields at the time of the call, so a bar has to be given the style again
 * after a field changes.
 */
#include "app/browser/DetailTabStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>

#include <cmath>

namespace VelLox::App {

namespace {

constexpr double DetailPaneButtonHeight = 35;
constexpr double DefaultFontSize = 11;

QString colourOrNone(const QColor& colour)
{
    // An invalid QColor would otherwise be written as opaque black.
    return colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("transparent");
}

} // namespace

DetailTabStyle::DetailTabStyle()
    : borderColor(Qt::black), tabBackgroundColor(Qt::white), textColor(Qt::black), font(QApplication::font())
{
    font.setPointSizeF(DefaultFontSize);
}

void DetailTabStyle::setDetailPaneValues(const QFont& titleFont, const QColor& titleColor)
{
    tabBackgroundColor = QColor();
    borderColor = QColor();
    textColor = titleColor;
    font = titleFont;
    topMargin = 5;
    horizontalMargin = 12;
    // Reads the font assigned above, so that line has to stay first. An 11-point font gets 12 on
    // each side, and 11 + 24 is 35 again.
    verticalPadding = (DetailPaneButtonHeight - font.pointSizeF()) * 0.5;
    horizontalPadding = 2;
}

double DetailTabStyle::desiredWidthOfTabCell(const QString& title) const
{
    // A title 40.3 wide with a padding of 3 needs 46.3 and gets 47, so rounding can't cut off its
    // end.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(title) + 2 * horizontalPadding);
}

void DetailTabStyle::drawBezelOfTabCell(QPainter* painter, const QRectF& frame) const
{
    if (tabBackgroundColor.isValid())
        painter->fillRect(frame, tabBackgroundColor);
    if (!borderColor.isValid())
        return;
    // Top-left origin: the open side is the bottom one.
    QPainterPath path;
    path.moveTo(frame.left(), frame.bottom());
    path.lineTo(frame.left(), frame.top());
    path.lineTo(frame.right(), frame.top());
    path.lineTo(frame.right(), frame.bottom());
    painter->save();
    painter->setPen(borderColor);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

int DetailTabStyle::tabHeight() const
{
    return int(std::lround(font.pointSizeF() + 2 * verticalPadding));
}

void DetailTabStyle::applyTo(QTabBar* bar) const
{
    bar->setFont(font);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setTabsClosable(false);
    bar->setContentsMargins(int(horizontalMargin), int(topMargin), int(horizontalMargin), 0);
    // The text lands behind "border:" in the sheet and carries a second declaration, which leaves
    // the tab open at the bottom. The arg calls below fill the lowest marker left, so their order
    // has to follow the numbers %1 to %7.
    const QString border =
        borderColor.isValid()
            ? QStringLiteral("1px solid %1; border-bottom: none").arg(colourOrNone(borderColor))
            : QStringLiteral("none");
    // The tab's height holds the font and the vertical padding; the text is centred in it.
    bar->setStyleSheet(QStringLiteral("QTabBar { margin-left: %1px; }"
                                      "QTabBar::tab { background: %2; color: %3; border: %4;"
                                      " padding: %5px %6px; margin: 0; height: %7px; }"
                                      "QTabBar::tab:selected { font-weight: bold; }"
                                      "QTabBar::tab:disabled { color: palette(mid); }")
                           .arg(int(horizontalMargin))
                           .arg(colourOrNone(tabBackgroundColor), colourOrNone(textColor), border)
                           .arg(0)
                           .arg(horizontalPadding)
                           .arg(tabHeight()));
}

} // namespace VelLox::App
