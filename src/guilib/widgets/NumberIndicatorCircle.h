#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace VelLox::Gui {

// A count in a circle; digits wider than the circle's font size shrink the font so they fit. Main thread.
class NumberIndicatorCircle : public QWidget
{
    Q_OBJECT

public:
    explicit NumberIndicatorCircle(QWidget* parent = nullptr);

    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& colour) { m_fillColor = colour; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& colour) { m_textColor = colour; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    bool hideIfZero() const { return m_hideIfZero; }
    void setHideIfZero(bool hide) { m_hideIfZero = hide; }
    bool shouldHide() const { return m_hideIfZero && m_count == 0; }

    // The font the digits are drawn in for a circle of radius r: r × 1.414 − 1, scaled down by the
    // digits' width where they are wider than that.
    QFont fontForRadius(double r) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t m_count = 0;
    QColor m_fillColor;
    QColor m_textColor = Qt::black;
    double m_radius = 0;
    bool m_hideIfZero = false;
};

} // namespace VelLox::Gui
