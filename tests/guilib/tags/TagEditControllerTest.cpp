/*
 * Exercises the tag table controller through its widgets and its data. Tags go in through addTag
 * or mergeTag, become rows read back with tagRows(), and get an editor and a validity mark as
 * index widgets of the table view; the tests type, click, drag or scroll there and compare the
 * rows, the change records and the properties collected by getProperties. Controllers that resolve
 * tag definitions get their connection before the first tag is added. Tests that depend on focus
 * or the pointer first show the window and wait for it. Widgets are created throughout, so a
 * QApplication has to exist before a test starts.
 */
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/CircleTableViewCell.h"
#include "guilib/tags/TableCellForTagNameAndDelete.h"
#include "guilib/tags/TableCellViewWithChoice.h"
#include "guilib/tags/TagEditModel.h"
#include "guilib/tags/TagEditRowPasteboardWriter.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/PopupDatePickerViewController.h"
#include "guilib/widgets/TailElidedLabel.h"

#include "TagTestConnection.h"
#include "davclient/client/PropertyNameList.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/model/CircleView.h"
#include "davlib/WebDavNames.h"
#include "qtsupport/QtTestHelpers.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QStandardItemModel>
#include <QtGui/QWheelEvent>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using Row = std::pair<QString, QString>;

// Google Test builds a new object of this class for each test, so rows, changed marks and recorded
// notifications do not carry over from one test to the next. The helpers below read the member
// `table`; tests that make a second controller have to look up its cells themselves.
class TagEditControllerTest : public ::testing::Test, protected TagTest::Fixture
{
protected:
    // The connection is set here, before a test adds its first tag, because the names, defaults
    // and ranges the tests expect come from tag definitions. The fixed size matters to the column
    // width test, which returns to 560 by 360 and compares.
    TagEditControllerTest()
    {
        table.resize(560, 360);
        table.setConnection(connection.get());
        // Keeps the history of reported validity, oldest first, so a test can look at the latest
        // answer with back(). Calling back() needs at least one notification to have arrived.
        table.setNotifier([this](bool valid) { notified.push_back(valid); });
    }

    // Copies names and values out of the rows in table order, so a result taken earlier does not
    // change when the table does.
    std::vector<Row> rows() const
    {
        std::vector<Row> result;
        for (const TagEditRowPtr& row : table.tagRows())
            result.emplace_back(row->tagName(), row->tagValue());
        return result;
    }
    QStringList values() const
    {
        QStringList list;
        for (const TagEditRowPtr& row : table.tagRows())
            list.append(row->tagValue());
        return list;
    }
    // Copies the string properties into a multimap, which keeps repeated tags such as two Keyword
    // values and sorts by tag name. Expected lists can therefore name the tags in another order
    // than the rows have.
    std::multimap<std::string, std::string> written(const Properties::PropPatchProperties& properties) const
    {
        return {properties.get_stringProps().begin(), properties.get_stringProps().end()};
    }
    // Finds the value editor of a row whether the cell widget is itself of the wanted type or
    // merely contains one. The result is null when the row has no cell or the cell has no such
    // widget, so asking for the wrong type also shows up as null.
    template <typename Widget> Widget* editor(int row) const
    {
        QWidget* cell = table.valueEditor(row);
        if (auto* widget = qobject_cast<Widget*>(cell))
            return widget;
        return cell ? cell->findChild<Widget*>() : nullptr;
    }
    // The mark is an index widget of the view, not data of the model, so it is looked up by the
    // model index of the validity column. A row without such a widget gives null.
    CircleTableViewCell* indicator(int row) const
    {
        return qobject_cast<CircleTableViewCell*>(
            table.tagTableView()->indexWidget(table.model()->index(row, TagEditModel::ValidateColumn)));
    }
    TableCellForTagNameAndDelete* nameCell(int row) const
    {
        return qobject_cast<TableCellForTagNameAndDelete*>(
            table.tagTableView()->indexWidget(table.model()->index(row, TagEditModel::NameColumn)));
    }

    // Bases are constructed before members and destroyed after them, so what the fixture base
    // holds is ready for this initializer and outlives the table.
    TagEditController table{test.services()};
    std::vector<bool> notified;
};

TEST_F(TagEditControllerTest, RelevantTagsFollowTheRunMode)
{
    // Asks the table again on each call, so the same lambda shows the list before and after the
    // run mode changes below.
    auto names = [&] {
        QStringList list;
        for (const OCPropertyDefPtr& definition : table.relevantTags())
            list.append(definition->displayName());
        return list;
    };
    EXPECT_TRUE(names().contains("Budget"));
    EXPECT_FALSE(names().contains("Secret"));
    EXPECT_FALSE(names().contains("Project"));
    // The expected order is made from the names themselves, compared without regard to case, so
    // this checks the sorting and leaves the content to the other expectations.
    QStringList sorted = names();
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names(), sorted);
    // Mode 1 turns the answers round: Project was absent before and is now offered, while Status
    // stops being a supported tag.
    table.setRunMode(1);
    EXPECT_EQ(names(), (QStringList{"Client", "Phase", "Project"}));
    EXPECT_TRUE(table.isSupportedTag("VELLOX:/Phase"));
    EXPECT_FALSE(table.isSupportedTag("VELLOX:/Status"));
    // The shared list of every definition keeps its order.
    EXPECT_EQ(connection->allMetaTags().items().first()->tagName(),
              connection->client()->getAllPropertyDefList().front()->getTagName().c_str());
}

TEST_F(TagEditControllerTest, MergeAndAppendRules)
{
    // `rows` is the whole table expected after the step, not just the row the step touches, so an
    // unwanted change elsewhere fails too.
    struct Step
    {
        const char* tag;
        const char* value;
        std::vector<Row> rows;
    };
    // The steps build on one another and cannot be reordered. For example Status added empty takes
    // its default Open, which lets "In review" replace it in the next Status step; Count 42 lies
    // outside 1 to 10 and is therefore invalid, so 7 takes its place instead of adding a row.
    const Step steps[] = {
        {"VELLOX:/Client", "Acme", {{"Client", "Acme"}}},
        {"VELLOX:/Client", "Acme", {{"Client", "Acme"}}},
        {"VELLOX:/Client", "", {{"Client", "Acme"}}},
        // A valid value that is not the default stays: the new value gets a row of its own.
        {"VELLOX:/Client", "Globex", {{"Client", "Acme"}, {"Client", "Globex"}}},
        {"VELLOX:/Status", "", {{"Client", "Acme"}, {"Client", "Globex"}, {"Status", "Open"}}},
        // A row holding the default value takes the new value where it stands.
        {"VELLOX:/Status", "In review", {{"Client", "Acme"}, {"Client", "Globex"}, {"Status", "In review"}}},
        {"VELLOX:/Count",
         "42",
         {{"Client", "Acme"}, {"Client", "Globex"}, {"Status", "In review"}, {"Count", "42"}}},
        // A row holding an invalid value is replaced.
        {"VELLOX:/Count",
         "7",
         {{"Client", "Acme"}, {"Client", "Globex"}, {"Status", "In review"}, {"Count", "7"}}},
        // Outside the run mode: skipped.
        {"VELLOX:/Secret",
         "x",
         {{"Client", "Acme"}, {"Client", "Globex"}, {"Status", "In review"}, {"Count", "7"}}},
    };
    for (const Step& step : steps) {
        table.addTag(step.tag, step.value, false);
        EXPECT_EQ(rows(), step.rows) << step.tag << "=" << step.value;
    }
    // A tag without a definition still gets a row through mergeTag, whereas addTag skipped Secret
    // above. With no display name to use, the row shows the full tag name.
    table.mergeTag("VELLOX:/Unknown", "raw", false);
    EXPECT_EQ(rows().back(), (Row{"VELLOX:/Unknown", "raw"}));
    EXPECT_EQ(table.tagRows().back()->placeholder(), "Type tag value here");
}

