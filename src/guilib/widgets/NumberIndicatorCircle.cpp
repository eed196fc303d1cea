/*
 * Paints a count centred on a filled round shape. setCount asks for a repaint when storeCount
 * returns true; paintEvent then works out radius, font and position afresh, so nothing measured is
 * kept between paints.
 */
#include "guilib/widgets/NumberIndicatorCircle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace VelLox::Gui {

namespace {

constexpr int kDefaultSide = 14;
constexpr double kInscribed = 1.414;

} // namespace

NumberIndicatorCircle::NumberIndicatorCircle(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kDefaultSide, kDefaultSide);
}

void NumberIndicatorCircle::setCount(std::int64_t count)
{
    if (storeCount(count))
        update();
}

QFont NumberIndicatorCircle::fontForRadius(double r) const
{
    // The side of the square inside the circle, less 1: radius 7 gives 7 * 1.414 - 1 = 8.9. The
    // floor of 1 keeps the point size positive.
    const double size = std::max(1.0, r * kInscribed - 1);
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    const QString text = countText();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // Text width grows about in step with point size, so a text 12 wide at size 8.9 is set at 8.9
    // * 8.9 / 12 = 6.6.
    if (width > size)
        font.setPointSizeF(std::max(1.0, size * size / width));
    return font;
}

void NumberIndicatorCircle::paintEvent(QPaintEvent*)
{
    if (shouldHide())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Radius 0 stands for half the height, which makes a square widget a circle and a wider one a
    // pill.
    const double r = radius() != 0 ? radius() : bounds.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(bounds, r, r);
    painter.fillPath(shape, fillColor());
    const QFont font = fontForRadius(r);
    const QString text = countText();
    // Centre the glyphs' own box, not the line's.
    const QRectF glyphs = QFontMetricsF(font).tightBoundingRect(text);
    // The box is measured from the baseline start, which is also the point drawText takes.
    const QPointF origin = bounds.center() - glyphs.center();
    painter.setFont(font);
    painter.setPen(textColor());
    painter.drawText(origin, text);
}

} // namespace VelLox::Gui
