#pragma once

#include <QColor>
#include <QWidget>

namespace VelLox::Gui {

// A coloured disc filling the view: the status mark of tag tables and tag status lines.
class CircleView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::gray;
};

} // namespace VelLox::Gui