TEST_F(TagEditControllerTest, ValidityIndicatorAndStatus)
{
    // The third argument asks for a mandatory row. Client and the unknown tag are mandatory and
    // empty, so they are invalid; Due is empty as well but optional, so it passes.
    table.addTag("VELLOX:/Client", "", true);
    table.addTag("VELLOX:/Count", "11", false);
    table.addTag("VELLOX:/Due", "", false);
    table.mergeTag("VELLOX:/Unknown", "", true);
    table.mergeTag("VELLOX:/Other", "x", false);
    // Entries match the rows by position, in the order the tags were added above. Count 11 is one
    // past the top of its range of 1 to 10, and an empty tip goes with a valid row.
    struct Expect
    {
        bool valid;
        QString tip;
    };
    // A number outside its range is told the range.
    const Expect expected[] = {{false, "Required Value"},
                               {false, "Count takes a whole number, 1 to 10."},
                               {true, ""},
                               {false, "Required Value"},
                               {true, ""}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table.tagRows()[i]->isValid(), expected[i].valid) << i;
        EXPECT_EQ(indicator(i)->toolTip(), expected[i].tip) << i;
        // Compares two truth values, so the check works both ways: an invalid row must have
        // exactly this red and a valid row must have some other colour.
        EXPECT_EQ(indicator(i)->color() == QColor::fromRgbF(1.0f, 58.0f / 255, 48.0f / 255, 1.0f),
                  !expected[i].valid);
    }
    EXPECT_FALSE(table.areAllTagsValid());
    // One invalid row is enough to make the report for the whole table false, although two of the
    // five rows are valid.
    EXPECT_EQ(notified.back(), false);

    QLineEdit* client = editor<QLineEdit>(0);
    ASSERT_NE(client, nullptr);
    // Typed with key events so that the change runs from the editor to the row and on to the mark,
    // the way a user's edit does. Setting the row directly would bypass the editor.
    QTest::keyClicks(client, "Acme");
    EXPECT_TRUE(table.tagRows()[0]->isValid());
    EXPECT_EQ(indicator(0)->toolTip(), "");
    client->selectAll();
    QTest::keyClick(client, Qt::Key_Delete);
    EXPECT_EQ(indicator(0)->toolTip(), "Required Value");
    QLineEdit* count = editor<QLineEdit>(1);
    // Selecting everything first makes the typed 3 replace the 11; otherwise the digit would be
    // added to the old text and the number would stay out of range.
    count->selectAll();
    QTest::keyClicks(count, "3");
    EXPECT_TRUE(table.tagRows()[1]->isValid());
    // The hint names the range, never an example the range refuses; the comment's asks for a comment.
    EXPECT_EQ(table.tagRows()[1]->placeholder(), "1 to 10");
    table.mergeTag(QString::fromStdString(WebDAV::PropertyNames::Comment), "", false);
    EXPECT_EQ(table.tagRows().back()->placeholder(), "Type a comment for this version");

    // In run mode 1 Client becomes mandatory although the argument says false, and unlike a
    // mandatory row in the default mode it can still be deleted. An empty value makes the table
    // invalid here too.
    TagEditController folderTags(test.services());
    folderTags.setConnection(connection.get());
    folderTags.setRunMode(1);
    folderTags.addTag("VELLOX:/Client", "", false);
    EXPECT_TRUE(folderTags.tagRows()[0]->isMandatory());
    EXPECT_TRUE(folderTags.tagRows()[0]->canDelete());
    EXPECT_FALSE(folderTags.areAllTagsValid());
    // No rows means nothing is missing, so a controller without tags, and here without a
    // connection, reports valid.
    TagEditController empty(test.services());
    EXPECT_TRUE(empty.areAllTagsValid());
}

