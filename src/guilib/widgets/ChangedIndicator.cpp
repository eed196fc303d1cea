/*
 * Paints a borderless filled ellipse over the widget's whole rectangle, a circle at the initial 14
 * by 14 size, in the fill colour held at the time of painting.
 */
#include "guilib/widgets/ChangedIndicator.h"

#include "guilib/widgets/NumberIndicatorProperties.h"

#include <QPainter>

namespace VelLox::Gui {

ChangedIndicator::ChangedIndicator(QWidget* parent)
    : QWidget(parent), m_fillColor(NumberIndicatorProperties::defaultFillColor())
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(14, 14);
}

void ChangedIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillColor);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace VelLox::Gui
