#pragma once

#include "guilib/widgets/NumberIndicatorProperties.h"

#include <QFont>
#include <QWidget>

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
class NumberIndicatorRoundedRect : public QWidget, public NumberIndicatorProperties
{
    Q_OBJECT

public:
    explicit NumberIndicatorRoundedRect(QWidget* parent = nullptr);

    void setCount(std::int64_t count);
    // A given font is the base of fontForHeight until the next height change.
    const std::optional<QFont>& font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    const std::optional<BadgeText>& attributedString() const { return m_attributedString; }

    // As wide as the digits plus half the height on each side.
    QSizeF sizeThatFits(const QSizeF& size) const;
    // The width at `height` of a count of `digits` digits, whatever the badge counts now: the room a row
    // keeps for a count that grows.
    double widthForDigits(double height, int digits) const;
    QFont fontForHeight(double height) const;
    BadgeText attributedStringForHeight(double height) const;
    // Resizes; another height drops both caches.
    void setFrameSize(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QFont> m_font;
    std::optional<BadgeText> m_attributedString;
};

} // namespace VelLox::Gui