// Values the edited objects carry that the definitions no longer accept (a count outside the range now set,
// a status the list no longer offers): kept, marked apart and named, OK not held back, and sent with the
// rest, so that a change set that replaces every value keeps them; another text there, or the same text on
// a tag that does not carry it, is refused as before.
TEST_F(TagEditControllerTest, CarriedValuesTheDefinitionsNoLongerAcceptAreKept)
{
    // A second controller that reports into the same `notified` list as the fixture's table. No
    // tag is added to `table` until the end of the test, so the last entry read below belongs to
    // this controller.
    TagEditController folder(test.services());
    folder.setConnection(connection.get());
    folder.setNotifier([this](bool valid) { notified.push_back(valid); });
    // One tag can carry several values, and they are registered before the rows are added. Count
    // carries 12 and 11, both above the limit of 10; only 11 gets a row, and it is accepted
    // because it is on the list.
    folder.addCarriedValue("VELLOX:/Count", "12");
    folder.addCarriedValue("VELLOX:/Count", "11");
    folder.addCarriedValue("VELLOX:/Status", "Retired");
    folder.addTag("VELLOX:/Count", "11", false);
    folder.addTag("VELLOX:/Status", "Retired", false);
    folder.addTag("VELLOX:/Client", "Acme", false);
    // The fixture's indicator() looks in `table`, so this does the same lookup for the second
    // controller.
    const auto mark = [&folder](int row) {
        return qobject_cast<CircleTableViewCell*>(
            folder.tagTableView()->indexWidget(folder.model()->index(row, TagEditModel::ValidateColumn)));
    };
    // The wording depends on the kind of tag: a number is "no longer a valid value", while a pick
    // list value is "no longer one of the values". The index matches the row, Count first and
    // Status second.
    const QString tips[] = {"\"11\" is no longer a valid value of Count. It is kept as it is until you change it.",
                            "\"Retired\" is no longer one of the values of Status. It is kept as it is until "
                            "you choose another."};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(folder.tagRows()[i]->isValid()) << i;
        EXPECT_TRUE(folder.tagRows()[i]->isKeptValue()) << i;
        ASSERT_TRUE(mark(i));
        EXPECT_EQ(mark(i)->toolTip(), tips[i]);
        EXPECT_NE(mark(i)->color(), QColor::fromRgbF(1.0f, 58.0f / 255, 48.0f / 255, 1.0f));
    }
    // Acme is valid by its own definition, so it does not count as kept even though the row sits
    // beside two that do.
    EXPECT_FALSE(folder.tagRows()[2]->isKeptValue());
    EXPECT_TRUE(folder.areAllTagsValid());
    EXPECT_EQ(notified.back(), true);
    Properties::PropPatchProperties properties;
    folder.getProperties(properties);
    EXPECT_EQ(written(properties), (std::multimap<std::string, std::string>{
                                       {"VELLOX:/Client", "Acme"}, {"VELLOX:/Count", "11"}, {"VELLOX:/Status", "Retired"}}));

    // Typed over: refused like any value out of range, until the carried text is back.
    QWidget* cell = folder.valueEditor(0);
    // The same two-step lookup as editor(), written out because that helper reads the fixture's
    // table.
    auto* field = qobject_cast<QLineEdit*>(cell);
    if (!field && cell)
        field = cell->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->selectAll();
    // Validity is read after the last key. On the way to 13 the field holds 1, which is within the
    // range; 13 itself is neither in the range nor among the carried 12 and 11, so the row ends up
    // refused.
    QTest::keyClicks(field, "13");
    EXPECT_FALSE(folder.tagRows()[0]->isValid());
    EXPECT_FALSE(folder.areAllTagsValid());
    EXPECT_EQ(mark(0)->toolTip(), "Count takes a whole number, 1 to 10.");
    field->selectAll();
    // Putting the carried text back by hand restores the kept state, which shows that the row's
    // present text is compared with the carried values, not whether the row was edited.
    QTest::keyClicks(field, "11");
    EXPECT_TRUE(folder.tagRows()[0]->isKeptValue());
    EXPECT_TRUE(folder.areAllTagsValid());

    // Carried by another tag only, or given afresh: refused.
    table.setCarriedValues({{"VELLOX:/Client", "11"}});
    // 11 is carried here under Client alone. Carried values are looked up by tag and text
    // together, so the Count row is refused like a fresh entry.
    table.addTag("VELLOX:/Count", "11", false);
    ASSERT_EQ(table.tagRows().size(), 1);
    EXPECT_FALSE(table.tagRows()[0]->isValid());
    EXPECT_FALSE(table.tagRows()[0]->isKeptValue());
}

// The tag dialogs make the folder's mandatory rows first and put each document's own values in after: a
// carried value the list no longer offers takes the row's place, kept and shown, and the row stays mandatory
// (not deletable), as the folder asks.
TEST_F(TagEditControllerTest, ACarriedValueInAMandatoryRowKeepsTheRowMandatoryAndValid)
{
    // The mandatory row exists before the carried value is known, the reverse of the previous
    // test. The later addTag passes false for mandatory, and the row must not lose its state
    // because of that.
    table.addTag("VELLOX:/Status", QString(), true);
    ASSERT_EQ(table.tagRows().size(), 1);
    ASSERT_TRUE(table.tagRows()[0]->isMandatory());
    table.addCarriedValue("VELLOX:/Status", "Retired");
    table.addTag("VELLOX:/Status", "Retired", false);
    // Still one row: the value went into the existing row. A second row would leave the mandatory
    // one behind and put the document's value beside it.
    ASSERT_EQ(table.tagRows().size(), 1);
    const TagEditRowPtr& row = table.tagRows()[0];
    EXPECT_EQ(row->tagValue(), "Retired");
    EXPECT_TRUE(row->isMandatory());
    EXPECT_FALSE(row->canDelete());
    EXPECT_TRUE(row->isKeptValue());
    EXPECT_TRUE(table.areAllTagsValid());
    EXPECT_EQ(TagEditModel::validityToolTip(*row),
              "\"Retired\" is no longer one of the values of Status. It is kept as it is until you choose another.");
    // Retired is not in the list of choices, so the pick list has to be able to show a text it
    // does not offer; showing Open instead would misstate what getProperties sends.
    auto* popup = editor<QComboBox>(0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->currentText(), "Retired");
    Properties::PropPatchProperties properties;
    table.getProperties(properties);
    EXPECT_EQ(properties.getString("VELLOX:/Status"), "Retired");
}

TEST_F(TagEditControllerTest, PropertiesOfOneDocument)
{
    // Row positions used below: 0 Client, 1 Count, 2 Notes, 3 and 4 Keyword, 5 Status, 6 the
    // unknown tag. Count 99 starts outside its range.
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Count", "99", false);
    table.addTag("VELLOX:/Notes", "", false);
    table.addTag("VELLOX:/Keyword", "red", false);
    table.addTag("VELLOX:/Keyword", "blue", false);
    table.addTag("VELLOX:/Status", MULTIPLEVALUES, false);
    table.mergeTag("VELLOX:/Unknown", "raw", false);
    // The count emptied with the keys goes; the notes, never touched, are left as the document has them.
    QLineEdit* count = editor<QLineEdit>(1);
    ASSERT_NE(count, nullptr);
    count->selectAll();
    QTest::keyClick(count, Qt::Key_Delete);
    // The row is deleted after the Count field has been edited, because removing row 0 shifts the
    // others up and editor(1) would then be a different row.
    table.onRowDeleteButton(table.tagRows()[0]);
    Properties::PropPatchProperties properties;
    table.getProperties(properties);
    // The two Keyword values are written without having been touched. Status holds the marker for
    // differing values and the unknown tag has no definition, and neither of them is sent.
    EXPECT_EQ(written(properties), (std::multimap<std::string, std::string>{{"VELLOX:/Keyword", "red"},
                                                                            {"VELLOX:/Keyword", "blue"}}));
    // Client is removed because its row was deleted, Count because its text was cleared. Notes is
    // just as empty but was not edited, so it is absent from both sets.
    EXPECT_EQ(properties.get_removeProps(), (std::set<std::string>{"VELLOX:/Client", "VELLOX:/Count"}));

    // 0 is one below the range of 1 to 10. An invalid value is neither written nor turned into a
    // removal, so the set stays empty and the stored value is left alone.
    TagEditController invalidOnly(test.services());
    invalidOnly.setConnection(connection.get());
    invalidOnly.addTag("VELLOX:/Count", "0", false);
    Properties::PropPatchProperties untouched;
    invalidOnly.getProperties(untouched);
    EXPECT_TRUE(untouched.isEmpty());
}

