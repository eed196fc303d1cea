#pragma once

#include <QColor>
#include <QWidget>

namespace VelLox::Gui {

// The changed-item dot: the oval inscribed in its bounds. Main thread.
class ChangedIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ChangedIndicator(QWidget* parent = nullptr);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& colour) { m_fillColor = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fillColor;
};

} // namespace VelLox::Gui
