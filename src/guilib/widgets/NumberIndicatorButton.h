#pragma once

#include <QColor>
#include <QPushButton>

#include <cstdint>

namespace VelLox::Gui {

// A count as the title of a flat inline button. Main thread.
class NumberIndicatorButton : public QPushButton
{
    Q_OBJECT

public:
    explicit NumberIndicatorButton(QWidget* parent = nullptr);

    std::int64_t count() const { return m_count; }
    // Always retitles.
    void setCount(std::int64_t count);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& colour);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& colour);
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    bool hideIfZero() const { return m_hideIfZero; }
    void setHideIfZero(bool hide) { m_hideIfZero = hide; }
    // As the other badges: hidden when asked to hide a zero.
    bool shouldHide() const { return m_hideIfZero && m_count == 0; }

    // Resizes; another height fits the font again.
    void setFrameSize(const QSize& size);
    void updateTitle();
    // A font taller than the height less 4 shrinks to that.
    void updateFontSize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColours();

    std::int64_t m_count = 0;
    QColor m_fillColor;
    QColor m_textColor = Qt::black;
    double m_radius = 0;
    bool m_hideIfZero = false;
};

} // namespace VelLox::Gui
