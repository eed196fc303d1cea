/*
 * Drives the single criterion editors and the parsing and operator lists under them. Most editor
 * tests follow one path: stored data or null goes into a constructor, the test changes the
 * widgets, and criteriaData() is read back for its condition, value and units. Conditions come
 * from SearchConditionFactory, and several checks depend on getting the factory's shared object
 * back. Notices go through the fixture's notification center, where a counter records them in
 * order. Each fixture-based test has one area widget that its editors are placed in, and it must
 * be detached from a local window before that window is destroyed.
 */
#include "SearchTestConnection.h"

#include "app/search/CompareCreator.h"
#include "app/search/CriteriaCompareControl.h"
#include "app/search/CriteriaNumbers.h"
#include "app/search/DateCriteriaView.h"
#include "app/search/IntegerCriteriaView.h"
#include "app/search/PicklistCriteriaView.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/model/PropertyDefArray.h"
#include "support/Midnight.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using DavClient::SearchConditionFactory;

// Reads the item texts in display order, so comparing the result checks order and completeness
// together.
QStringList titles(const QComboBox* popup)
{
    QStringList result;
    for (int i = 0; i < popup->count(); ++i)
        result << popup->itemText(i);
    return result;
}

// Gives an empty string when the control has no condition or the wrapper holds none, so a failed
// selection shows up as a tag mismatch and not as a crash.
std::string selectedTag(const CriteriaCompareControl& control)
{
    const auto condition = control.condition();
    return condition && condition->condition() ? condition->condition()->getTag() : std::string();
}

class CriteriaEditorsTest : public ::testing::Test
{
protected:
    // The layout has to be on the area before an editor is built in it. The body runs after both
    // members exist, so area is ready here.
    CriteriaEditorsTest() { SearchCriteriaDataView::areaLayout(&area); }

    // Looks the definition up in the fixture connection's searchable properties, the same
    // connection the pick list and user editors are given.
    Gui::OCPropertyDefPtr tag(const QString& name)
    {
        return fixture.connection->searchableProperties().tagFromName(name);
    }
    Platform::NotificationCenter* center() { return &fixture.test.notificationCenter(); }

    // Declared before area, so it is destroyed after it: the connection and notification center
    // outlive the widgets.
    SearchTest::Fixture fixture;
    QWidget area;
};