TEST_F(TagEditControllerTest, PropertiesOfThreeDocumentsWithDifferingValues)
{
    // Three documents share Count and Notes; Client and Status differ between them.
    table.addTag("VELLOX:/Client", MULTIPLEVALUES, false);
    table.addTag("VELLOX:/Status", MULTIPLEVALUES, false);
    table.addTag("VELLOX:/Count", "4", false);
    table.addTag("VELLOX:/Notes", "shared", false);
    // Names the tags whose values differ between the documents. From here on an unedited value is
    // held back, even the shared Count 4, whereas an unedited Keyword was written in the test for
    // one document.
    table.setMultipleValueTags({"VELLOX:/Client", "VELLOX:/Status"});
    Properties::PropPatchProperties nothing;
    table.getProperties(nothing);
    EXPECT_TRUE(nothing.isEmpty());

    QLineEdit* count = editor<QLineEdit>(2);
    count->selectAll();
    QTest::keyClicks(count, "5");
    QComboBox* status = editor<QComboBox>(1);
    ASSERT_NE(status, nullptr);
    // setCurrentIndex changes the selection from code and does not emit activated, which QComboBox
    // keeps for a choice by the user. The signal is therefore emitted by hand.
    status->setCurrentIndex(status->findText("In review"));
    Q_EMIT status->activated(status->currentIndex());
    // Clearing the editor emits its text change signal, so this counts as an edit: the shared
    // notes are to be removed from all three documents.
    editor<QPlainTextEdit>(3)->clear();
    // Comes last because it shifts the row positions used above. Deleting the row of a tag with
    // differing values just takes it out of the edit: Client shows up neither among the written
    // nor among the removed properties.
    table.onRowDeleteButton(table.tagRows()[0]);
    // Choosing one value for all documents ends the differing state of Status; Client is not
    // checked here.
    EXPECT_FALSE(table.multipleValueTags()->contains("VELLOX:/Status"));

    Properties::PropPatchProperties properties;
    table.getProperties(properties);
    EXPECT_EQ(written(properties), (std::multimap<std::string, std::string>{
                                       {"VELLOX:/Count", "5"}, {"VELLOX:/Status", "In review"}}));
    EXPECT_EQ(properties.get_removeProps(), std::set<std::string>{"VELLOX:/Notes"});
}

TEST_F(TagEditControllerTest, OrderedPropertiesNumberTheValuesOfATag)
{
    // The first Keyword row holds 2 and gets number 1, the second holds 1 and gets number 0, so
    // the number is not simply the position of the row. Client has a single value and gets 0,
    // which shows that the count starts afresh for each tag.
    table.addTag("VELLOX:/Client", "x", false);
    table.addTag("VELLOX:/Keyword", "2", false);
    table.addTag("VELLOX:/Keyword", "1", false);
    std::vector<std::pair<std::string, int>> entries;
    for (const auto& entry : table.orderedProperties())
        entries.emplace_back(entry.m_name, entry.m_order);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{
                           {"VELLOX:/Client", 0}, {"VELLOX:/Keyword", 1}, {"VELLOX:/Keyword", 0}}));
    // One definition for each row, so the repeated Keyword is counted twice: one Client and two
    // Keyword rows make 3.
    const PropertyDefArray definitions = table.propertyDefArray();
    EXPECT_EQ(definitions.count(), 3);
}

TEST_F(TagEditControllerTest, GroupsAreCountedByTagName)
{
    // The table has not been shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button would appear if the table did.
    EXPECT_FALSE(table.addGroupControl()->isVisibleTo(&table));
    // The question mark stands for the number of the group, and 3 is the highest number allowed.
    // With no Contact row yet the highest group shown is 0.
    table.addGroup({"VELLOX:/Contact?"}, 3);
    table.reloadData();
    EXPECT_EQ(table.getHighestGroupShown(), 0);
    table.addTag("VELLOX:/Contact1", "", false);
    table.addTag("VELLOX:/Contact2", "", false);
    EXPECT_EQ(table.getHighestGroupShown(), 2);
    EXPECT_TRUE(table.addGroupControl()->isVisibleTo(&table));
    // Groups 1 and 2 are there, so the click adds number 3. That reaches the limit, and the button
    // hides again.
    QTest::mouseClick(table.addGroupControl(), Qt::LeftButton);
    EXPECT_EQ(rows().back(), (Row{"Contact 3", ""}));
    EXPECT_FALSE(table.addGroupControl()->isVisibleTo(&table));

    TagEditController nine(test.services());
    nine.setConnection(connection.get());
    nine.addGroup({"VELLOX:/Contact?"}, 9);
    for (int n = 1; n <= 9; ++n)
        nine.addTag(QString("VELLOX:/Contact%1").arg(n), "", false);
    // With all nine groups present the answer is -1 rather than 9, so a caller cannot take the
    // result as a plain count.
    EXPECT_EQ(nine.getHighestGroupShown(), -1);
    EXPECT_FALSE(nine.addGroupControl()->isVisibleTo(&nine));
    // Calls the slot directly, past the hidden button, to check that the limit is also kept there
    // and no tenth row appears.
    nine.onAddOrDeleteGroup();
    EXPECT_EQ(nine.tagRows().size(), 9);
}

