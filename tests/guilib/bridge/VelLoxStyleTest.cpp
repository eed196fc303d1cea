/*
 * Pins the colours, fonts and spacing that VelLoxStyle hands out, then checks how it fits them to
 * a palette. The first tests compare fixed values and object identity. The last one builds a light
 * and a dark palette, passes them through shownOn and readableTextOn, and then checks the outcome
 * of fillBackground on a real widget and its child label.
 */
#include "guilib/bridge/VelLoxStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace VelLox::Gui {
namespace {

TEST(VelLoxStyle, ColoursAreMadeOnceFromTheirGreys)
{
    // Addresses are compared, not values: two equal copies would fail here.
    EXPECT_EQ(&VelLoxStyle::panelDividerColor(), &VelLoxStyle::panelDividerColor());
    EXPECT_EQ(&VelLoxStyle::detailRightBackgroundColor(), &VelLoxStyle::detailRightBackgroundColor());
    EXPECT_EQ(VelLoxStyle::detailSectionBackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(VelLoxStyle::detailSectionHeaderColor().alpha(), 0);

    const struct
    {
        const QColor& colour;
        int grey; // of 255
    } greys[] = {
        {VelLoxStyle::viewPaneBackgroundColor(), 230},   {VelLoxStyle::panelDividerColor(), 217},
        {VelLoxStyle::detailRightBackgroundColor(), 61}, {VelLoxStyle::detailTabFontColor(), 64},
        {VelLoxStyle::detailTagTitleColor(), 102},       {VelLoxStyle::detailItemHoverOutlineColor(), 153},
        {VelLoxStyle::navigationButtonColor(), 123},     {VelLoxStyle::navigationButtonDisabledColor(), 196},
        {VelLoxStyle::detailTagInfoColor(), 0},          {VelLoxStyle::detailNavBarColor(), 242},
    };
    for (const auto& g : greys) {
        EXPECT_EQ(g.colour.red(), g.grey);
        EXPECT_EQ(g.colour.green(), g.colour.blue());
        EXPECT_EQ(g.colour.alpha(), 255);
    }
    // 123/255 is about 0.4824. A grey written as 0.48 would give 122.4 of 255, which this
    // comparison of fractions tells apart.
    EXPECT_FLOAT_EQ(VelLoxStyle::navigationButtonColor().redF(), float(123.0 / 255.0))
        << "exact, not rounded";
    EXPECT_FALSE(VelLoxStyle::tablesUseAlternatingRows());
}

TEST(VelLoxStyle, FontsAreTheGeneralAndTheSmallestReadableSystemFonts)
{
    EXPECT_EQ(VelLoxStyle::detailTitleFont(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(VelLoxStyle::detailTagInfoFont(),
              QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));
    EXPECT_EQ(&VelLoxStyle::detailTagInfoFont(), &VelLoxStyle::detailTagInfoFont());
    EXPECT_EQ(VelLoxStyle::detailTagLineSpacing(),
              VelLoxStyle::lineSpacingForFont(VelLoxStyle::detailTagInfoFont()));
}

TEST(VelLoxStyle, TagLineSpacingIsHalfThePointSizeRoundedUp)
{
    // Half of 11 is 5.5 and goes up to 6. Half of 12.5 is 6.25 and goes up to 7, where rounding to
    // the nearest would give 6.
    const struct
    {
        qreal points;
        qreal spacing;
    } cases[] = {{11, 6}, {13, 7}, {12, 6}, {12.5, 7}};
    for (const auto& c : cases) {
        QFont font;
        font.setPointSizeF(c.points);
        EXPECT_EQ(VelLoxStyle::lineSpacingForFont(font), c.spacing) << c.points;
    }
    // A font sized in pixels reports -1 as its point size. Half of that rounded up is 0, so a
    // positive spacing has to come from another measure.
    QFont pixelSized;
    pixelSized.setPixelSize(20);
    ASSERT_EQ(pixelSized.pointSizeF(), -1);
    EXPECT_GT(VelLoxStyle::lineSpacingForFont(pixelSized), 0) << "measured by the size shown";
}

QPalette paletteOf(const QColor& window, const QColor& text)
{
    QPalette palette;
    // The Disabled group keeps its defaults, so colours read for a disabled widget would not be
    // the ones given here.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    return palette;
}

// The fixed light bars stay as they are under a light palette; under a dark one they follow its window, and
// the text on them is always one that stands out.
TEST(VelLoxStyle, FixedBarsStayReadableUnderLightAndDarkPalettes)
{
    const QColor lightGrey = VelLoxStyle::viewPaneBackgroundColor();
    const QPalette light = paletteOf(QColor(239, 239, 239), Qt::black);
    const QPalette dark = paletteOf(QColor(53, 53, 53), QColor(230, 230, 230));

    EXPECT_EQ(VelLoxStyle::shownOn(lightGrey, light), lightGrey);
    const QColor onDark = VelLoxStyle::shownOn(lightGrey, dark);
    EXPECT_LT(onDark.lightnessF(), 0.5f);
    EXPECT_GT(onDark.lightness(), QColor(53, 53, 53).lightness()) << "a shade apart from the window";
    EXPECT_EQ(VelLoxStyle::shownOn(QColor(Qt::black), dark), QColor(Qt::black)) << "dark fixed colours stay";

    struct Case
    {
        QColor background;
        QColor text;
        QColor shown;
    };
    // Text that stands out is kept, such as 230 on 62. Text too close to its background gives way
    // to black or white: 230 on 230 turns black, 40 on 62 turns white. An invalid colour is
    // replaced as well.
    const Case cases[] = {
        {lightGrey, Qt::black, Qt::black},
        {lightGrey, QColor(230, 230, 230), Qt::black},
        {QColor(62, 62, 62), QColor(230, 230, 230), QColor(230, 230, 230)},
        {QColor(62, 62, 62), QColor(40, 40, 40), Qt::white},
        {lightGrey, QColor(), Qt::black},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelLoxStyle::readableTextOn(c.background, c.text), c.shown)
            << c.background.name().toStdString() << " " << c.text.name().toStdString();

    for (const QPalette& palette : {light, dark}) {
        QWidget bar;
        bar.setPalette(palette);
        // The label is given no palette of its own. It takes the bar's by inheritance, so reading
        // its colours shows that the change reaches child widgets.
        auto* label = new QLabel(QStringLiteral("Contents"), &bar);
        VelLoxStyle::fillBackground(&bar, lightGrey);
        EXPECT_TRUE(bar.autoFillBackground());
        const QColor ground = bar.palette().color(QPalette::Window);
        EXPECT_EQ(ground, VelLoxStyle::shownOn(lightGrey, palette));
        // Lightness runs from 0 to 1. Black text on the unchanged light grey, 230/255 or about
        // 0.90, leaves a gap of 0.90, twice the 0.45 asked for.
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText})
            EXPECT_GE(std::abs(label->palette().color(role).lightnessF() - ground.lightnessF()), 0.45f);
    }
}

} // namespace
} // namespace VelLox::Gui
