/*
 * Holds the fixed status colours and turns a colour into text with 16-bit component values.
 */
#include "guilib/widgets/ColorCategories.h"

#include <algorithm>

namespace VelLox::Gui {

namespace {

constexpr double kComponentScale = 65536;
constexpr int kLargestComponent = 65535;

int component(double value)
{
    // The clamp is needed because the scale is one above the largest component: 0.5 gives 32768,
    // but 1.0 would give 65536. Negative components become 0.
    return std::clamp(static_cast<int>(value * kComponentScale), 0, kLargestComponent);
}

} // namespace

QColor vl_shareExpiredColor()
{
    return QColor(140, 37, 37);
}

QColor vl_checkedInStatusColor()
{
    return QColor(34, 177, 76);
}

QColor vl_checkedOutStatusColor()
{
    return QColor(163, 73, 164);
}

QColor vl_connectedStatusColor()
{
    return QColor(34, 177, 76);
}

QColor vl_disconnectedStatusColor()
{
    return QColor(214, 41, 41);
}

QString RGBString(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return QStringLiteral("{%1, %2, %3}")
        .arg(component(rgb.redF()))
        .arg(component(rgb.greenF()))
        .arg(component(rgb.blueF()));
}

} // namespace VelLox::Gui