TEST_F(TagEditControllerTest, EveryChangeMarksTheTableChanged)
{
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Count", "4", false);
    // Reading the mark clears it, so the second call has to say false. The same reset separates
    // the later steps: each true answer can come only from the change made since the last read.
    EXPECT_TRUE(table.getAndResetHasChanged());
    EXPECT_FALSE(table.getAndResetHasChanged());
    // The cursor of the line edit stands behind the text it was given, so the key turns Acme into
    // "Acme!", which is the value expected at the end of the test.
    QTest::keyClicks(editor<QLineEdit>(0), "!");
    EXPECT_TRUE(table.getAndResetHasChanged());
    QMimeData data;
    // Carries the name and index of row 0 but was not made by this table's model, and the drop is
    // refused. The data from mimeData() below describes the same row and is accepted.
    TagEditRowPasteboardWriter("Client", 0).writeTo(data);
    EXPECT_FALSE(table.model()->dropMimeData(&data, Qt::MoveAction, 2, 0, {}));
    std::unique_ptr<QMimeData> drag(table.model()->mimeData({table.model()->index(0, 0)}));
    // Row 2 is the place after the last row, so Client moves behind Count. The delete that follows
    // therefore removes Count, and Client is still there when the answers are remembered.
    EXPECT_TRUE(table.model()->dropMimeData(drag.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_TRUE(table.getAndResetHasChanged());
    table.onRowDeleteButton(table.tagRows()[0]);
    EXPECT_TRUE(table.getAndResetHasChanged());

    table.rememberTheseAnswers();
    EXPECT_EQ(table.previousAnswers()->value("VELLOX:/Client"), "Acme!");
}

TEST_F(TagEditControllerTest, RowsDragBetweenRowsOfTheSameTableOnly)
{
    // Watches the model's signals and indexes during the moves and ends the test run at the first
    // breach of Qt's model rules, which the value comparisons alone would miss.
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* value : {"a", "b", "c", "d"})
        table.addTag("VELLOX:/Keyword", value, false);
    // The index is in column 1, yet the data describes the row: its text is the tag's name and its
    // index is 0.
    std::unique_ptr<QMimeData> drag(table.model()->mimeData({table.model()->index(0, 1)}));
    EXPECT_EQ(drag->text(), "Keyword");
    EXPECT_EQ(TagEditRowPasteboardWriter::readIndex(*drag), 0);
    // Row and column -1 with a valid parent mean a drop onto a row. That is refused, since rows
    // can go between others but not into one.
    EXPECT_FALSE(
        table.model()->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, table.model()->index(1, 0)));
    // The target counts positions before the move: 3 means in front of d, so a leaves position 0
    // and ends at position 2, giving b, c, a, d. Moving row 3 to 0 then gives d, b, c, a.
    EXPECT_TRUE(table.model()->dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
    EXPECT_EQ(values(), (QStringList{"b", "c", "a", "d"}));
    std::unique_ptr<QMimeData> last(table.model()->mimeData({table.model()->index(3, 0)}));
    EXPECT_TRUE(table.model()->dropMimeData(last.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(values(), (QStringList{"d", "b", "c", "a"}));
    // The editors must move with their rows; otherwise typing into the top field would change the
    // value of another row.
    EXPECT_EQ(editor<QLineEdit>(0)->text(), "d");

    TagEditController other(test.services());
    // The same data is accepted by its own table and refused here, so drag data is tied to the
    // table it came from.
    EXPECT_FALSE(other.model()->canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, {}));
    table.removeAllTags();
    EXPECT_EQ(table.model()->rowCount(), 0);
}

// On the shown table a drag lands where Qt takes it: on the first widget under the pointer that takes drops,
// which over a value is its field, not the table.
TEST_F(TagEditControllerTest, RowDroppedOverAValueFieldMovesTheRowAndLeavesTheValues)
{
    for (const char* value : {"a", "b", "c", "d"})
        table.addTag("VELLOX:/Keyword", value, false);
    table.addTag("VELLOX:/Notes", "line one", false);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Lets go of `data` over the upper part of the value of `row`, as the pointer would.
    auto dropOverValue = [&](const QMimeData& data, int row) {
        // visualRect() answers in viewport coordinates while childAt() below needs those of the
        // table, which differ by the header and frame, so the point is mapped before it is used.
        const QRect cell = table.tagTableView()->visualRect(table.model()->index(row, TagEditModel::ValueColumn));
        const QPoint at =
            table.tagTableView()->viewport()->mapTo(&table, cell.topLeft() + QPoint(cell.width() / 2, cell.height() / 4));
        QWidget* target = table.childAt(at);
        // Climbs from the deepest child to the first widget that takes drops, as Qt does for a
        // real drag. It stops at the table, and childAt() may also have found no child at all.
        while (target && target != &table && !target->acceptDrops())
            target = target->parentWidget();
        // Returns without a drop when nothing takes it; the row order compared by the caller then
        // shows the failure.
        if (!target || !target->acceptDrops())
            return;
        const QPoint local = target->mapFrom(&table, at);
        // The table offers its rows to be moved only; text from elsewhere comes to be copied.
        const Qt::DropAction action = data.hasFormat(TagEdit_DragType) ? Qt::MoveAction : Qt::CopyAction;
        // The three events come in the order a real drag has: enter, move, drop. The drop is sent
        // only if the move was accepted, so a widget that refuses the move does not receive data
        // it would not get from the window system.
        QDragEnterEvent enter(local, action, &data, Qt::LeftButton, {});
        enter.setDropAction(action);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(local, action, &data, Qt::LeftButton, {});
        move.setDropAction(action);
        QCoreApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return;
        QDropEvent drop(QPointF(local), action, &data, Qt::LeftButton, {});
        drop.setDropAction(action);
        QCoreApplication::sendEvent(target, &drop);
    };
    struct Case
    {
        int from;
        int over;
        QStringList expected;
    };
    // The second case starts from the result of the first. From a, b, c, d, dragging row 0 over
    // row 2 puts a before c; row 0 is then b, and over row 4, the notes, it lands behind d.
    const Case cases[] = {
        // A row goes before the row under the pointer, whatever editor shows that row's value.
        {0, 2, {"b", "a", "c", "d", "line one"}},
        {0, 4, {"a", "c", "d", "b", "line one"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> drag(table.model()->mimeData({table.model()->index(c.from, 0)}));
        dropOverValue(*drag, c.over);
        EXPECT_EQ(values(), c.expected) << "row " << c.from << " over row " << c.over;
    }
    // Text dragged from elsewhere still goes into the field it is dropped on.
    QMimeData text;
    // Plain text without the table's own drag format, so the helper sends it as a copy. After the
    // moves row 1 holds c, and where the x goes in depends on the pointer, hence a check for
    // containing it.
    text.setText("x");
    dropOverValue(text, 1);
    EXPECT_TRUE(table.tagRows()[1]->tagValue().contains("x"));
}

TEST_F(TagEditControllerTest, EditorsByRowKind)
{
    table.addTag("VELLOX:/Client", "Acme", true);
    table.addTag("VELLOX:/Status", "In review", false);
    table.addTag("VELLOX:/Notes", "line one", false);
    table.addTag("VELLOX:/Due", "", false);
    table.addTag("VELLOX:/Count", "12", false);
    table.addTag("VELLOX:/Owner", "bob", false);
    // A copy of the pointer, so the row can still be checked at the end without looking it up by
    // position again.
    const TagEditRowPtr owner = table.tagRows()[5];
    // Gives the shown name first and the stored login last. The choices are put on the row after
    // it was added, so reloadData() is needed to build an editor that offers them.
    owner->setChoices(QList<OCChoice>{{"Alice Smith", true, "alice"}, {"Bob Jones", true, "bob"}});
    table.reloadData();

    EXPECT_NE(editor<QLineEdit>(0), nullptr);
    EXPECT_NE(editor<QPlainTextEdit>(2), nullptr);
    // The taller row goes with the multi-line editor, and its height is compared with the
    // controller's own value rather than with a number of pixels.
    EXPECT_EQ(table.tagRows()[2]->height(), TagEditController::heightForMultiline());
    ASSERT_NE(table.valueEditor(3), nullptr);
    EXPECT_EQ(table.valueEditor(3)->objectName(), TagIdentifier_dateValue);
    EXPECT_EQ(table.tagRows()[3]->placeholder(), "YYYY-MM-DD");
    // An empty date row shows an empty picker; a picked day is stored as text.
    auto* due = editor<DatePickerWithPopup>(3);
    ASSERT_NE(due, nullptr);
    EXPECT_TRUE(due->isEmpty());
    // Opens the calendar so that a day can be picked in it. Selecting a date from code does not
    // count as a click, so the signal is emitted afterwards with the same day.
    due->togglePopover();
    QCalendarWidget* calendar = due->dateController()->datePicker();
    calendar->setSelectedDate(QDate(2024, 2, 29));
    Q_EMIT calendar->clicked(QDate(2024, 2, 29));
    EXPECT_EQ(table.tagRows()[3]->tagValue(), "2024-02-29");
    EXPECT_TRUE(table.changedTags()->contains("VELLOX:/Due"));

    QComboBox* status = editor<QComboBox>(1);
    ASSERT_NE(status, nullptr);
    QStringList titles;
    for (int i = 0; i < status->count(); ++i)
        titles.append(status->itemText(i));
    // The list begins with an empty entry, so the positions are one higher than among the real
    // choices: Open is 1 and Closed is 3. Entry 3 is shown but cannot be chosen.
    EXPECT_EQ(titles, (QStringList{"", "Open", "In review", "Closed"}));
    EXPECT_EQ(status->currentText(), "In review");
    auto* items = qobject_cast<QStandardItemModel*>(status->model());
    EXPECT_FALSE(items->item(3)->isEnabled());
    EXPECT_TRUE(items->item(1)->isEnabled());
    // A pick list stores the text it shows, whatever its real value.
    status->setCurrentIndex(1);
    Q_EMIT status->activated(1);
    EXPECT_EQ(table.tagRows()[1]->tagValue(), "Open");
    // Choosing the empty entry clears the value for good; the default Open is not put back as it
    // is when the tag is first added empty.
    status->setCurrentIndex(0);
    Q_EMIT status->activated(0);
    EXPECT_EQ(table.tagRows()[1]->tagValue(), "");

    // A user-name tag stores the login and shows the full name.
    QComboBox* users = editor<QComboBox>(5);
    ASSERT_NE(users, nullptr);
    // The row stores bob, and the pick list finds the full name that belongs to it. Choosing Alice
    // Smith goes the other way and stores alice.
    EXPECT_EQ(users->currentText(), "Bob Jones");
    users->setCurrentIndex(users->findText("Alice Smith"));
    Q_EMIT users->activated(users->currentIndex());
    EXPECT_EQ(owner->tagValue(), "alice");

    table.show();
    table.resize(620, 420);
    // Puts the pointer on the Count row before the picture is taken, so whatever the table shows
    // under the pointer is in it. The picture is saved for viewing and is not compared with
    // anything here.
    QTest::mouseMove(table.tagTableView()->viewport(),
                     table.tagTableView()->visualRect(table.model()->index(4, 1)).center());
    VelLox::Test::grabToPng(&table, "TagEditTableEveryEditor");
}

// A stored date reaches the picker in either form the server keeps (dashed or its eight digits), so a
// mandatory date already given is not asked for again; what names no day shows an empty picker.
TEST_F(TagEditControllerTest, StoredDatesShowInThePickerInEitherForm)
{
    // A null date stands for an empty picker. 20250230 has eight digits but February has no 30th,
    // and 2025-1-2 lacks the leading zeros. From the form with a time only the day is used.
    const struct
    {
        const char* stored;
        QDate shown;
    } cases[] = {
        {"2025-01-20", QDate(2025, 1, 20)},
        {"20250120", QDate(2025, 1, 20)},
        {"2025-01-20T09:30:00Z", QDate(2025, 1, 20)},
        {"20250230", QDate()},
        {"2025-1-2", QDate()},
        {"soon", QDate()},
    };
    for (const auto& c : cases) {
        table.removeAllTags();
        table.addTag("VELLOX:/Due", c.stored, true);
        table.reloadData();
        auto* due = editor<DatePickerWithPopup>(0);
        ASSERT_NE(due, nullptr) << c.stored;
        EXPECT_EQ(due->dateValue(), c.shown) << c.stored;
        EXPECT_EQ(due->isEmpty(), c.shown.isNull()) << c.stored;
        // Showing a date must not edit it: 20250120 stays in that form in the row although the
        // picker understands it as 20 January 2025.
        EXPECT_EQ(table.tagRows()[0]->tagValue(), c.stored) << "shown, not rewritten";
    }
}

// A date typed whole into a date row is the row's value, year and all, whatever the field held and however
// the field was entered: by Tab, by a click that opened its calendar, or empty.
TEST_F(TagEditControllerTest, ADateTypedInADateRowKeepsItsYear)
{
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Key events go to the focus widget of the active window, so the window is made active before
    // the first field is entered.
    QApplication::setActiveWindow(&table);
    // Four passes: a stored date and an empty one, each entered by Tab and by a click. The rows
    // are rebuilt in each pass, so no text or open calendar is left over from the one before.
    for (const char* stored : {"2026-12-25", ""}) {
        for (const bool click : {false, true}) {
            SCOPED_TRACE(std::string(stored) + (click ? " clicked" : " tabbed"));
            table.removeAllTags();
            table.addTag("VELLOX:/Due", stored, false);
            table.reloadData();
            auto* due = editor<DatePickerWithPopup>(0);
            ASSERT_NE(due, nullptr);
            // The two branches end in different states: the click may open the calendar and the
            // Tab focus may not, which is why the popover is asked for below instead of assumed.
            if (click)
                QTest::mouseClick(due->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(40, 8));
            else
                due->setFocus(Qt::TabFocusReason);
            // With the calendar open a person's first key reaches its grid, the rest the widget then focused.
            QString keys = QStringLiteral("2027-01-15");
            // With the calendar open the text is split: the 2 goes to the calendar's grid and
            // 027-01-15 to the widget that has the focus afterwards. The row has to end up with
            // the whole 2027-01-15, so the first digit must not be lost.
            if (due->popover()) {
                auto* grid = due->dateController()->datePicker()->findChild<QTableView*>();
                ASSERT_NE(grid, nullptr);
                QTest::keyClicks(grid, keys.left(1));
                keys.remove(0, 1);
            }
            // The focus widget is asked for at this point because the first key may have moved the
            // focus. The picker is the fallback when no widget has it.
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : due, keys);
            EXPECT_EQ(table.tagRows()[0]->tagValue(), "2027-01-15");
            EXPECT_EQ(due->dateValue(), QDate(2027, 1, 15));
            // Closes the calendar before the next pass removes the row that its picker belongs to.
            if (due->popover())
                due->togglePopover();
        }
    }
}

// The highlighted row follows the value being edited, by Tab as by a click.
TEST_F(TagEditControllerTest, TheHighlightedRowIsTheRowBeingEdited)
{
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QApplication::setActiveWindow(&table);
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Count", "3", false);
    table.addTag("VELLOX:/Status", "", false);
    table.reloadData();
    // Reads the selection of the view, which is what the user sees highlighted, and gives -1 when
    // no row is selected.
    const auto highlighted = [&] {
        const QModelIndexList rows = table.tagTableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    };
    editor<QLineEdit>(0)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(highlighted(), 0);
    for (int row = 1; row < 3; ++row) {
        // Each Tab goes to the widget that has the focus at that moment, so the keys walk from
        // Client to Count to Status as they would for a user, across different kinds of editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(highlighted(), row);
    }
    // Going back from row 2 to row 1 by mouse shows that the highlight follows a click too, and
    // not just the forward order.
    QTest::mouseClick(editor<QLineEdit>(1), Qt::LeftButton);
    EXPECT_EQ(highlighted(), 1);
}

TEST_F(TagEditControllerTest, DeleteButtonOnlyUnderThePointer)
{
    table.addTag("VELLOX:/Client", "Acme", true);
    table.addTag("VELLOX:/Count", "3", false);
    table.addTag("VELLOX:/Keyword", "k", false);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QWidget* viewport = table.tagTableView()->viewport();
    auto over = [&](int row) {
        return table.tagTableView()->visualRect(table.model()->index(row, 0)).center();
    };
    // Asks whether the button would be seen within its own cell, so the answer does not depend on
    // the windows above it.
    auto shown = [&](int row) { return nameCell(row)->deleteButton()->isVisibleTo(nameCell(row)); };
    QTest::mouseMove(viewport, over(1));
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));
    QTest::mouseMove(viewport, over(2));
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    // A mandatory document tag cannot be deleted.
    QTest::mouseMove(viewport, over(0));
    EXPECT_FALSE(shown(0));
    // Brings the pointer back to row 1 so that its delete button is shown and can be clicked.
    QTest::mouseMove(viewport, over(1));
    // Selects Keyword, a row other than the one deleted next. When Count goes, Keyword moves from
    // position 2 to 1, and the selection is expected to stay with the row rather than with the
    // position.
    table.tagTableView()->selectRow(2);
    QTest::mouseClick(nameCell(1)->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), (std::vector<Row>{{"Client", "Acme"}, {"Keyword", "k"}}));
    EXPECT_EQ(table.selectedRow(), table.tagRows()[1]);
    EXPECT_TRUE(table.deletedTags()->contains("VELLOX:/Count"));
}

