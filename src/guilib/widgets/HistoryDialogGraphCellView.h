#pragma once

#include <QWidget>

namespace VelLox::Gui {

// The version-graph cell: a ring per row and a line joining the rings of consecutive rows, so the list
// reads as one chain from the top row to the bottom row. The row delegate paints the same picture with
// paintGraph. Main thread.
class HistoryDialogGraphCellView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RingSize = 16;
    static constexpr int RingLeft = 7;

    using QWidget::QWidget;

    // isFirst: the top row; isLast: the bottom row of at least two; isSingle: the only row.
    void configIsFirst(bool isFirst, bool isLast, bool isSingle);
    bool isFirst() const { return m_isFirst; }
    bool isLast() const { return m_isLast; }
    bool isSingle() const { return m_isSingle; }

    // Top-down: the top row's line runs from its ring down to the bottom edge, the bottom row's from the
    // top edge down to its ring, a middle row's both ways; the inside of the ring stays free.
    static void paintGraph(QPainter& painter, const QRect& rect, bool isFirst, bool isLast, bool isSingle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isFirst = false;
    bool m_isLast = false;
    bool m_isSingle = false;
};

} // namespace VelLox::Gui
