/*
 * Paints an antialiased ellipse over the whole widget; it is a circle only while the widget is
 * square.
 */
#include "guilib/model/CircleView.h"

#include <QPainter>

namespace VelLox::Gui {

void CircleView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void CircleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace VelLox::Gui
