/*
 * Lets a splitter override the style's divider look: the view keeps the colour and thickness, and
 * each handle it creates asks the view for the colour whenever it paints.
 */
#include "guilib/widgets/CustomSplitView.h"

#include <QPainter>

#include <cmath>

namespace VelLox::Gui {

CustomSplitHandle::CustomSplitHandle(Qt::Orientation orientation, CustomSplitView* parent)
    : QSplitterHandle(orientation, parent), m_view(parent)
{
}

void CustomSplitHandle::paintEvent(QPaintEvent* event)
{
    if (!m_view->customLineColor().isValid()) {
        QSplitterHandle::paintEvent(event);
        return;
    }
    // A thin divider is a wider handle, for grabbing, masked to its contents: the line is that part.
    QPainter painter(this);
    painter.fillRect(contentsRect(), m_view->dividerColor());
}

// The width is read before anything here changes it, so that setting the thickness back to 0 can
// restore it.
CustomSplitView::CustomSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent), m_platformThickness(handleWidth())
{
}

void CustomSplitView::setCustomLineColor(const QColor& colour)
{
    m_customLineColor = colour;
    // Handles keep no copy of the colour, so a repaint is enough.
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void CustomSplitView::setCustomThickness(double thickness)
{
    m_customThickness = thickness;
    setHandleWidth(dividerThickness());
}

QColor CustomSplitView::dividerColor() const
{
    return m_customLineColor.isValid() ? m_customLineColor : palette().color(QPalette::Mid);
}

int CustomSplitView::dividerThickness() const
{
    // The 0 test comes before rounding: 1.5 gives 2, while 0.4 gives 0 and not the style's
    // thickness.
    return m_customThickness != 0 ? int(std::lround(m_customThickness)) : m_platformThickness;
}

QSplitterHandle* CustomSplitView::createHandle()
{
    return new CustomSplitHandle(orientation(), this);
}

} // namespace VelLox::Gui
