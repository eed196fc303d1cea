/*
 * Shows a coloured disc in a cell, forwarding the colour to the child view and placing that view
 * again whenever the cell, the margin or the disc size changes.
 */
#include "guilib/tags/CircleTableViewCell.h"

#include "guilib/model/CircleView.h"

namespace VelLox::Gui {

CircleTableViewCell::CircleTableViewCell(QWidget* parent)
    : QWidget(parent), m_circleView(new CircleView(this))
{
    setObjectName(QStringLiteral("tag_validate"));
    m_circleView->setObjectName(QStringLiteral("circleView"));
    layoutCircle();
}

void CircleTableViewCell::setTopMargin(double margin)
{
    m_topMargin = margin;
    layoutCircle();
}

void CircleTableViewCell::setCircleSize(const QSize& size)
{
    m_circleSize = size;
    layoutCircle();
}

QColor CircleTableViewCell::color() const
{
    return m_circleView->color();
}

void CircleTableViewCell::setColor(const QColor& color)
{
    m_circleView->setColor(color);
}

void CircleTableViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCircle();
}

void CircleTableViewCell::layoutCircle()
{
    // A cell 40 wide with a disc 12 wide puts the disc at x = 14. The margin loses its fraction,
    // and the cell's height plays no part.
    m_circleView->setGeometry((width() - m_circleSize.width()) / 2, int(m_topMargin), m_circleSize.width(),
                              m_circleSize.height());
}

} // namespace VelLox::Gui
