/*
 * Sizes and paints the tabs of a tab bar itself and leaves other controls to the base style. The
 * public fields hold the look: setDetailPaneValues() fills them and apply() hands font, side
 * margins and text colour to the bar, so a later change to these needs another apply(). Qt then
 * asks sizeFromContents() for the size of a tab and drawControl() for its shape and its label,
 * both working from the same paddings.
 */
#include "app/details/DetailTabStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>
#include <QTabBar>

#include <cmath>

namespace VelLox::App {

namespace {

constexpr double DetailPaneButtonHeight = 35;
constexpr double DefaultFontSize = 11;

} // namespace

// The base style is created by name from the application's current one, so the QApplication must
// exist first.
DetailTabStyle::DetailTabStyle() : QProxyStyle(QApplication::style()->name())
{
    setObjectName(styleName());
    font = QApplication::font();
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
    // Needs the new font already in place. An 11 point font gives (35 - 11) * 0.5 = 12, and
    // heightOfTabBarButtons() gets back to 11 + 2 * 12 = 35.
    verticalPadding = (DetailPaneButtonHeight - font.pointSizeF()) * 0.5;
    horizontalPadding = 2;
}

double DetailTabStyle::heightOfTabBarButtons() const
{
    return font.pointSizeF() + 2 * verticalPadding;
}

double DetailTabStyle::desiredWidthOfTabCell(const QString& title) const
{
    // Rounded up so that a fraction of a pixel does not cost the title its last letters: 40.3 of
    // text with a padding of 2 gives 44.3, hence 45.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(title) + 2 * horizontalPadding);
}

void DetailTabStyle::drawBezelOfTabCell(QPainter* painter, const QRectF& frame) const
{
    if (tabBackgroundColor.isValid())
        painter->fillRect(frame, tabBackgroundColor);
    if (borderColor.isValid()) {
        // Flipped coordinates: the open side is the bottom one.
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
}

void DetailTabStyle::apply(QTabBar* bar)
{
    bar->setStyle(this);
    bar->setFont(font);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setTabsClosable(false);
    bar->setShape(QTabBar::RoundedNorth);
    bar->setContentsMargins(int(horizontalMargin), 0, int(horizontalMargin), 0);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::WindowText, textColor);
    palette.setColor(QPalette::ButtonText, textColor);
    bar->setPalette(palette);
}

QSize DetailTabStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    if (type == CT_TabBarTab) {
        // The size passed in is ignored; the title alone sets the width. An option of another type
        // counts as an empty title and leaves just the padding.
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        const QString title = tab ? tab->text : QString();
        return QSize(int(desiredWidthOfTabCell(title)), int(std::ceil(heightOfTabBarButtons())));
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void DetailTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == CE_TabBarTabShape) {
        // A QRectF's right and bottom edges lie one past the last pixel, so they are pulled in for
        // the outline to stay inside the tab: 45 wide from 0 ends at 44.
        drawBezelOfTabCell(painter, QRectF(option->rect).adjusted(0, 0, -1, -1));
        return;
    }
    if (element == CE_TabBarTabLabel) {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (!tab)
            return;
        painter->save();
        painter->setFont(font);
        painter->setPen(textColor);
        const QRect inner = option->rect.adjusted(int(horizontalPadding), 0, -int(horizontalPadding), 0);
        const QString text = QFontMetrics(font).elidedText(tab->text, Qt::ElideRight, inner.width());
        painter->drawText(inner, Qt::AlignCenter, text);
        // bottom() of a QRect is its last row, so the line fills the two lowest rows: in a tab 35
        // high from 0, rows 33 and 34.
        if (tab->state & State_Selected) {
            // The chosen tab is underlined in the title colour, since no fill or frame marks it.
            painter->fillRect(QRect(inner.left(), option->rect.bottom() - 1, inner.width(), 2), textColor);
        }
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int DetailTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Zero spacing, overlap and shift keep the tabs flush and the selected one level with its
    // neighbours.
    switch (metric) {
    case PM_TabBarTabHSpace:
    case PM_TabBarTabVSpace:
    case PM_TabBarBaseHeight:
    case PM_TabBarBaseOverlap:
    case PM_TabBarTabShiftHorizontal:
    case PM_TabBarTabShiftVertical:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace VelLox::App
