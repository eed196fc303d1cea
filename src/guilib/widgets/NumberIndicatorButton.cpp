/*
 * Shows a count as a button title in a font that shrinks to fit the height. The setters store
 * their value through the inherited properties first, then copy it into the button's text and
 * palette.
 */
#include "guilib/widgets/NumberIndicatorButton.h"

#include <QResizeEvent>

namespace VelLox::Gui {

namespace {

constexpr double kFontInset = 4;

} // namespace

NumberIndicatorButton::NumberIndicatorButton(QWidget* parent) : QPushButton(parent)
{
    // Most styles draw no face for an unpressed flat button, so the fill comes from the automatic
    // background.
    setFlat(true);
    setAutoFillBackground(true);
    applyColours();
    updateFontSize();
}

void NumberIndicatorButton::setCount(std::int64_t count)
{
    storeCount(count);
    updateTitle();
}

void NumberIndicatorButton::setFillColor(const QColor& colour)
{
    NumberIndicatorProperties::setFillColor(colour);
    applyColours();
}

void NumberIndicatorButton::setTextColor(const QColor& colour)
{
    NumberIndicatorProperties::setTextColor(colour);
    updateTitle();
}

void NumberIndicatorButton::updateTitle()
{
    setText(countText());
    applyColours();
}

void NumberIndicatorButton::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Button, fillColor());
    colours.setColor(QPalette::Window, fillColor());
    colours.setColor(QPalette::ButtonText, textColor());
    setPalette(colours);
}

void NumberIndicatorButton::updateFontSize()
{
    const double available = height() - kFontInset;
    QFont current = font();
    // At height 20 the limit is 16: an 18 point font becomes 16, a 12 point one stays. A font once
    // shrunk does not grow back, and one set in pixels reports -1 and is left alone.
    if (available > 0 && current.pointSizeF() > available) {
        current.setPointSizeF(available);
        setFont(current);
    }
}

void NumberIndicatorButton::setFrameSize(const QSize& size)
{
    // True for a lower height as well.
    const bool taller = size.height() != height();
    resize(size);
    if (taller)
        updateFontSize();
}

void NumberIndicatorButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (event->size().height() != event->oldSize().height())
        updateFontSize();
}

} // namespace VelLox::Gui
