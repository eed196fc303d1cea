#pragma once

#include <QColor>
#include <QPalette>

namespace VelLox::App::DetailColours {

// The details pane follows the palette: its ground is the palette's base and its values and groups the
// base's text. Under a light palette these are the style's white ground and black text.
inline QColor ground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

inline QColor value(const QPalette& palette)
{
    return palette.color(QPalette::Text);
}

// Tag titles stand back from their values: 60 % of the way from the ground to the text, which is the
// style's 40 % grey on white and a light grey on a dark ground.
inline QColor title(const QPalette& palette)
{
    constexpr float share = 0.6f;
    const QColor from = ground(palette);
    const QColor to = value(palette);
    const auto mix = [](float a, float b) { return a + (b - a) * share; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

} // namespace VelLox::App::DetailColours
