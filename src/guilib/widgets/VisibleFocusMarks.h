#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

// Focus marks that show on a dark palette. The platform style draws them in a shade of the highlight that
// a dark window nearly swallows (list rows, buttons, check boxes, line edits); under a dark palette this
// style adds a light ring, and under a light one draws exactly what the platform style draws.
namespace VelLox::Gui::VisibleFocusMarks {

// Whether `palette` is dark: its window colour darker than the middle grey.
bool isDark(const QPalette& palette);
// The ink of the ring under `palette`: the highlight made light enough to stand out from the window and
// the base (a contrast of at least 3).
QColor ink(const QPalette& palette);

class Style : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Puts the style over the application's own, once. Main thread, after the application is made.
void install();

} // namespace VelLox::Gui::VisibleFocusMarks
