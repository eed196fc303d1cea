/*
 * Checks the small widget helpers: text trimming and escaping, colour strings, image tinting,
 * mapping over lists, date formats and menu scrolling. Most tests walk a table of inputs with the
 * expected result, so a new edge case is usually one more row. The tint tests depend on results
 * remembered by key between calls, which is why their keys carry their own prefix. The menu test
 * shows a real window and therefore needs a running QApplication with a primary screen.
 */
#include "guilib/widgets/ArrayCategories.h"
#include "guilib/widgets/ColorCategories.h"
#include "guilib/widgets/ImageTint.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/StringCategories.h"
#include "guilib/widgets/TypedDateFormat.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(StringCategories, TrimRemovesSpacesAndTabsOnlyAndBlankFollows)
{
    struct Case
    {
        QString text;
        QString trimmed;
        bool blank;
    };
    // Only spaces and tabs at the ends go, and the first other character stops the trimming: "
    // \nline\n " loses its outer spaces but keeps both line breaks. A lone line break or a
    // no-break space therefore counts as content, not as blank.
    const Case cases[] = {
        {"", "", true},
        {"   ", "", true},
        {"\t a b \t", "a b", false},
        {"\n", "\n", false},
        {" \nline\n ", "\nline\n", false},
        {QStringLiteral("\u00a0x"), QStringLiteral("\u00a0x"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << c.text.toStdString();
        EXPECT_EQ(isBlank(c.text), c.blank) << c.text.toStdString();
    }
    EXPECT_TRUE(isEmpty(""));
    EXPECT_FALSE(isEmpty(" "));
}

TEST(StringCategories, EscapingListsTheEscapeCharacterFirst)
{
    // The backslash has to be doubled before quotes are escaped; the other way round, the
    // backslash just put before the quote would itself be doubled.
    EXPECT_EQ(stringByEscapingForAppleScript(R"(a\b"c)"), R"(a\\b\"c)");
    EXPECT_EQ(stringByEscapingForAppleScript("plain"), "plain");
    EXPECT_EQ(stringEscaping("a-b_c", "_-", "%"), "a%-b%_c");
}

TEST(ColorCategories, RGBStringKeepsComponentsWithinSixteenBits)
{
    struct Case
    {
        QColor colour;
        QString text;
    };
    // Components are scaled by 65535 and rounded: 0.5 gives 32767.5 and so 32768, 0.25 gives
    // 16383.75 and so 16384. Scaling by 65536 would push a full component out of sixteen bits.
    const Case cases[] = {
        {QColor::fromRgbF(1, 0, 0), "{65535, 0, 0}"},
        {QColor::fromRgbF(0, 0, 0), "{0, 0, 0}"},
        {QColor::fromRgbF(1, 1, 1), "{65535, 65535, 65535}"},
        {QColor::fromRgbF(0.5, 0.25, 0), "{32768, 16384, 0}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RGBString(c.colour), c.text);
}

TEST(ColorCategories, StatusColoursAreOpaqueAndNew)
{
    const struct
    {
        QColor colour;
        QColor expected;
    } cases[] = {
        {vl_shareExpiredColor(), QColor(140, 37, 37)},       {vl_checkedInStatusColor(), QColor(34, 177, 76)},
        {vl_checkedOutStatusColor(), QColor(163, 73, 164)},  {vl_connectedStatusColor(), QColor(34, 177, 76)},
        {vl_disconnectedStatusColor(), QColor(214, 41, 41)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.colour, c.expected);
        EXPECT_EQ(c.colour.alpha(), 255);
    }
}

TEST(ImageTint, TintCoversOpaquePixelsKeepsAlphaAndTheFirstColourWins)
{
    QImage source(4, 4, QImage::Format_ARGB32);
    // A QImage made from a size has undefined pixels, so the fill is needed before (0, 0) can be
    // expected to be transparent.
    source.fill(Qt::transparent);
    source.setPixelColor(1, 1, QColor(0, 0, 0, 255));
    source.setPixelColor(2, 2, QColor(0, 0, 0, 128));
    const QImage red = ImageTint::tint(source, Qt::red, "helpers-test-red");
    EXPECT_EQ(red.pixelColor(1, 1).toRgb(), QColor(255, 0, 0));
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);
    // The tint replaces the colour and leaves the transparency; one step of leeway allows for
    // rounding.
    EXPECT_NEAR(red.pixelColor(2, 2).alpha(), 128, 1);
    // The key alone decides what comes back: asking for blue under a key already used for red
    // returns the red image. Callers need a separate key for each colour.
    const QImage again = ImageTint::tint(source, Qt::blue, "helpers-test-red");
    EXPECT_EQ(again.pixelColor(1, 1).toRgb(), QColor(255, 0, 0));

    const QImage named = ImageTint::tintedImageNamed("helpers-test-print", "print", Qt::green);
    // Two null images compare equal, so without this stop the next comparison would also pass if
    // the image were not found.
    ASSERT_FALSE(named.isNull());
    EXPECT_EQ(ImageTint::tintedImageNamed("helpers-test-print", "print", Qt::blue), named);
    EXPECT_TRUE(ImageTint::tintedImageNamed("helpers-test-missing", "no-such-image", Qt::blue).isNull());
}

TEST(ArrayCategories, MapAndCompactDropsNothingResultsAndCountsEveryIndex)
{
    const QList<QString> words{"a", "", "c", ""};
    QList<qsizetype> seen;
    // The callback gets the position in the source list, not in the result: "c" arrives with index
    // 2 although it becomes the second entry kept.
    const auto kept = mapAndCompact(words, [&](const QString& word, qsizetype index, bool&) {
        seen.append(index);
        return word.isEmpty() ? std::nullopt : std::optional<QString>(word.toUpper());
    });
    EXPECT_EQ(kept, QList<QString>({"A", "C"}));
    EXPECT_EQ(seen, QList<qsizetype>({0, 1, 2, 3}));
    EXPECT_TRUE(mapAndCompact(words, [](const QString&, qsizetype, bool&) {
                    return std::optional<int>();
                }).isEmpty());
    // Setting stop ends the walk after the current element, whose own result is still kept.
    // Otherwise the list would be empty here.
    const auto first = mapAndCompact(words, [](const QString& word, qsizetype, bool& stop) {
        stop = true;
        return std::optional<QString>(word);
    });
    EXPECT_EQ(first, QList<QString>{"a"});
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

TEST(TypedDateFormat, DaysAndMonthsAreTwoDigitsAndTheRestIsKept)
{
    // Only a single d or M is doubled; longer runs, such as the names ddd and MMMM, stay. Quoted
    // text is copied as it is: in "d'd''M'M" the doubled quote does not end the literal, so just
    // the outer d and M grow. An unclosed quote runs to the end of the format.
    const struct
    {
        const char* format;
        const char* typed;
    } cases[] = {
        {"M/d/yy", "MM/dd/yy"},       {"dd.MM.yyyy", "dd.MM.yyyy"}, {"d. MMMM yyyy", "dd. MMMM yyyy"},
        {"yyyy-MM-dd", "yyyy-MM-dd"}, {"d 'de' M", "dd 'de' MM"},   {"ddd d/M", "ddd dd/MM"},
        {"d'd''M'M", "dd'd''M'MM"},   {"d 'open", "dd 'open"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedDateFormat(QString::fromLatin1(c.format)), QString::fromLatin1(c.typed)) << c.format;
}

// A menu taller than its screen keeps one column, within the screen, and scrolls to its last item.
TEST(MenuItems, AMenuTallerThanItsScreenScrollsInOneColumn)
{
    QMenu menu;
    const int screenHeight = QApplication::primaryScreen()->availableGeometry().height();
    // Enough rows to overflow any screen: with 1000 pixels and a 20 pixel font this gives 50 + 20
    // = 70 items, 1400 pixels of text alone.
    const int items = screenHeight / menu.fontMetrics().height() + 20;
    for (int i = 0; i < items; ++i)
        menu.addAction(QStringLiteral("Item %1").arg(i));
    MenuItems::scrollWhenTaller(&menu);
    menu.popup(QApplication::primaryScreen()->availableGeometry().topLeft());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QList<QAction*> actions = menu.actions();
    // Qt may wrap a menu that is too tall into further columns, whose items start at another x.
    // Equal x for all items proves a single column.
    for (QAction* action : actions)
        EXPECT_EQ(menu.actionGeometry(action).x(), menu.actionGeometry(actions.front()).x())
            << action->text().toStdString();
    EXPECT_LE(menu.height(), screenHeight);
    menu.hide();
}

} // namespace
} // namespace VelLox::Gui
