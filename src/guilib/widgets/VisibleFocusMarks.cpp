#include "guilib/widgets/VisibleFocusMarks.h"

#include "guilib/widgets/ReadablePlaceholders.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace VelLox::Gui::VisibleFocusMarks {

namespace {

constexpr double MinimumContrast = 3.0;

bool hasFocus(const QStyleOption* option)
{
    return option && (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled);
}

// The platform style marks buttons, check boxes and rows once the keyboard has moved the focus (not after
// a click); the ring follows the same rule.
bool keyboardFocus(const QStyleOption* option)
{
    return option->state & QStyle::State_KeyboardFocusChange;
}

// A two-pixel ring just inside `rect`, rounded as the platform's marks are.
void drawRing(QPainter* painter, const QRect& rect, const QPalette& palette)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(ink(palette), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 2, 2);
    painter->restore();
}

} // namespace

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor ink(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    QColor shade = palette.color(QPalette::Highlight).toHsl();
    // Lighter in steps until it stands out from both grounds; white at the end.
    for (int lightness = shade.lightness(); lightness <= 255; lightness += 8) {
        const QColor tried = QColor::fromHsl(shade.hslHue(), shade.hslSaturation(), lightness).toRgb();
        if (ReadablePlaceholders::contrast(tried, window) >= MinimumContrast &&
            ReadablePlaceholders::contrast(tried, base) >= MinimumContrast)
            return tried;
    }
    return Qt::white;
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    if (!option || !isDark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    switch (element) {
    case PE_FrameFocusRect:
        // List rows, check boxes and radio buttons: the ring in place of the platform's faint one.
        if (keyboardFocus(option))
            drawRing(painter, option->rect, option->palette);
        return;
    case PE_FrameLineEdit:
    case PE_PanelLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (hasFocus(option))
            drawRing(painter, option->rect, option->palette);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButtonBevel && option && isDark(option->palette) && hasFocus(option) &&
        keyboardFocus(option))
        drawRing(painter, option->rect, option->palette);
}

void install()
{
    if (dynamic_cast<Style*>(QApplication::style()))
        return;
    // The application owns the style; the proxy takes a fresh copy of the platform's.
    QApplication::setStyle(new Style(QApplication::style()->name()));
}

} // namespace VelLox::Gui::VisibleFocusMarks
