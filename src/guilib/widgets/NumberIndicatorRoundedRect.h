#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace VelLox::Gui {

// The digits of a count as the badge draws them.
struct BadgeText
{
    QString text;
    QFont font;
    QColor foreground;
    QColor background;
};

// A count in a rounded badge beside a row (the sidebar's totals and changed items). The font and the text
// are caches: made on first use, the text dropped by another count, both dropped by another height.
// Main thread.
class NumberIndicatorRoundedRect : public QWidget
{
    Q_OBJECT

public:
    static QColor defaultFillColor();

    explicit NumberIndicatorRoundedRect(QWidget* parent = nullptr);

    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& colour) { m_fillColor = colour; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& colour) { m_textColor = colour; }
    // 0: half the height.
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    bool hideIfZero() const { return m_hideIfZero; }
    void setHideIfZero(bool hide) { m_hideIfZero = hide; }
    bool shouldHide() const { return m_hideIfZero && m_count == 0; }
    // A given font is the base of fontForHeight until the next height change.
    const std::optional<QFont>& font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    const std::optional<BadgeText>& attributedString() const { return m_attributedString; }

    // As wide as the digits plus half the height on each side.
    QSizeF sizeThatFits(const QSizeF& size) const;
    QFont fontForHeight(double height) const;
    BadgeText attributedStringForHeight(double height) const;
    // Resizes; another height drops both caches.
    void setFrameSize(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::int64_t m_count = 0;
    QColor m_fillColor;
    QColor m_textColor = Qt::black;
    double m_radius = 0;
    bool m_hideIfZero = false;
    std::optional<QFont> m_font;
    std::optional<BadgeText> m_attributedString;
};

} // namespace VelLox::Gui
