/*
 * Paints the widget's background in a chosen colour, filling only the area being redrawn; with an
 * invalid colour, the initial state, it fills nothing.
 */
#include "guilib/widgets/ViewWithBackground.h"

#include <QPaintEvent>
#include <QPainter>

namespace VelLox::Gui {

void ViewWithBackground::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void ViewWithBackground::paintEvent(QPaintEvent* event)
{
    if (m_backgroundColor.isValid()) {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_backgroundColor);
    }
    QWidget::paintEvent(event);
}

} // namespace VelLox::Gui
