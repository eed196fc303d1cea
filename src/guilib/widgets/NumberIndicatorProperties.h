#pragma once

#include <QColor>

#include <cstdint>

namespace VelLox::Gui {

// What every count badge keeps: its count, colours, corner radius and whether a zero hides it.
class NumberIndicatorProperties
{
public:
    // The platform's orange.
    static QColor defaultFillColor() { return QColor(255, 149, 0); }

    virtual ~NumberIndicatorProperties() = default;

    std::int64_t count() const { return m_count; }
    QColor fillColor() const { return m_fillColor; }
    virtual void setFillColor(const QColor& colour) { m_fillColor = colour; }
    QColor textColor() const { return m_textColor; }
    virtual void setTextColor(const QColor& colour) { m_textColor = colour; }
    // 0: half the height.
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    bool hideIfZero() const { return m_hideIfZero; }
    void setHideIfZero(bool hide) { m_hideIfZero = hide; }
    bool shouldHide() const { return m_hideIfZero && m_count == 0; }
    // The count as the badges write it.
    QString countText() const { return QString::number(static_cast<unsigned long>(m_count)); }

protected:
    // False when the count was already this.
    bool storeCount(std::int64_t count)
    {
        const bool changed = count != m_count;
        m_count = count;
        return changed;
    }

private:
    std::int64_t m_count = 0;
    QColor m_fillColor = defaultFillColor();
    QColor m_textColor = Qt::black;
    double m_radius = 0;
    bool m_hideIfZero = false;
};

} // namespace VelLox::Gui