// A name wider than half the table ends in "..." at the column's edge; narrowing and widening again never
// leaves the column narrower than the whole name needs.
TEST_F(TagEditControllerTest, LongNamesEndInAnEllipsisAndTheColumnKeepsItsWidth)
{
    table.addTag("VELLOX:/Keyword", "k", false);
    table.addTag("VELLOX:/Contact1", "c", false);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QHeaderView* header = table.tagTableView()->horizontalHeader();
    auto name = [&](int row) { return nameCell(row)->textField(); };
    // The width with room to spare, taken before the table is narrowed, serves as the measure for
    // the end of the test.
    const int whole = header->sectionSize(TagEditModel::NameColumn);
    EXPECT_EQ(name(1)->shownText(), "Contact 1");

    table.resize(120, 360);
    // Lets pending layout and resize events run, so the column width and the shortened names are
    // up to date when they are read.
    QApplication::processEvents();
    const int narrow = header->sectionSize(TagEditModel::NameColumn);
    ASSERT_LT(narrow, whole);
    for (int row : {0, 1}) {
        EXPECT_TRUE(name(row)->shownText().endsWith(QChar(0x2026))) << name(row)->shownText().toStdString();
        // The right edge of the name cell may not pass the left edge of column 1, or the name
        // would run under the value.
        EXPECT_LE(nameCell(row)->geometry().right(), table.tagTableView()->columnViewportPosition(1));
    }
    // text() keeps the whole name while shownText() is what is drawn. Measuring the drawn text
    // would let the column shrink further at each layout.
    EXPECT_EQ(name(1)->text(), "Contact 1");
    // Laying out again on the shortened names keeps the column.
    table.resize(121, 360);
    // One pixel out and back forces two more layouts at the narrow width; the column must come out
    // exactly as before.
    table.resize(120, 360);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(TagEditModel::NameColumn), narrow);

    table.resize(560, 360);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(TagEditModel::NameColumn), whole);
    EXPECT_EQ(name(1)->shownText(), "Contact 1");
}

