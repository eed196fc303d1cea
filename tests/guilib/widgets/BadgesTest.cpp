/*
 * Checks the small count badges and the changed dot by the fonts and sizes they compute and by the
 * pixels they draw. Expected values come from the rules for height, radius and digit width,
 * measured with the widget's own font so that they hold on any machine. A badge keeps its text and
 * font once painted, so one test paints first and then looks at which changes discard them. The
 * last test lays the widgets out in a row and saves a picture.
 */
#include "guilib/widgets/ChangedIndicator.h"
#include "guilib/widgets/NumberIndicatorButton.h"
#include "guilib/widgets/NumberIndicatorCircle.h"
#include "guilib/widgets/NumberIndicatorRoundedRect.h"

#include "qtsupport/QtTestHelpers.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(NumberIndicatorRoundedRect, FontFollowsTheHeight)
{
    const struct
    {
        double height;
        double points;
    } cases[] = {{16, 12}, {14, 10}, {30, 12}, {10, 6}};
    NumberIndicatorRoundedRect badge;
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(badge.fontForHeight(c.height).pointSizeF(), c.points) << c.height;
    QFont large = badge.fontForHeight(16);
    // The badge's own font is a second ceiling. At height 16 a 20-point font still gives 12, but a
    // 9-point one gives 9.
    large.setPointSizeF(20);
    badge.setFont(large);
    EXPECT_DOUBLE_EQ(badge.fontForHeight(16).pointSizeF(), 12);
    large.setPointSizeF(9);
    badge.setFont(large);
    EXPECT_DOUBLE_EQ(badge.fontForHeight(16).pointSizeF(), 9);
}

TEST(NumberIndicatorRoundedRect, WidthIsTheDigitsAndHalfTheHeightEachSide)
{
    NumberIndicatorRoundedRect badge;
    for (const std::int64_t count : {7, 42, 12345}) {
        badge.setCount(count);
        const QSizeF fitting = badge.sizeThatFits(QSizeF(100, 16));
        // Measured with the font the badge picks for this height. At height 16 the padding is 8 on
        // each side, so the total is the digits' width plus 16.
        const double digits =
            QFontMetricsF(badge.fontForHeight(16)).horizontalAdvance(QString::number(count));
        EXPECT_DOUBLE_EQ(fitting.width(), digits + 16) << count;
        EXPECT_DOUBLE_EQ(fitting.height(), 16);
    }
}

TEST(NumberIndicatorRoundedRect, CachesDropOnAnotherCountOrHeightAndZeroHides)
{
    NumberIndicatorRoundedRect badge;
    badge.resize(30, 16);
    badge.setCount(9);
    // Painting is what fills the cached text and font, so this has to come before they are looked
    // at.
    badge.grab();
    ASSERT_TRUE(badge.attributedString() && badge.font());
    // Setting the count it already has keeps the cached text.
    badge.setCount(9);
    EXPECT_TRUE(badge.attributedString());
    badge.setCount(10);
    EXPECT_FALSE(badge.attributedString());
    badge.grab();
    EXPECT_EQ(badge.attributedString()->text, "10");
    // Only the width changes here, from 30 to 40, so both caches stay. The next call changes the
    // height, on which the font depends, and both are dropped.
    badge.setFrameSize(QSize(40, 16));
    EXPECT_TRUE(badge.attributedString() && badge.font());
    badge.setFrameSize(QSize(40, 14));
    EXPECT_FALSE(badge.attributedString());
    EXPECT_FALSE(badge.font());

    badge.setHideIfZero(true);
    EXPECT_FALSE(badge.shouldHide());
    badge.setCount(0);
    EXPECT_TRUE(badge.shouldHide());
    QImage drawn(badge.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    // DrawChildren without the window background leaves the image transparent unless the badge
    // itself paints. The pixel read below is the middle of the 40 by 14 badge.
    badge.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(drawn.pixelColor(20, 7).alpha(), 0);
}

TEST(NumberIndicatorCircle, WideDigitsShrinkTheFont)
{
    NumberIndicatorCircle circle;
    circle.setCount(7);
    const double radius = 10;
    // For radius 10 this is 13.14 points, the size used as long as the digits fit.
    const double size = radius * 1.414 - 1;
    EXPECT_DOUBLE_EQ(circle.fontForRadius(radius).pointSizeF(), size);
    circle.setCount(88888);
    const QFont shrunk = circle.fontForRadius(radius);
    EXPECT_LT(shrunk.pointSizeF(), size);
    QFont full = shrunk;
    full.setPointSizeF(size);
    const double width = QFontMetricsF(full).horizontalAdvance("88888");
    // The font shrinks by the ratio of available size to digit width. If the digits measured 26.28
    // at 13.14 points, the result would be half of that, 6.57.
    EXPECT_NEAR(shrunk.pointSizeF(), size * size / width, 0.01);
}

TEST(NumberIndicatorButton, AnswersHideForAZeroItIsToldToHide)
{
    NumberIndicatorButton button;
    button.setHideIfZero(true);
    // Holds before any count is set, so a new button counts as zero.
    EXPECT_TRUE(button.shouldHide());
    button.setCount(3);
    EXPECT_EQ(button.text(), "3");
    EXPECT_FALSE(button.shouldHide());
    button.setFrameSize(QSize(30, 10));
    // The button refits its font to the frame; at a height of 10 it may be 6 points at most.
    EXPECT_LE(button.font().pointSizeF(), 6);
}

TEST(ChangedIndicator, FillsTheInscribedOval)
{
    for (const QSize size : {QSize(14, 8), QSize(14, 14)}) {
        ChangedIndicator dot;
        dot.resize(size);
        QImage drawn(size, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        dot.render(&drawn);
        // The middle has the fill colour while the corner stays transparent, for a flat oval as
        // well as for a circle.
        EXPECT_EQ(drawn.pixelColor(size.width() / 2, size.height() / 2).rgb(), dot.fillColor().rgb());
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(CountBadges, Picture)
{
    QWidget row;
    row.setObjectName("countBadges");
    auto* layout = new QHBoxLayout(&row);
    layout->addWidget(new QLabel("Checked out"));
    for (const std::int64_t count : {3, 42, 1250}) {
        auto* badge = new NumberIndicatorRoundedRect;
        badge->setCount(count);
        // toSize() rounds to the nearest pixel, so a width of 30.4 would become 30 and clip the
        // digits; the extra pixel makes it 31.
        badge->setFixedSize(badge->sizeThatFits(QSizeF(200, 16)).toSize() + QSize(1, 0));
        layout->addWidget(badge);
    }
    auto* changed = new NumberIndicatorRoundedRect;
    changed->setCount(2);
    changed->setFillColor(QColor(0, 122, 255));
    changed->setTextColor(Qt::white);
    changed->setFixedSize(changed->sizeThatFits(QSizeF(200, 16)).toSize() + QSize(1, 0));
    layout->addWidget(changed);
    auto* circle = new NumberIndicatorCircle;
    circle->setCount(128);
    circle->setFixedSize(18, 18);
    layout->addWidget(circle);
    auto* dot = new ChangedIndicator;
    dot->setFixedSize(8, 8);
    layout->addWidget(dot);
    layout->addStretch();
    row.resize(360, 30);
    // The look is not compared with anything; the test fails if no picture was produced.
    EXPECT_FALSE(VelLox::Test::grabToPng(&row, "count-badges").isEmpty());
}

} // namespace
} // namespace VelLox::Gui
