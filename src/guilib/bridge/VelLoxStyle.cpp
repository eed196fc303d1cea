/*
 * Supplies the fixed greys and system fonts of the interface and fits bar colours to a dark
 * palette. Many getters return references into one block of values built together on first use,
 * and others keep a static of their own. Those values then stay for the life of the program, so a
 * later change of system font does not reach the cached fonts. fillBackground joins the adapting
 * steps: shownOn picks the colour to paint, then readableTextOn checks the text against that
 * colour and not against the one passed in.
 */
#include "guilib/bridge/VelLoxStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace VelLox::Gui {

namespace {

// An opaque grey: 0 is black, 1 is white, and the level must lie within that range for fromRgbF.
QColor white(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// The values made together before the first use of any of them.
struct InitialValues
{
    QColor viewPaneBackground = white(0.9);
    QColor panelDivider = white(0.85);
    QColor detailNavBar = white(0.95);
    QColor detailControlBar = white(0.95);
    // Fully transparent, so a header painted with it lets whatever lies beneath show through.
    QColor detailSectionHeader = QColor(Qt::transparent);
    QColor detailTagGroup = QColor(Qt::black);
    QFont detailTagGroupFont = VelLoxStyle::smallSystemFont();
    QColor detailTagTitle = white(0.4);
    QFont detailTagTitleFont = VelLoxStyle::smallSystemFont();
    QColor detailTagInfo = QColor(Qt::black);
    QFont detailTagInfoFont = VelLoxStyle::smallSystemFont();
    QColor searchPanelBackground = white(0.9);
    QColor detailItemHoverBackground = white(0.95);
    QColor detailItemHoverOutline = white(0.6);
};

const InitialValues& initial()
{
    // Built on the first call and not at program load, because the font members ask QFontDatabase,
    // which needs the application object to exist.
    static const InitialValues values;
    return values;
}

} // namespace

QColor VelLoxStyle::readableTextOn(const QColor& background, const QColor& text)
{
    // Lightness apart by less than this reads as grey on grey.
    constexpr float minimumContrast = 0.45f;
    const float ground = background.lightnessF();
    // An invalid text colour falls through to black or white. On a 0.95 grey, black text differs
    // by 0.95 and is kept, while white text differs by 0.05 and is replaced by black.
    if (text.isValid() && std::abs(text.lightnessF() - ground) >= minimumContrast)
        return text;
    // Splitting at 0.5 leaves the chosen colour at least 0.5 away from the ground, which is above
    // minimumContrast.
    return ground < 0.5f ? QColor(Qt::white) : QColor(Qt::black);
}

QColor VelLoxStyle::shownOn(const QColor& fixed, const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    // A fixed colour that is itself dark is kept under a dark palette too, since only light ones
    // would stand out as strips.
    if (window.lightnessF() >= 0.5f || fixed.lightnessF() < 0.5f)
        return fixed;
    constexpr int shade = 115;
    // A factor of 115 raises the HSV value by 15 percent, so a window grey of 0.20 becomes about
    // 0.23.
    return window.lighter(shade);
}

void VelLoxStyle::fillBackground(QWidget* widget, const QColor& background)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Must be worked out before Window is overwritten below, as shownOn judges light or dark by
    // the palette's own window colour.
    const QColor shown = shownOn(background, palette);
    palette.setColor(QPalette::Window, shown);
    // The Disabled group is left out, so disabled text keeps the palette's colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(group, role, readableTextOn(shown, palette.color(group, role)));
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

QFont VelLoxStyle::regularSystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

QFont VelLoxStyle::smallSystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
}

const QColor& VelLoxStyle::viewPaneBackgroundColor()
{
    return initial().viewPaneBackground;
}

const QColor& VelLoxStyle::detailRightBackgroundColor()
{
    static const QColor color = white(0.24);
    return color;
}

QColor VelLoxStyle::detailSectionBackgroundColor()
{
    return QColor(Qt::white);
}

const QColor& VelLoxStyle::panelDividerColor()
{
    return initial().panelDivider;
}

const QColor& VelLoxStyle::detailNavBarColor()
{
    return initial().detailNavBar;
}

const QColor& VelLoxStyle::detailControlBarColor()
{
    return initial().detailControlBar;
}

const QColor& VelLoxStyle::detailSectionHeaderTextColor()
{
    static const QColor color(Qt::black);
    return color;
}

const QFont& VelLoxStyle::detailSectionHeaderFont()
{
    static const QFont font = smallSystemFont();
    return font;
}

const QFont& VelLoxStyle::detailTitleFont()
{
    static const QFont font = regularSystemFont();
    return font;
}

const QFont& VelLoxStyle::detailToolbarButtonFont()
{
    static const QFont font = regularSystemFont();
    return font;
}

const QColor& VelLoxStyle::detailTabFontColor()
{
    static const QColor color = white(0.25);
    return color;
}

const QColor& VelLoxStyle::detailSectionHeaderColor()
{
    return initial().detailSectionHeader;
}

const QColor& VelLoxStyle::detailTagGroupColor()
{
    return initial().detailTagGroup;
}

const QFont& VelLoxStyle::detailTagGroupFont()
{
    return initial().detailTagGroupFont;
}

const QColor& VelLoxStyle::detailTagTitleColor()
{
    return initial().detailTagTitle;
}

const QFont& VelLoxStyle::detailTagTitleFont()
{
    return initial().detailTagTitleFont;
}

const QColor& VelLoxStyle::detailTagInfoColor()
{
    return initial().detailTagInfo;
}

const QFont& VelLoxStyle::detailTagInfoFont()
{
    return initial().detailTagInfoFont;
}

qreal VelLoxStyle::lineSpacingForFont(const QFont& font)
{
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    // A 9 point font gives 4.5 and so 5; a 12 point font gives 6.
    return std::ceil(points * 0.5);
}

qreal VelLoxStyle::detailTagLineSpacing()
{
    return lineSpacingForFont(detailTagInfoFont());
}

const QColor& VelLoxStyle::searchPanelBackgroundColor()
{
    return initial().searchPanelBackground;
}

const QColor& VelLoxStyle::detailItemHoverBackgroundColor()
{
    return initial().detailItemHoverBackground;
}

const QColor& VelLoxStyle::detailItemHoverOutlineColor()
{
    return initial().detailItemHoverOutline;
}

QString VelLoxStyle::addImageName()
{
    return QStringLiteral("list-add");
}

QString VelLoxStyle::delImageName()
{
    return QStringLiteral("list-remove");
}

const QColor& VelLoxStyle::navigationButtonColor()
{
    // Dividing by 255 expresses the 8-bit grey level 123 in the 0 to 1 range that white() takes.
    static const QColor color = white(123.0 / 255.0);
    return color;
}

const QColor& VelLoxStyle::navigationButtonDisabledColor()
{
    static const QColor color = white(196.0 / 255.0);
    return color;
}

} // namespace VelLox::Gui