TEST_F(TagEditControllerTest, TabMovesBetweenValuesAndLeavesTheEnds)
{
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Count", "3", false);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QLineEdit* first = editor<QLineEdit>(0);
    QLineEdit* second = editor<QLineEdit>(1);
    first->setFocus();
    // The key events are handed straight to the event filter, so its answer can be checked: true
    // means the table moved the focus itself, false leaves the key to Qt, which carries the focus
    // out of the table at either end.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The call goes through QObject, where eventFilter is public, and so works whatever access the
    // controller gives its override.
    EXPECT_TRUE(static_cast<QObject&>(table).eventFilter(first, &tab));
    EXPECT_TRUE(second->hasFocus());
    EXPECT_FALSE(static_cast<QObject&>(table).eventFilter(second, &tab));
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(static_cast<QObject&>(table).eventFilter(second, &backtab));
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(static_cast<QObject&>(table).eventFilter(first, &backtab));
}

// Pressed keys on the shown table: a multi-line value at either end lets Tab leave the table, as a one-line
// value does, and keeps its text.
TEST_F(TagEditControllerTest, TabLeavesAMultiLineValueAtEitherEndUnchanged)
{
    table.addTag("VELLOX:/Notes", "first", false);
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Notes", "last", false);
    table.show();
    // Waits for the window to be active and not merely visible, since hasFocus() is true only in
    // the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    auto* first = editor<QPlainTextEdit>(0);
    auto* last = editor<QPlainTextEdit>(2);
    ASSERT_TRUE(first && last);
    first->setFocus();
    // A plain text edit normally takes Tab as a character. The focus must move on instead, and the
    // texts compared at the end show that no tab was typed in.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(editor<QLineEdit>(1)->hasFocus());
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_FALSE(last->hasFocus());
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(first->hasFocus());
    EXPECT_EQ(table.tagRows()[0]->tagValue(), "first");
    EXPECT_EQ(table.tagRows()[2]->tagValue(), "last");
}

