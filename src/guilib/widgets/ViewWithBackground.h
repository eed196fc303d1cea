#pragma once

#include <QColor>
#include <QWidget>

namespace VelLox::Gui {

// Fills itself with a colour when one is set, under its content. Main thread.
class ViewWithBackground : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    QColor backgroundColor() const { return m_backgroundColor; }
    // Redraws the whole view.
    void setBackgroundColor(const QColor& colour);
    bool isOpaque() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};

} // namespace VelLox::Gui
