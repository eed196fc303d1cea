#include "guilib/widgets/NumberIndicatorButton.h"

#include "guilib/widgets/NumberIndicatorRoundedRect.h"

#include <QResizeEvent>

namespace VelLox::Gui {

namespace {

constexpr double kFontInset = 4;

} // namespace

NumberIndicatorButton::NumberIndicatorButton(QWidget* parent)
    : QPushButton(parent), m_fillColor(NumberIndicatorRoundedRect::defaultFillColor())
{
    setFlat(true);
    setAutoFillBackground(true);
    applyColours();
    updateFontSize();
}

void NumberIndicatorButton::setCount(std::int64_t count)
{
    m_count = count;
    updateTitle();
}

void NumberIndicatorButton::setFillColor(const QColor& colour)
{
    m_fillColor = colour;
    applyColours();
}

void NumberIndicatorButton::setTextColor(const QColor& colour)
{
    m_textColor = colour;
    updateTitle();
}

void NumberIndicatorButton::updateTitle()
{
    setText(QString::number(static_cast<unsigned long>(m_count)));
    applyColours();
}

void NumberIndicatorButton::applyColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Button, m_fillColor);
    colours.setColor(QPalette::Window, m_fillColor);
    colours.setColor(QPalette::ButtonText, m_textColor);
    setPalette(colours);
}

void NumberIndicatorButton::updateFontSize()
{
    const double available = height() - kFontInset;
    QFont current = font();
    if (available > 0 && current.pointSizeF() > available) {
        current.setPointSizeF(available);
        setFont(current);
    }
}

void NumberIndicatorButton::setFrameSize(const QSize& size)
{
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