// The check-in comment in its window: a comment offered again is selected when the user clicks into it, so
// the new one replaces it; Return presses the window's default button and Shift+Return starts a new line.
TEST_F(TagEditControllerTest, TheCommentIsSelectedWhenEnteredAndReturnAnswersTheWindow)
{
    QDialog window;
    // The window owns the controller, the button and the layout, so they go with it when it is
    // destroyed at the end of the test.
    auto* comments = new TagEditController(test.services(), &window);
    comments->setConnection(connection.get());
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    // Return is expected to press the default button, so without one the count below would stay 0.
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(comments);
    layout->addWidget(ok);
    int pressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&pressed] { ++pressed; });
    comments->mergeTag(QStringLiteral("DAV:/comment"), QStringLiteral("Always cut"), false);
    ASSERT_EQ(comments->tagRows().size(), 1);
    window.resize(560, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* edit = qobject_cast<QPlainTextEdit*>(comments->valueEditor(0));
    ASSERT_NE(edit, nullptr);
    // A plain text edit gets its mouse events in its viewport, so the click is sent there and not
    // to the edit itself.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    // Waits for the selection instead of checking at once, because it may be set after the click
    // has been handled. The typing below relies on it: with nothing selected the old comment would
    // stay in the text.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return edit->textCursor().selectedText() == "Always cut"; }));
    QTest::keyClicks(edit, QStringLiteral("Retry after cut"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("second line"));
    EXPECT_EQ(comments->tagRows()[0]->tagValue(), "Retry after cut\nsecond line");
    // The line break from Shift+Return must not have pressed the button. The plain Return then
    // presses it once and leaves no further line break in the value.
    EXPECT_EQ(pressed, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(comments->tagRows()[0]->tagValue(), "Retry after cut\nsecond line");
}

// The mouse wheel as a window system delivers it: to the window, then to the widget under the pointer and up
// its parents until one takes it. Over a pick list or a date that the user has not clicked into it scrolls the
// table and leaves the value; in the editor that has the focus it changes the value.
TEST_F(TagEditControllerTest, WheelScrollsTheTableUnlessTheEditorHasTheFocus)
{
    table.addTag("VELLOX:/Status", "Open", false);
    table.addTag("VELLOX:/Due", "2024-02-29", false);
    // Nine more rows overflow the height of 200 set below. The scrolling cases can show nothing
    // unless the scroll bar has a range, which is asserted first.
    for (int n = 1; n <= 9; ++n)
        table.addTag(QStringLiteral("VELLOX:/Contact%1").arg(n), "c", false);
    table.resize(460, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    QScrollBar* scroll = table.tagTableView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the table must be able to scroll";
    auto wheelDownOver = [&](QWidget* editor) {
        const QPoint local = editor->mapTo(&table, editor->rect().center());
        QWidget* under = table.childAt(local);
        // Makes sure the point really lies over the editor or one of its children; otherwise the
        // wheel would scroll the table for the wrong reason and the case would pass by accident.
        EXPECT_TRUE(under == editor || editor->isAncestorOf(under))
            << "the pointer is over " << (under ? under->metaObject()->className() : "nothing");
        // A vertical angle of -120 is one notch downwards. The pixel delta stays empty, as with an
        // ordinary mouse wheel.
        QWheelEvent wheel(local, table.mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system. sendEvent() would clear that mark, so
        // the event is passed to notify() directly, addressed to the window handle, from where Qt
        // finds the widget under the pointer.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QCoreApplication::instance()->notify(table.windowHandle(), &wheel);
    };
    struct Case
    {
        int row;
        bool focused;
    };
    // The cases without focus come first and must leave the values alone, so those with focus
    // still start from Open and 2024-02-29.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.focused ? ", focused" : ", not focused"));
        // `this->` is needed because the local variable has the same name as the helper. The cast
        // gives both branches of the condition one common type.
        QWidget* editor = c.row == 0 ? static_cast<QWidget*>(this->editor<QComboBox>(0))
                                     : this->editor<DatePickerWithPopup>(1);
        ASSERT_NE(editor, nullptr);
        // Without the focus on the editor it is put on the table view explicitly, so that it is
        // not left over from an earlier case or from showing the window.
        if (c.focused)
            editor->setFocus(Qt::MouseFocusReason);
        else
            table.tagTableView()->setFocus(Qt::OtherFocusReason);
        // Starts at the top, so that any movement shows as a value above 0 and a wheel step taken
        // by the editor leaves exactly 0.
        scroll->setValue(0);
        const std::string before = table.tagRows()[c.row]->tagValue().toStdString();
        wheelDownOver(editor);
        if (c.focused) {
            EXPECT_EQ(scroll->value(), 0);
            EXPECT_NE(table.tagRows()[c.row]->tagValue().toStdString(), before);
        } else {
            EXPECT_GT(scroll->value(), 0);
            EXPECT_EQ(table.tagRows()[c.row]->tagValue().toStdString(), before);
            EXPECT_FALSE(editor->hasFocus()) << "the wheel gave the editor the focus";
        }
    }
}

TEST_F(TagEditControllerTest, PickerAddsTheTickedTags)
{
    QWidget window;
    window.resize(700, 500);
    // The table is a member of the fixture, not a heap object, so it is lent to the window and
    // taken back with setParent(nullptr) at the end. A window destroyed while still its parent
    // would delete it a second time.
    table.setParent(&window);
    window.show();
    table.addTag("VELLOX:/Client", "Acme", false);
    table.addTag("VELLOX:/Keyword", "k", false);
    table.onAddTag();
    TemplateMaintenancePopupController* picker = table.setablePopup();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), "Add Tags...");
    EXPECT_EQ(picker->showing(), 9);
    QAbstractItemModelTester tester(picker->treeviewModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList offered;
    for (int i = 0; i < picker->treeviewModel()->rowCount(); ++i)
        offered.append(picker->treeviewModel()->item(i)->text());
    // Client already has a row and is left out of the offer, while Keyword has one too and is
    // offered again.
    EXPECT_FALSE(offered.contains("Client"));
    EXPECT_TRUE(offered.contains("Keyword"));
    // OK stays disabled until something is ticked, so the picker cannot be confirmed with nothing
    // chosen.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    for (const char* name : {"Count", "Notes"})
        picker->treeviewModel()->findItems(name).first()->setCheckState(Qt::Checked);
    EXPECT_TRUE(picker->okButton()->isEnabled());
    VelLox::Test::grabToPng(picker, "PickerAddTags");
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    // The ticked tags are added behind the existing rows with empty values, and the rows already
    // there keep their order and text.
    EXPECT_EQ(rows(), (std::vector<Row>{{"Client", "Acme"}, {"Keyword", "k"}, {"Count", ""}, {"Notes", ""}}));
    // A tag added through the picker counts as changed at once, before a value is typed.
    EXPECT_TRUE(table.changedTags()->contains("VELLOX:/Count"));
    EXPECT_TRUE(table.changedTags()->contains("VELLOX:/Notes"));
    table.setParent(nullptr);
}

} // namespace
} // namespace VelLox::Gui
