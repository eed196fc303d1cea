#include "guilib/bridge/VelLoxStyle.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(VelLoxStyle, ColoursAreMadeOnceFromTheirGreys)
{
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
    QFont pixelSized;
    pixelSized.setPixelSize(20);
    ASSERT_EQ(pixelSized.pointSizeF(), -1);
    EXPECT_GT(VelLoxStyle::lineSpacingForFont(pixelSized), 0) << "measured by the size shown";
}

} // namespace
} // namespace VelLox::Gui
