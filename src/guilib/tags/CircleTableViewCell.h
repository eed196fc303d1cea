#pragma once

#include <QtWidgets/QWidget>

namespace VelLox::Gui {

class CircleView;

// The validity cell: a disc centred across the cell, `topMargin` below its top.
class CircleTableViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit CircleTableViewCell(QWidget* parent = nullptr);

    CircleView* circleView() const { return m_circleView; }
    double topMargin() const { return m_topMargin; }
    void setTopMargin(double margin);
    QSize circleSize() const { return m_circleSize; }
    void setCircleSize(const QSize& size);
    QColor color() const;
    void setColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCircle();

    CircleView* m_circleView;
    double m_topMargin = 0;
    QSize m_circleSize{12, 12};
};

} // namespace VelLox::Gui
