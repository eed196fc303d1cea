/*
 * Paints a count centred on a filled rounded rectangle and measures how wide that shape must be.
 * Painting fills two caches, first the font for the current height, then the text drawn with it.
 * The measuring methods take a height as argument and store nothing, though a font already held is
 * their starting point.
 */
#include "guilib/widgets/NumberIndicatorRoundedRect.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace VelLox::Gui {

namespace {

constexpr double kLargestFontSize = 12;
constexpr double kRectFontInset = 4;
constexpr int kRectDefaultSide = 14;

} // namespace

NumberIndicatorRoundedRect::NumberIndicatorRoundedRect(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kRectDefaultSide, kRectDefaultSide);
}

void NumberIndicatorRoundedRect::setCount(std::int64_t count)
{
    if (!storeCount(count))
        return;
    // The font stays, since it depends on the height and not on the digits.
    m_attributedString.reset();
    update();
}

// With no font held, the application font is sized to the height less 4, at most 12 points: height
// 14 gives 10, height 20 gives 12. A held font is only shrunk, never enlarged. The floor of 1
// keeps very small heights from asking Qt for a point size of 0 or less.
QFont NumberIndicatorRoundedRect::fontForHeight(double height) const
{
    const double available = height - kRectFontInset;
    if (!m_font) {
        QFont font = QApplication::font();
        font.setPointSizeF(std::max(1.0, std::min(kLargestFontSize, available)));
        return font;
    }
    if (m_font->pointSizeF() > available) {
        QFont font = *m_font;
        font.setPointSizeF(std::max(1.0, available));
        return font;
    }
    return *m_font;
}

BadgeText NumberIndicatorRoundedRect::attributedStringForHeight(double height) const
{
    return {countText(), fontForHeight(height), textColor(), fillColor()};
}

// The offered width is ignored: digits 13 wide at height 14 give 27 × 14.
QSizeF NumberIndicatorRoundedRect::sizeThatFits(const QSizeF& size) const
{
    const BadgeText text = attributedStringForHeight(size.height());
    const double width = QFontMetricsF(text.font).horizontalAdvance(text.text);
    return {width + size.height(), size.height()};
}

// Digits may differ in width, so the widest one stands for each: 7 wide, three digits and height
// 14 give 35.
double NumberIndicatorRoundedRect::widthForDigits(double height, int digits) const
{
    const QFontMetricsF metrics(fontForHeight(height));
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest * digits + height;
}

void NumberIndicatorRoundedRect::setFrameSize(const QSize& size)
{
    // Qt holds back the resize event of a hidden widget until it is shown, so the caches are
    // dropped here as well as in resizeEvent.
    if (size.height() != height()) {
        m_font.reset();
        m_attributedString.reset();
    }
    resize(size);
}

void NumberIndicatorRoundedRect::resizeEvent(QResizeEvent* event)
{
    if (event->size().height() != event->oldSize().height()) {
        m_font.reset();
        m_attributedString.reset();
    }
    QWidget::resizeEvent(event);
}

void NumberIndicatorRoundedRect::paintEvent(QPaintEvent*)
{
    if (shouldHide())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = this->radius() != 0 ? this->radius() : bounds.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, fillColor());
    // The font comes first because building the text below goes through fontForHeight, which then
    // starts from this held font.
    if (!m_font)
        m_font = fontForHeight(bounds.height());
    if (!m_attributedString)
        m_attributedString = attributedStringForHeight(bounds.height());
    const QFontMetricsF metrics(m_attributedString->font);
    const double textHeight = metrics.height();
    // Rounding the offset starts the text a whole number of units below the top: height 14 with
    // text 11 high gives 1.5, rounded to 2.
    const QRectF textRect(bounds.x(), bounds.y() + std::round((bounds.height() - textHeight) / 2),
                          bounds.width(), std::ceil(textHeight));
    painter.setFont(m_attributedString->font);
    painter.setPen(m_attributedString->foreground);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, m_attributedString->text);
}

} // namespace VelLox::Gui