TEST(CriteriaNumbersTest, WholeNumbersAreSigned32BitDigitsOnly)
{
    // At most one sign, then ASCII digits and nothing else: no blanks, separators, points or hex
    // prefixes, and no digits of another script. The limits are those of a signed 32-bit number,
    // so 2147483647 passes and 2147483648, one more, fails.
    const std::pair<const char*, bool> cases[] = {
        {"42", true},          {"+42", true},  {"-7", true},   {"2147483647", true}, {"-2147483648", true},
        {"2147483648", false}, {"4.0", false}, {" 42", false}, {"42 ", false},       {"1,000", false},
        {"", false},           {"+", false},   {"-", false},   {"+-5", false},       {"++5", false},
        {"0x10", false},       {"١٢", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(CriteriaNumbers::isInt32(QString::fromUtf8(text)), valid) << text;
}

TEST(CriteriaNumbersTest, DecimalsAreFiniteAndReadWhole)
{
    // The whole text must be a number with a point as decimal mark, so "3,25" and the trailing
    // blank in "3.25 " fail. An exponent needs digits after it. Words for infinity and NaN are
    // refused, and so is "1e400", which is too large for a double.
    const std::pair<const char*, bool> cases[] = {
        {"3.25", true},   {"-0.5", true}, {".5", true},    {"1e3", true},    {"+1.5", true},
        {"1E-2", true},   {"1e", false},  {"3,25", false}, {"3.25 ", false}, {"abc", false},
        {"", false},      {"inf", false}, {"-INF", false}, {"nan", false},   {"infinity", false},
        {"1e400", false}, {"+-1", false}, {"1e+", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(CriteriaNumbers::decimal(QString::fromUtf8(text)).has_value(), valid) << text;
}

TEST(CriteriaNumbersTest, ByteCountsAreCutTowardZeroAndMustFit64Bits)
{
    struct Case
    {
        const char* text;
        std::int64_t unit;
        std::optional<std::int64_t> bytes;
    };
    // The amount is multiplied by the unit and the fraction dropped: 1.5 * 1048576 = 1572864, and
    // -0.9 becomes 0, not -1. 8589934592 * 1073741824 is exactly 2^63, one past the largest 64-bit
    // value, so there is no result. Near that limit doubles lie 1024 apart: 9223372036854775000 is
    // read as 9223372036854774784, while 9223372036854775807 rounds up to 2^63 and is refused. The
    // lower limit, -2^63, is exact and fits.
    const Case cases[] = {{"1.5", 1048576, 1572864},
                          {"-2", 1024, -2048},
                          {"0.4", 1, 0},
                          {"-0.9", 1, 0},
                          {"8589934592", 1073741824, std::nullopt},
                          {"8589934591.9", 1073741824, 9223372036747401216},
                          {"9223372036854775000", 1, 9223372036854774784},
                          {"9223372036854775807", 1, std::nullopt},
                          {"-9223372036854775808", 1, INT64_MIN},
                          {"inf", 1, std::nullopt},
                          {"nan", 1024, std::nullopt},
                          {"1e300", 1073741824, std::nullopt},
                          {"letters", 1, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(CriteriaNumbers::byteCount(QString::fromUtf8(c.text), c.unit), c.bytes) << c.text;
}

TEST_F(CriteriaEditorsTest, OperatorListsCarryTheFactorysSharedConditions)
{
    // Pairs a fill method with the titles and tags it should produce. Titles and tags run in
    // parallel, so entry i of one belongs to entry i of the other.
    struct Case
    {
        void (CriteriaCompareControl::*fill)();
        QStringList titles;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {&CriteriaCompareControl::addStringItems,
         {"Contains", "Begins With", "Ends With", "Is"},
         {"contains", "startswith", "endswith", "equals"}},
        {&CriteriaCompareControl::addIntItems,
         {"Equals", "Greater than or equal", "Less than or equal"},
         {"int-equals", "int-greater-equal", "int-less-equal"}},
        {&CriteriaCompareControl::addFloatItems,
         {"Equals", "Greater than or equal", "Less than or equal"},
         {"float-equals", "float-greater-equal", "float-less-equal"}},
        {&CriteriaCompareControl::addFileSizeItems,
         {"Greater than or equal", "Less than"},
         {"float-greater-equal", "float-less"}},
        {&CriteriaCompareControl::addDateItems,
         {"Exactly", "On or Before", "On or After", "This Week", "Last Week", "This Month", "Last Month"},
         {"date-equals", "date-on-before", "date-on-after", "date-this-week", "date-last-week",
          "date-this-month", "date-last-month"}},
        {&CriteriaCompareControl::addContentItems,
         {"All Words", "Any Word", "Phrase", "Advanced", "Quick Search"},
         {"content-all", "content-any", "content-phrase", "content-advanced", "quicksearch"}},
    };
    for (const Case& c : cases) {
        // A new control for each case, because the fill methods add items and a reused popup could
        // still hold those of the case before.
        CriteriaCompareControl control(&area, center());
        (control.*c.fill)();
        EXPECT_EQ(titles(control.view()), c.titles);
        // With no selection made, the first item is the selected one.
        EXPECT_EQ(selectedTag(control), c.tags.front());
        for (size_t i = 0; i < c.tags.size(); ++i) {
            control.view()->setCurrentIndex(int(i));
            // Compares the condition object itself with what the factory returns for the tag,
            // which is stricter than comparing tags: the list must hand out the shared instance.
            EXPECT_EQ(control.condition()->condition(), SearchConditionFactory::create(c.tags[i]))
                << c.tags[i];
        }
        // A condition the list does not offer changes nothing.
        control.view()->setCurrentIndex(1);
        // Picks a tag missing from the list under test. Only the date list offers "date-equals",
        // so that list is tried with "contains" instead.
        const std::string foreign = c.tags.front() == "date-equals" ? "contains" : "date-equals";
        control.selectCompareCondition(SearchConditionFactory::create(foreign));
        EXPECT_EQ(control.view()->currentIndex(), 1);
    }
}

TEST_F(CriteriaEditorsTest, ChoosingAnOperatorPostsOnceBeforeTheDelegateIsTold)
{
    struct Delegate : CriteriaCompareDelegate
    {
        SearchTest::NoticeCounter* counter;
        // Starts at -1 so the three outcomes stay apart: -1 means the delegate was never told, 0
        // that it was told before the notice was posted, 1 that the notice came first.
        int noticesWhenTold = -1;
        void onCriteriaCompareChange(CriteriaCompareControl*) override { noticesWhenTold = counter->changed; }
    };
    SearchTest::NoticeCounter counter(fixture.test.notificationCenter());
    Delegate delegate;
    delegate.counter = &counter;
    CriteriaCompareControl control(&area, center());
    control.addDateItems();
    control.setDelegate(&delegate);
    // Index 3 is "This Week". Filling the list, moving the selection and running the handler must
    // together post one notice, so setting the index may not post one of its own.
    control.view()->setCurrentIndex(3);
    control.onPopupCompare();
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(delegate.noticesWhenTold, 1);
    EXPECT_EQ(control.view()->toolTip(), "This Week");
    EXPECT_EQ(counter.senders.value(0), control.view());
}

TEST_F(CriteriaEditorsTest, CompareCreatorChoosesTheListByTheItemType)
{
    using namespace Properties;
    // Builds a pick list whose item type is a decimal, then wraps it in a second pick list. The
    // creator has to follow item types through both levels to reach the decimal.
    auto nested = PickListType::createSingle();
    nested->setItemType(DecimalPropertyType::create());
    auto outer = PickListType::createSingle();
    outer->setItemType(PropertyTypePtr(nested));
    struct Case
    {
        const char* name;
        PropertyTypePtr type;
        QString first;
        QString selected;
    };
    // Text-like types open with "Contains" but have "Is" selected, so the first item and the
    // selected one are checked separately. Numeric types have "Equals" as both. A pick list with
    // no item type falls back to the text operators.
    const Case cases[] = {
        {"string", StringPropertyType::create(), "Contains", "Is"},
        {"date", DatePropertyType::create(), "Contains", "Is"},
        {"user", UserNamePropertyType::create(), "Contains", "Is"},
        {"integer", IntegerPropertyType::create(), "Equals", "Equals"},
        {"file size", FileSizePropertyType::create(), "Equals", "Equals"},
        {"decimal", DecimalPropertyType::create(), "Equals", "Equals"},
        {"pick list of decimals", PropertyTypePtr(nested), "Equals", "Equals"},
        {"pick list of pick lists", PropertyTypePtr(outer), "Equals", "Equals"},
        {"pick list without item type", PropertyTypePtr(PickListType::createSingle()), "Contains", "Is"}};
    for (const Case& c : cases) {
        CriteriaCompareControl control(&area, center());
        CompareCreator creator(control);
        // The type calls back into the creator, which fills the control it was given. Nothing is
        // returned, so the result is read from the control.
        c.type->dispatch(&creator);
        EXPECT_EQ(control.view()->itemText(0), c.first) << c.name;
        EXPECT_EQ(control.view()->currentText(), c.selected) << c.name;
    }
    // The file-size item type takes the integer list, not the file-size one.
    CriteriaCompareControl control(&area, center());
    CompareCreator creator(control);
    FileSizePropertyType::create()->dispatch(&creator);
    // The integer and float lists show the same titles, so only the tag can tell which of them was
    // used.
    EXPECT_EQ(selectedTag(control), "int-equals");
}

TEST_F(CriteriaEditorsTest, TextEditorTrimsPostsEditsAndRunsOnReturn)
{
    SearchTest::NoticeCounter counter(fixture.test.notificationCenter());
    StringCriteriaView editor(&area, nullptr, center());
    QLineEdit* field = editor.valueEdit();
    // Tabs and spaces are stripped from both ends when the value is read, giving "word". The edit
    // posts one notice.
    field->setText(QStringLiteral("  \tword \t"));
    EXPECT_EQ(counter.changed, 1);
    EXPECT_TRUE(editor.isValid());
    EXPECT_EQ(editor.criteriaData()->getValue(), "word");
    EXPECT_EQ(editor.criteriaData()->getCondition()->getTag(), "contains");
    // Text made only of blanks is empty once trimmed, and an empty text criterion is not valid.
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(editor.isValid());

    // Return posts "run_search" and goes no further than the field.
    QWidget window;
    // Puts the area under a window so that a key press the field does not accept would travel up
    // to it. Without this parent there would be nothing above the area to see a stray key.
    area.setParent(&window);
    int reachedWindow = 0;
    struct Filter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++*count;
            // Returning false lets the event carry on, so the filter only counts and does not
            // change what happens.
            return false;
        }
    } filter;
    filter.count = &reachedWindow;
    window.installEventFilter(&filter);
    // The main Return key and the keypad's Enter are different key codes, and both must run the
    // search, hence two run notices.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(counter.run, 2);
    EXPECT_EQ(counter.senders.last(), field);
    EXPECT_EQ(reachedWindow, 0);
    // A window deletes its children when it is destroyed. The area is a member of the test and not
    // a heap object, so it has to leave the window first.
    area.setParent(nullptr);
}

TEST_F(CriteriaEditorsTest, EditorsLoadTheirStoredData)
{
    const auto contains = SearchConditionFactory::create("contains");
    // The stored condition selects the matching operator, here the third one, and the stored text
    // fills the field.
    ContentCriteriaView content(&area,
                                DavClient::ContentSearchCriteriaData::create(
                                    SearchConditionFactory::create("content-phrase"), "exact words"),
                                center());
    EXPECT_EQ(content.compareControl().view()->currentText(), "Phrase");
    EXPECT_EQ(content.valueEdit()->text(), "exact words");
    EXPECT_EQ(content.valueEdit()->maximumWidth(), ContentCriteriaView::FieldWidth);

    IntegerCriteriaView integer(
        &area,
        DavClient::IntegerSearchCriteriaData::create(SearchConditionFactory::create("int-less-equal"), " 7"),
        center());
    EXPECT_EQ(integer.compareControl().view()->currentText(), "Less than or equal");
    // Stored as typed, and a leading blank makes it invalid.
    EXPECT_EQ(integer.criteriaData()->getValue(), " 7");
    EXPECT_FALSE(integer.isValid());
}

TEST_F(CriteriaEditorsTest, FileSizeEditorWritesTextAndUnitAndShowsStoredUnits)
{
    // Null data gives an empty editor with the unit popup already filled.
    FileSizeCriteriaView editor(&area, nullptr, center());
    EXPECT_EQ(titles(editor.sizePopup()), QStringList({"bytes", "KB", "MB", "GB"}));
    EXPECT_EQ(editor.valueEdit()->maximumWidth(), FileSizeCriteriaView::FieldWidth);
    editor.valueEdit()->setText(QStringLiteral("1.5"));
    editor.selectUnits(1048576);
    // stringValue() gives the size in bytes, 1.5 * 1048576 = 1572864, while the criteria data
    // keeps what was entered: the text "1.5" and the unit 1048576. Keeping the two apart lets a
    // saved criterion be shown again as it was typed.
    EXPECT_EQ(editor.stringValue(), QStringLiteral("1572864"));
    const auto data = std::dynamic_pointer_cast<DavClient::FileSizeSearchCriteriaData>(editor.criteriaData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getValue(), "1.5");
    EXPECT_EQ(data->getUnits(), 1048576);
    // With no finite number there is no byte count, so stringValue() comes back empty and the
    // editor is invalid.
    editor.valueEdit()->setText(QStringLiteral("inf"));
    EXPECT_FALSE(editor.stringValue());
    EXPECT_FALSE(editor.isValid());

    // 1024 is a unit the popup offers and shows as "KB". 1000 matches none of them, so the popup
    // shows "bytes".
    for (const auto& [units, shown] : {std::pair<std::int64_t, QString>{1024, "KB"}, {1000, "bytes"}}) {
        FileSizeCriteriaView loaded(&area, DavClient::FileSizeSearchCriteriaData::create(nullptr, "2", units),
                                    center());
        EXPECT_EQ(loaded.sizePopup()->currentText(), shown);
    }
}

TEST_F(CriteriaEditorsTest, DateEditorHidesTheDayForRelativeOperatorsAndReadsStoredDays)
{
    ::VelLox::Test::startAwayFromMidnight();
    QWidget window;
    area.setParent(&window);
    // Qt reports a widget as visible only when its ancestors are shown too, so the isVisible()
    // checks below need a shown window.
    window.show();
    DateCriteriaView editor(&area, nullptr, center());
    EXPECT_TRUE(editor.dateEdit()->isVisible());
    editor.dateEdit()->setDate(QDate(2024, 2, 29));
    // Index 5 is "This Month", which needs no day. The test calls onPopupCompare() itself after
    // setting the index, and the day field is hidden by the time that call returns.
    editor.compareControl().view()->setCurrentIndex(5);
    editor.compareControl().onPopupCompare();
    EXPECT_FALSE(editor.dateEdit()->isVisible());
    // Hidden, the day is still written.
    EXPECT_EQ(editor.criteriaData()->getValue(), "20240229");
    EXPECT_EQ(editor.criteriaData()->getCondition()->getTag(), "date-this-month");
    // Index 1 is "On or Before", which compares with a day, so the field must return.
    editor.compareControl().view()->setCurrentIndex(1);
    editor.compareControl().onPopupCompare();
    EXPECT_TRUE(editor.dateEdit()->isVisible());

    // Stored days are eight digits, year, month, day. 2023 has no 29 February, the dashed form is
    // not the stored form, and an empty value holds no day, so all three fall back to today. Today
    // is read here, before the editors read it, so a change of day in between would make them
    // differ.
    const std::pair<const char*, QDate> stored[] = {{"20240229", QDate(2024, 2, 29)},
                                                    {"20230229", QDate::currentDate()},
                                                    {"2024-02-29", QDate::currentDate()},
                                                    {"", QDate::currentDate()}};
    for (const auto& [value, day] : stored) {
        // The operator is loaded even when the day cannot be read: "On or After" is expected for
        // all four values.
        DateCriteriaView loaded(
            &area,
            DavClient::DateSearchCriteriaData::create(SearchConditionFactory::create("date-on-after"), value),
            center());
        EXPECT_EQ(loaded.dateEdit()->date(), day) << value;
        EXPECT_EQ(loaded.compareControl().view()->currentText(), "On or After");
    }
    // Detached before the local window is destroyed, since the window would otherwise delete this
    // member.
    area.setParent(nullptr);
}

// A day typed whole, in the field's own form, is the day searched for, year and all.
TEST_F(CriteriaEditorsTest, DateEditorTakesADayTypedWhole)
{
    ::VelLox::Test::startAwayFromMidnight();
    QWidget window;
    area.setParent(&window);
    window.show();
    DateCriteriaView editor(&area, nullptr, center());
    QDateEdit* field = editor.dateEdit();
    // Focus is given as if by the Tab key, so the typing below goes through the field's normal key
    // handling.
    field->setFocus(Qt::TabFocusReason);
    // The text is built from the field's own display format, so the test does not depend on the
    // order or separators in use. The written value is "20270115" whatever the format.
    QTest::keyClicks(field, QDate(2027, 1, 15).toString(field->displayFormat()));
    EXPECT_EQ(field->date(), QDate(2027, 1, 15));
    EXPECT_EQ(editor.criteriaData()->getValue(), "20270115");
    area.setParent(nullptr);
}

TEST_F(CriteriaEditorsTest, QuickSearchEditorShowsAndKeepsItsText)
{
    // Built without a notification center, and the text is wrapped in a fixed sentence for display
    // while criteriaData() still returns it bare.
    QuickSearchCriteriaView editor(&area, DavClient::QuickSearchCriteriaData::create("budget 2026"), nullptr);
    EXPECT_EQ(editor.textView()->text(), "Search: Name or contents contains \"budget 2026\"");
    // The text starts 4 points in from the criteria area's left edge and runs to its right edge.
    area.resize(400, 30);
    // A layout in a widget that has not been shown may not have placed its children yet.
    // Activating it makes the positions below current.
    area.layout()->activate();
    // contentsRect() is in the label's own coordinates, so it is moved by the label's position to
    // be measured from the area's edge.
    const QRect text = editor.textView()->contentsRect().translated(editor.textView()->pos());
    EXPECT_EQ(text.left(), 4);
    EXPECT_EQ(editor.textView()->geometry().right(), area.rect().right());
    EXPECT_EQ(editor.criteriaData()->getValue(), "budget 2026");
    // Null data is accepted and gives an empty value, yet the editor is valid, unlike a text
    // criterion left blank.
    QuickSearchCriteriaView empty(&area, nullptr, nullptr);
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.criteriaData()->getValue(), "");
}

TEST_F(CriteriaEditorsTest, PickListWritesAndSelectsTitlesWithTheItemTypesOperators)
{
    SearchTest::NoticeCounter counter(fixture.test.notificationCenter());
    // Choices carry real values ("o", "r"): the title is what is written and what selects.
    PicklistCriteriaView status(&area, tag("VELLOX:/Status"),
                                DavClient::PicklistSearchCriteriaData::create(nullptr, "In review"),
                                fixture.connection.get(), center());
    EXPECT_EQ(titles(status.valuePopup()), QStringList({"Open", "In review"}));
    // The Status tag has its operator popup disabled with "Is" selected, so just the value can be
    // chosen.
    EXPECT_FALSE(status.compareControl().view()->isEnabled());
    EXPECT_EQ(status.compareControl().view()->currentText(), "Is");
    EXPECT_EQ(status.valuePopup()->currentText(), "In review");
    EXPECT_EQ(status.valuePopup()->toolTip(), "In review");
    // Selecting and then running the handler posts one notice in all. The count also covers
    // construction, so loading the stored title must post nothing.
    status.valuePopup()->setCurrentIndex(0);
    status.onValuePopup();
    EXPECT_EQ(status.valuePopup()->toolTip(), "Open");
    EXPECT_EQ(counter.changed, 1);
    EXPECT_EQ(status.criteriaData()->getValue(), "Open");
    EXPECT_EQ(status.criteriaData()->getCondition()->getTag(), "equals");

    // This tag's item type gives it the numeric operators, and with null data "Equals" is
    // selected.
    PicklistCriteriaView priority(&area, tag("VELLOX:/Priority"), nullptr, fixture.connection.get(),
                                  center());
    EXPECT_EQ(titles(priority.compareControl().view()),
              QStringList({"Equals", "Greater than or equal", "Less than or equal"}));
    EXPECT_EQ(priority.compareControl().view()->currentText(), "Equals");

    // A stored value no longer offered selects nothing: the row cannot run until a choice is made.
    PicklistCriteriaView gone(&area, tag("VELLOX:/Status"),
                              DavClient::PicklistSearchCriteriaData::create(nullptr, "Closed"),
                              fixture.connection.get(), center());
    EXPECT_FALSE(gone.isValid());
}

TEST_F(CriteriaEditorsTest, UserAndTemplateCriteriaUseCaseSensitiveEqualsOfTheirOwn)
{
    UserNameCriteriaView user(&area, nullptr, tag("VELLOX:/Owner"), fixture.connection.get(), center());
    EXPECT_EQ(user.userPopup()->itemText(0), "<Any User>");
    // The first entry stands for no particular user. It yields the factory's shared "any"
    // condition and an empty value, not the entry's title.
    const auto any = user.criteriaData();
    EXPECT_EQ(any->getCondition(), SearchConditionFactory::create("any"));
    EXPECT_EQ(any->getValue(), "");
    // The entry's data, "alice", becomes the criterion's value, and the title is only for display.
    user.userPopup()->addItem(QStringLiteral("Alice Liddell"), QStringLiteral("alice"));
    user.userPopup()->setCurrentIndex(1);
    const auto chosen = user.criteriaData();
    EXPECT_EQ(chosen->getValue(), "alice");
    EXPECT_EQ(chosen->getCondition()->getTag(), "equals");
    EXPECT_TRUE(chosen->getCondition()->isCaseSensitive());

    // Only names ending in ".template.xml", in lower case and with something before it, are
    // listed, shown without that ending. The bare ".template.xml", the upper-case ending and the
    // text file are left out, and the given order is kept.
    fixture.addTemplates(
        {"Project.template.xml", ".template.xml", "Other.TEMPLATE.xml", "notes.txt", "Client.template.xml"});
    TemplateNameCriteriaView templates(&area,
                                       DavClient::TemplateNameSearchCriteriaData::create(nullptr, "Client"),
                                       fixture.connection.get(), center());
    EXPECT_EQ(titles(templates.popup()), QStringList({"Project", "Client"}));
    EXPECT_EQ(templates.popup()->currentText(), "Client");
    const auto data = templates.criteriaData();
    EXPECT_EQ(data->getValue(), "Client");
    EXPECT_TRUE(data->getCondition()->isCaseSensitive());
    // The user and template criteria each hold an "equals" condition of their own. Setting the
    // case flag on the shared one would make every text criterion using "Is" case-sensitive.
    EXPECT_NE(data->getCondition(), chosen->getCondition());

    // The shared "Is" of every text criterion keeps its flag.
    StringCriteriaView text(&area, nullptr, center());
    // Index 3 is "Is", whose condition must be the factory's shared object with the flag still
    // off, even after the two editors above made case-sensitive ones.
    text.compareControl().view()->setCurrentIndex(3);
    EXPECT_EQ(text.criteriaData()->getCondition(), SearchConditionFactory::create("equals"));
    EXPECT_FALSE(text.criteriaData()->getCondition()->isCaseSensitive());
}

} // namespace
} // namespace VelLox::App
