/*
 * Paints the base frame first, then a gradient across the whole widget.
 */
#include "guilib/widgets/NSBoxEx.h"

#include <QLinearGradient>
#include <QPainter>

namespace VelLox::Gui {

void NSBoxEx::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Runs from the bottom edge up, so stop 0 is the bottom.
    QLinearGradient gradient(0, height(), 0, 0);
    gradient.setColorAt(0, QColor::fromRgbF(0.75, 0.75, 0.75));
    gradient.setColorAt(1, QColor::fromRgbF(0.91, 0.91, 0.91));
    painter.fillRect(rect(), gradient);
}

} // namespace VelLox::Gui
