/*
 * Draws one row's piece of the chain. The widget only stores the row's position and hands it to
 * the static paintGraph, which needs no widget and so serves other painters too.
 */
#include "guilib/widgets/HistoryDialogGraphCellView.h"

#include <QPainter>

namespace VelLox::Gui {

namespace {

// The first row's line reaches this far from the top edge: just inside the ring's lower stroke.
constexpr int kFirstLineStart = 21;

} // namespace

void HistoryDialogGraphCellView::configIsFirst(bool isFirst, bool isLast, bool isSingle)
{
    m_isLast = isLast;
    m_isFirst = isFirst;
    m_isSingle = isSingle;
    update();
}

void HistoryDialogGraphCellView::paintGraph(QPainter& painter, const QRect& rect, bool isFirst, bool isLast,
                                            bool isSingle)
{
    // The painter may belong to a caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(Qt::NoBrush);
    const qreal h = rect.height();
    const qreal top = rect.top();
    // In a row 28 high the ring spans 6 to 22, and its stroke, 2 wide, covers 21 to 23; the first
    // row's fixed line start of 21 fits that height.
    const qreal ringTop = (h - RingSize) / 2;
    painter.drawEllipse(QRectF(rect.left() + RingLeft, top + ringTop, RingSize, RingSize));
    if (!isSingle) {
        // For a width of 32 this is 15, the ring's centre (7 + 8).
        const qreal x = rect.left() + rect.width() / 2.0 - 1;
        if (isFirst) {
            painter.drawLine(QPointF(x, top + kFirstLineStart), QPointF(x, top + h));
        } else if (isLast) {
            painter.drawLine(QPointF(x, top), QPointF(x, top + ringTop));
        } else {
            painter.drawLine(QPointF(x, top), QPointF(x, top + ringTop));
            painter.drawLine(QPointF(x, top + ringTop + RingSize), QPointF(x, top + h));
        }
    }
    painter.restore();
}

void HistoryDialogGraphCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGraph(painter, rect(), m_isFirst, m_isLast, m_isSingle);
}

} // namespace VelLox::Gui
