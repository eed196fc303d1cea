/*
 * Tests the picker sheet that serves several numbered views: names, import profiles, a tag with
 * its value, and lists with tick boxes. The OK rule is first checked alone as a table of states;
 * the later tests drive the real widgets. They share one pattern: set a validator where needed,
 * call a show method to choose the view, call begin() to open the sheet, operate the controls, and
 * read the results through stringValue and its relatives. The results are computed by
 * setStringValues or on the way through OK, and the sheet's answer arrives in the fixture's list
 * of responses.
 */
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/NorvikTextField.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "guilib/widgets/IconTextFieldCell.h"

#include "TagTestConnection.h"
#include "guilib/bridge/GuiDavClient.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedFileDialogs.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QStandardItemModel>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using State = TemplateMaintenancePopupController::OkState;
using Check = State::ValueCheck;

// Checks the rule without any widgets, since okEnabled works from a plain state and a validator.
TEST(PickerOkRuleTest, EveryView)
{
    struct Case
    {
        const char* what;
        State state;
        // Drives two things at once: the state's hasValidator flag and whether okEnabled gets a
        // real validator or an empty one. The two have to agree.
        bool validatorSet;
        bool enabled;
    };
    // The validator used below refuses only "bad" and would accept an empty text. The refusals of
    // empty names in views 1 and 6 therefore come from the rule itself. Views 3 and 4 are accepted
    // with an empty value1 as long as the action has what it needs: action 1 of view 4 needs a
    // folder, action 2 a next question.
    const Case cases[] = {
        {"no validator, empty", {.showing = 1}, false, true},
        {"validator, empty name", {.showing = 1}, true, false},
        {"validator, name", {.showing = 2, .value1 = "Invoices"}, true, true},
        {"validator refuses", {.showing = 2, .value1 = "bad"}, true, false},
        {"view 7 without validator and nothing chosen", {.showing = 7}, false, true},
        {"view 5 without a document", {.showing = 5, .value1 = "a.txt"}, true, false},
        {"view 5 with a document",
         {.showing = 5, .value1 = "a.txt", .value2 = "/Contents/a.txt"},
         true,
         true},
        {"view 6 empty name", {.showing = 6}, true, false},
        {"view 4 action 0",
         {.showing = 4, .value1 = "Yes", .answerAction = 0, .answerFolder = "/x"},
         true,
         false},
        {"view 4 action 1 without folder", {.showing = 4, .value1 = "Yes", .answerAction = 1}, true, false},
        {"view 4 action 1 with folder", {.showing = 4, .answerAction = 1, .answerFolder = "/x"}, true, true},
        {"view 4 action 2 with question",
         {.showing = 4, .answerAction = 2, .answerNextQuestion = "Why?"},
         true,
         true},
        {"view 3 without local folder",
         {.showing = 3, .value1 = "P", .firstAction = 1, .firstQuestion = "Q"},
         true,
         false},
        {"view 3 action 1 without question",
         {.showing = 3, .value1 = "P", .firstAction = 1, .importFolder = "/in"},
         true,
         false},
        {"view 3 action 2 without folder",
         {.showing = 3, .value1 = "P", .firstAction = 2, .importFolder = "/in"},
         true,
         false},
        {"view 3 complete",
         {.showing = 3, .firstAction = 2, .importFolder = "/in", .firstServerFolder = "/C"},
         true,
         true},
        {"view 8 acceptable value",
         {.showing = 8, .value1 = "VELLOX:/A", .valueCheck = Check::Acceptable},
         true,
         true},
        {"view 8 refused value",
         {.showing = 8, .value1 = "VELLOX:/A", .valueCheck = Check::NotAcceptable},
         true,
         false},
        {"view 9 nothing ticked", {.showing = 9}, true, false},
        {"view 9 search with remembered ticks",
         {.showing = 9, .searchHasText = true, .rememberedTicks = true},
         false,
         true},
        {"view 9 search with nothing remembered", {.showing = 9, .searchHasText = true}, true, false},
    };
    ValidatorCallback validator;
    validator.setValidator([](const QString& text) { return text != "bad"; });
    const ValidatorCallback none;
    for (const Case& c : cases) {
        // A copy, because the table is const and the flag is filled in per case.
        State state = c.state;
        state.hasValidator = c.validatorSet;
        EXPECT_EQ(TemplateMaintenancePopupController::okEnabled(state, c.validatorSet ? validator : none),
                  c.enabled)
            << c.what;
    }
}

// Before a menu is set there is none to show, and a second setMenu replaces the first.
TEST(NorvikTextFieldTest, ContextMenuIsTheOneLastGiven)
{
    NorvikTextField field;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    EXPECT_EQ(field.menuForEvent(&event), nullptr);
    QMenu first;
    QMenu second;
    field.setMenu(&first);
    field.setMenu(&second);
    EXPECT_EQ(field.menuForEvent(&event), &second);
}

// Joins the offline connection and test services with a parent window and one picker. The Fixture
// base is built before the members, which matters because the picker is created from its services.
class PickerTest : public ::testing::Test, protected TagTest::Fixture
{
protected:
    PickerTest()
    {
        window.resize(700, 520);
        window.show();
    }
    // The picker goes before the window and the services it was made from. If it is already gone,
    // the QPointer is null and the delete does nothing.
    ~PickerTest() override { delete picker; }

    // Opens the sheet and returns at once, so the test can operate it. Each answer is appended, 1
    // for OK and 0 for Cancel, and answers add up when a test opens the sheet more than once.
    void begin()
    {
        picker->beginSheetModalForWindow(&window, [this](int response) { responses.push_back(response); });
    }
    // Takes names without their prefix, so "Client" is looked up as VELLOX:/Client. The result
    // keeps the order of the names, and the tests depend on that for row order and combo box
    // indexes.
    QList<OCPropertyDefPtr> tags(const QStringList& names)
    {
        QList<OCPropertyDefPtr> result;
        const PropertyDefArray all = connection->allMetaTags();
        for (const QString& name : names)
            result.append(all.tagFromName("VELLOX:/" + name));
        return result;
    }
    // Searches inside groups too, so Phase is found beneath Project. Gives null when no row has
    // that text. Look a row up again after a search or another show call, since those change the
    // rows in the model.
    QStandardItem* row(const QString& text) const
    {
        const auto found = picker->treeviewModel()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Lists the top level only; tags inside a group do not appear, which is how the tests tell a
    // tree from a flat list.
    QStringList roots() const
    {
        QStringList names;
        for (int i = 0; i < picker->treeviewModel()->rowCount(); ++i)
            names.append(picker->treeviewModel()->item(i)->text());
        return names;
    }

    QWidget window;
    QPointer<TemplateMaintenancePopupController> picker =
        TemplateMaintenancePopupController::create(test.services());
    // What the sheet answered, in order, over the whole test.
    std::vector<int> responses;
};

TEST_F(PickerTest, TemplateAndFolderViews)
{
    // Refuses names that start with an underscore, so "_x" keeps OK off although the field is not
    // empty.
    picker->setValidator([](const QString& text) { return !text.startsWith('_'); });
    picker->setPreExistingTemplates({});
    picker->showTemplateView();
    begin();
    EXPECT_FALSE(picker->templatesLOV()->isEnabled());
    EXPECT_EQ(picker->templatesLOV()->currentText(), "<None>");
    EXPECT_FALSE(picker->okButton()->isEnabled());
    QTest::keyClicks(picker->templateNameField(), "_x");
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->templateNameField()->setText("Client");
    ASSERT_TRUE(picker->okButton()->isEnabled());
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    // The click has already answered the sheet. This second call must not add another response, as
    // the single 1 below shows.
    picker->onOk();
    EXPECT_EQ(responses, std::vector<int>{1});
    EXPECT_EQ(picker->stringValue(), "Client");
    // "<None>" is only what the disabled list shows; it does not become a value.
    EXPECT_EQ(picker->stringValue2(), "");

    picker->setPreExistingTemplates({"Standard", "Legal"});
    picker->showTemplateView();
    picker->templatesLOV()->setCurrentText("Legal");
    picker->templateNameField()->setText("Copy");
    begin();
    VelLox::Test::grabToPng(picker, "PickerView1Template");
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_EQ(responses, (std::vector<int>{1, 0}));
    // After Cancel the results hold what was last computed.
    EXPECT_EQ(picker->stringValue2(), "Legal");
    EXPECT_EQ(picker->templateName(), "Copy");

    // Given before the view is shown, the value becomes the starting text of the folder name
    // field.
    picker->setStringValue("Projects");
    picker->showFolderView();
    begin();
    EXPECT_EQ(picker->folderNameField()->text(), "Projects");
    VelLox::Test::grabToPng(picker, "PickerView2Folder");
    QTest::mouseClick(picker->findChild<QWidget*>("folderHelpButton"), Qt::LeftButton);
    EXPECT_EQ(test.help().calls, QStringList{"pgs/topicTemplateFolderNames.html"});
    picker->folderNameField()->setText("Projects 2");
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "Projects 2");
}

TEST_F(PickerTest, ImportProfileViews)
{
    picker->showNewImportProfileView();
    begin();
    picker->newImportProfileNameField()->setText("Scans");
    EXPECT_FALSE(picker->okButton()->isEnabled());
    // The answer is queued before the click, so it is ready when the button asks for a folder.
    test.fileDialogs().answer({"/home/alice/scans"});
    QTest::mouseClick(picker->findChild<QPushButton*>("newImportProfileSearchButton"), Qt::LeftButton);
    // The chosen folder may reach the field only after events have run, so the test waits for it
    // instead of checking at once.
    ASSERT_TRUE(
        VelLox::Test::waitUntil([&] { return !picker->newImportProfileFolderField()->text().isEmpty(); }));
    EXPECT_EQ(test.fileDialogs().requests().at(0).title, "Folder holding scanned documents...");
    EXPECT_EQ(test.fileDialogs().requests().at(0).acceptLabel, "Choose");
    // Name and folder are there, but the first action still asks for a question.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->newImportFirstQuestionField()->setText("Which client?");
    EXPECT_TRUE(picker->okButton()->isEnabled());
    // Action 2 swaps the question box for the server folder box. The question already typed no
    // longer counts, so OK goes off until a folder is given.
    picker->newImportProfileFirstAction()->button(2)->click();
    // isVisibleTo tells whether the widget would show along with the picker, whatever the state of
    // the windows above it.
    EXPECT_TRUE(picker->newImportProfileVLFolderBox()->isVisibleTo(picker));
    EXPECT_FALSE(picker->newImportProfileQuestionBox()->isVisibleTo(picker));
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->newImportFirstVLFolderField()->setText("/Contents/Scans");
    VelLox::Test::grabToPng(picker, "PickerView3ImportProfile");
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "Scans");
    EXPECT_EQ(picker->stringValue2(), "/home/alice/scans");
    // The chosen server folder comes back with "L:" in front of the path that was typed.
    EXPECT_EQ(picker->stringValue3(), "L:/Contents/Scans");

    picker->showImportProfileAnswerWithoutCancelView();
    begin();
    EXPECT_FALSE(picker->shortCancelButton()->isVisibleTo(picker));
    // Without a Cancel button Escape must not close the sheet either. It also gives no response,
    // which is why only two are counted at the end.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_TRUE(picker->isVisible());
    picker->importProfileAnswerField()->setText("Acme");
    picker->importProfileNextQuestionField()->setText("Which year?");
    // Answer and next question are filled in, yet OK stays off until an action is chosen that uses
    // them.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->importProfileAnswerActionButton()->setCurrentIndex(2);
    EXPECT_TRUE(picker->importProfileAnswerNextQuestionBox()->isVisibleTo(picker));
    EXPECT_TRUE(picker->okButton()->isEnabled());
    // Action 1 wants a folder, and none was entered. Going back to action 2 finds the question
    // still in its field.
    picker->importProfileAnswerActionButton()->setCurrentIndex(1);
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->importProfileAnswerActionButton()->setCurrentIndex(2);
    VelLox::Test::grabToPng(picker, "PickerView4ImportProfileAnswer");
    picker->onOk();
    EXPECT_EQ(responses, (std::vector<int>{1, 1}));
    EXPECT_EQ(picker->stringValue(), "Acme");
    // For the next question action the second value is the marker "Q" and the third is the
    // question itself.
    EXPECT_EQ(picker->stringValue2(), "Q");
    EXPECT_EQ(picker->stringValue3(), "Which year?");
}

TEST_F(PickerTest, ValueListTicksAndAddsValues)
{
    picker->setValidator([](const QString&) { return true; });
    // The second list holds the values that start ticked. Its order does not matter: blue is named
    // first here, but the result follows the rows and begins with "green, dark".
    picker->showGenericWithTickBox({"red", "green, dark", "blue"}, {"blue", "green, dark"}, true);
    begin();
    // Watches the model for as long as the test runs and aborts on an inconsistent change, so
    // adding rows is covered too.
    QAbstractItemModelTester tester(picker->treeviewModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(picker->searchField()->isVisibleTo(picker));
    EXPECT_TRUE(picker->addButton()->isVisibleTo(picker));
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->setStringValues();
    // The joined value cannot tell "green, dark" from two values; the list can.
    EXPECT_EQ(picker->stringValue(), "green, dark,blue");
    EXPECT_EQ(picker->stringValues(), (QStringList{"green, dark", "blue"}));

    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    auto* dialog = picker->findChild<GetNameDialogController*>("addValueDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText()->text(), "Enter New Value:");
    dialog->setStringValue("purple");
    VelLox::Test::grabToPng(picker, "PickerView9ValueList");
    dialog->onOk();
    EXPECT_EQ(roots(), (QStringList{"red", "green, dark", "blue", "purple"}));
    // An added value goes to the end of the list and is ticked straight away.
    EXPECT_EQ(row("purple")->checkState(), Qt::Checked);
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    // An earlier dialog may still be a child of the picker, so the last one is taken. Nothing was
    // entered in it, and OK then adds no row.
    picker->findChildren<GetNameDialogController*>("addValueDialog").last()->onOk();
    EXPECT_EQ(roots().size(), 4);
    row("blue")->setCheckState(Qt::Unchecked);
    picker->onOk();
    EXPECT_EQ(picker->stringValues(), (QStringList{"green, dark", "purple"}));
}

TEST_F(PickerTest, TagTreeGroupsTicksAndSearch)
{
    const QStringList owned = {"VELLOX:/Phase"};
    // A name the validator refuses is one the owner already has. Its row starts out ticked, so
    // Phase is ticked below without a click.
    picker->setValidator([&](const QString& name) { return !owned.contains(name); });
    picker->showChooseFileTags(tags({"Client", "Project", "Phase", "Budget", "Count"}));
    begin();
    QAbstractItemModelTester tester(picker->treeviewModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(picker->searchField()->isVisibleTo(picker));
    EXPECT_EQ(roots(), (QStringList{"Client", "Project", "Count"}));
    QStandardItem* project = row("Project");
    EXPECT_FALSE(project->isCheckable());
    // Each row draws its own icon, a group's or a tag's, through the column's icon cell.
    EXPECT_NE(qobject_cast<IconTextFieldCell*>(picker->treeviewOutlineView()->itemDelegate()), nullptr);
    EXPECT_FALSE(project->icon().isNull());
    EXPECT_NE(project->icon().cacheKey(), row("Client")->icon().cacheKey());
    // Phase and Budget sit under Project because both name it as their group.
    EXPECT_EQ(project->rowCount(), 2);
    // A group row is selected by a click, as any row, and then draws its selected icon; it stays unticked.
    QTreeView* outline = picker->treeviewOutlineView();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      outline->visualRect(project->index()).center());
    EXPECT_EQ(outline->selectionModel()->selectedIndexes(), QModelIndexList{project->index()});
    EXPECT_FALSE(project->isCheckable());
    outline->clearSelection();
    EXPECT_EQ(row("Phase")->checkState(), Qt::Checked);
    EXPECT_TRUE(picker->treeviewOutlineView()->isExpanded(project->index()));
    picker->setStringValues();
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Phase");
    // The validator refuses what the owner has: asked with the value, OK stays off.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    row("Count")->setCheckState(Qt::Checked);
    // Ticking a row updates the value without a call to setStringValues.
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Phase,VELLOX:/Count");
    VelLox::Test::grabToPng(picker, "PickerView9TagTree");

    // Finds "Budget" from "UDG": the search ignores case and matches inside a word. The hit stands
    // at the top level, without its group.
    QTest::keyClicks(picker->searchField(), "UDG");
    EXPECT_EQ(roots(), QStringList{"Budget"});
    picker->treeviewModel()->item(0)->setCheckState(Qt::Checked);
    // During a search the value also holds ticked tags that are not among the hits. The order
    // differs from the tree's, which gives Phase, Budget, Count once the search is cleared.
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Budget,VELLOX:/Count,VELLOX:/Phase");
    // OK is on although Phase is in the value, since a search with remembered ticks is enough in
    // this view.
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->searchField()->setText("c");
    // Project contains a "c" as well but is a group, and groups are not offered as hits.
    EXPECT_EQ(roots(), (QStringList{"Client", "Count"}));
    VelLox::Test::grabToPng(picker, "PickerView9Search");
    picker->searchField()->clear();
    EXPECT_EQ(roots(), (QStringList{"Client", "Project", "Count"}));
    // The tick made on the search hit carries over to the tag's row in the tree.
    EXPECT_EQ(row("Budget")->checkState(), Qt::Checked);
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Phase,VELLOX:/Budget,VELLOX:/Count");
}

// Records where the tick boxes are drawn, so a click can go where the user sees one.
class TickBoxRecorder : public QProxyStyle
{
public:
    // Notes the rectangle and then paints as usual, so recording does not change what is drawn.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorItemViewItemCheck)
            drawn.append(option->rect);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // Mutable because drawPrimitive is const and has to append to it.
    mutable QList<QRect> drawn;
};

// The tick box of a tag row takes the mouse where it is drawn, the rows are tall enough for their icons,
// and Tab reaches the list from the search field.
TEST_F(PickerTest, TagRowsTakeClicksOnTheirTickBoxAndTab)
{
    // Accepts every name, so no row starts ticked and the first click below has to tick.
    picker->setValidator([](const QString&) { return true; });
    picker->showChooseFileTags(tags({"Client", "Project", "Phase", "Budget", "Count"}));
    begin();
    QTreeView* outline = picker->treeviewOutlineView();
    auto* recorder = new TickBoxRecorder;
    // setStyle does not take ownership of the style, so the outline becomes its parent and deletes
    // it.
    recorder->setParent(outline);
    outline->setStyle(recorder);
    // Phase lies inside a group, and a row in a collapsed group has no visible rectangle to click.
    outline->expandAll();
    // One row at the top level and one indented inside a group, as the box is drawn at a different
    // place in each.
    for (const char* name : {"Client", "Phase"}) {
        SCOPED_TRACE(name);
        QStandardItem* tag = row(name);
        const QRect cell = outline->visualRect(tag->index());
        // The icon's room of 17 points and its inset.
        EXPECT_GE(cell.height(), IconTextFieldCell::IconSide + 4);
        recorder->drawn.clear();
        // Grabbing makes the viewport paint now, which fills the recorder. It was cleared just
        // before, so only rectangles from this painting count.
        outline->viewport()->grab();
        QRect box;
        // The painting covers all visible rows; the box wanted is the one whose center lies in
        // this row's cell.
        for (const QRect& drawn : recorder->drawn) {
            if (cell.contains(drawn.center()))
                box = drawn;
        }
        // The rectangle stays invalid when no box was drawn in the row, and there would be nothing
        // to click.
        ASSERT_TRUE(box.isValid());
        EXPECT_GE(box.left(), cell.left() + IconTextFieldCell::IconSide);
        ASSERT_EQ(tag->checkState(), Qt::Unchecked);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(tag->checkState(), Qt::Checked);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(tag->checkState(), Qt::Unchecked);
        // A click on the icon selects the row and leaves its tick alone.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                          IconTextFieldCell::iconRect(cell).center());
        EXPECT_EQ(tag->checkState(), Qt::Unchecked);
    }
    VelLox::Test::grabToPng(picker, "PickerTagRows");
    picker->activateWindow();
    picker->searchField()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), outline);
    QTest::keyClick(outline, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->findChild<QPushButton*>("shortCancelButton"));
    // Takes the recorder out of use before the outline deletes it as a child.
    outline->setStyle(nullptr);
}

// A first search of one letter, or a pasted word, keeps every tag ticked before it in the value, hit or not.
TEST_F(PickerTest, AFirstSearchKeepsTheTicksMadeBeforeIt)
{
    const QStringList owned = {"VELLOX:/Phase"};
    // Typing and pasting both go through the same picker, so the second round also shows that a
    // new show call starts from fresh ticks.
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        picker->setValidator([&](const QString& name) { return !owned.contains(name); });
        picker->showChooseFileTags(tags({"Client", "Project", "Phase", "Budget", "Count"}));
        begin();
        row("Count")->setCheckState(Qt::Checked);
        if (pasted)
            picker->searchField()->setText("Budget");
        else
            QTest::keyClicks(picker->searchField(), "b");
        EXPECT_EQ(roots(), QStringList{"Budget"});
        // Neither Count nor Phase matches the search, yet both stay in the value. Budget is shown
        // but not ticked, so it is missing.
        EXPECT_EQ(picker->stringValue(), "VELLOX:/Count,VELLOX:/Phase");
        picker->treeviewModel()->item(0)->setCheckState(Qt::Checked);
        // A click on a disabled button does nothing, so the test stops here if OK is off.
        ASSERT_TRUE(picker->okButton()->isEnabled());
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        EXPECT_EQ(picker->stringValue(), "VELLOX:/Budget,VELLOX:/Count,VELLOX:/Phase");
    }
}

TEST_F(PickerTest, TagTreeWithoutGroupsIsFlatAndColumnsDropOthers)
{
    // Phase belongs to Project, but that group is not in the list given, so Phase stands at the
    // top level.
    picker->showChooseFolderTags(tags({"Phase", "Client"}));
    EXPECT_EQ(roots(), (QStringList{"Phase", "Client"}));
    // The filter turns away the group only. Budget, which belongs to it, does not move up to the
    // top level in its place.
    picker->showChooseTags(tags({"Project", "Budget", "Client"}),
                           [](const OCPropertyDef& tag) { return tag.tagName() != "VELLOX:/Project"; });
    EXPECT_EQ(roots(), QStringList{"Client"});
}

TEST_F(PickerTest, TagAndValueView)
{
    picker->setConnection(connection.get());
    picker->setValidator([](const QString& name) { return name != "VELLOX:/Keyword"; });
    // The last argument makes the value optional; the second half of the test passes false and
    // needs a value.
    picker->showSetablePropertiesViewForTags(tags({"Client", "Keyword", "Status", "Due", "Count", "Notes"}),
                                             true);
    begin();
    EXPECT_EQ(picker->setPropertyPrompt()->text(), "Value:");
    auto* items = qobject_cast<QStandardItemModel*>(picker->setablePropertiesLOV()->model());
    // The validator's refusal of Keyword disables its entry instead of removing it, so the indexes
    // still follow the list of tags.
    EXPECT_FALSE(items->item(1)->isEnabled());
    EXPECT_EQ(picker->setablePropertiesLOV()->itemData(0, Qt::ToolTipRole).toString(),
              "VELLOX:/Client\n\nClient tip");
    // Optional: an empty text gives OK and an empty value.
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Client");
    EXPECT_EQ(picker->stringValue2(), "");

    picker->showSetablePropertiesViewForTags(tags({"Status", "Due", "Count", "Notes"}), false);
    begin();
    // Status comes first and has a pick list, so the list takes the place of the text field.
    EXPECT_TRUE(picker->setableValueLOV()->isVisibleTo(picker));
    EXPECT_FALSE(picker->setPropertyField()->isVisibleTo(picker));
    QStringList titles;
    for (int i = 0; i < picker->setableValueLOV()->count(); ++i)
        titles.append(picker->setableValueLOV()->itemText(i));
    EXPECT_EQ(titles, (QStringList{"Open", "In review", "Closed"}));
    // OK is on at once because the list starts with the tag's default, Open.
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->setableValueLOV()->setCurrentText("Closed");
    // Closed is listed but not allowed as a choice.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->setableValueLOV()->setCurrentText("In review");
    picker->setStringValues();
    // The pick list's real value "r" is not what is stored.
    EXPECT_EQ(picker->stringValue2(), "In review");
    VelLox::Test::grabToPng(picker, "PickerView8PickList");

    picker->setablePropertiesLOV()->setCurrentIndex(1);
    EXPECT_TRUE(picker->datePropertyField()->isVisibleTo(picker));
    picker->datePropertyField()->setDate(QDate(2024, 2, 29));
    picker->setStringValues();
    EXPECT_EQ(picker->stringValue2(), "2024-02-29");
    VelLox::Test::grabToPng(picker, "PickerView8Date");

    picker->setablePropertiesLOV()->setCurrentIndex(2);
    EXPECT_TRUE(picker->setPropertyField()->isVisibleTo(picker));
    // Count needs a whole number from 1 to 10, and an empty text is not accepted now that the
    // value is required. 11 is just outside the range and 10 is its upper end.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->setPropertyField()->setPlainText("11");
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->setPropertyField()->setPlainText("10");
    EXPECT_TRUE(picker->okButton()->isEnabled());
    // Text typed for one tag stays; a date tag then keeps the text field and needs a valid date.
    picker->setablePropertiesLOV()->setCurrentIndex(1);
    EXPECT_TRUE(picker->setPropertyField()->isVisibleTo(picker));
    // The text carried over is "10", which is not a date.
    EXPECT_FALSE(picker->okButton()->isEnabled());
    picker->setPropertyField()->setPlainText("2024-12-31");
    EXPECT_TRUE(picker->okButton()->isEnabled());
    picker->setablePropertiesLOV()->setCurrentIndex(3);
    // Notes is defined with 4 lines and so gets a taller field. The text typed for Due is still in
    // it and becomes the value of Notes.
    EXPECT_GE(picker->setPropertyField()->height(), 85);
    picker->onOk();
    EXPECT_EQ(picker->stringValue(), "VELLOX:/Notes");
    EXPECT_EQ(picker->stringValue2(), "2024-12-31");
}

// Sets the process's time zone for one test.
class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char* zone) : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; setting the variable alone need not change the zone
        // in use.
        tzset();
    }
    ~TimeZoneGuard()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

TEST_F(PickerTest, DateValueIsTheGmtDayShownWhateverTheLocalZone)
{
    struct Case
    {
        const char* zone;
        QDateTime now;
        QString stored;
    };
    // Local days there are a day later (UTC+14) and a day earlier (UTC-11) than the GMT day.
    const Case cases[] = {
        {"Pacific/Kiritimati", QDateTime(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC), "2024-03-10"},
        {"Pacific/Pago_Pago", QDateTime(QDate(2024, 3, 10), QTime(0, 30), Qt::UTC), "2024-03-10"},
        {"Pacific/Kiritimati", QDateTime(QDate(2024, 12, 31), QTime(12, 0), Qt::UTC), "2024-12-31"},
    };
    // At UTC+14, 23:30 GMT on 10 March is 13:30 on 11 March. At UTC-11, 00:30 GMT on 10 March is
    // 13:30 on 9 March. Noon GMT on 31 December is already 02:00 on 1 January in the first zone,
    // so there even the year would be wrong.
    for (const Case& c : cases) {
        // Lives for one round of the loop, so each case sets its own zone.
        TimeZoneGuard zone(c.zone);
        // The local day differs from the GMT day there, or the zone did not take.
        ASSERT_NE(c.now.toLocalTime().date(), c.now.date()) << c.zone;
        // Set before the view is shown, because the date field takes its starting day from this
        // clock.
        picker->setClock([&] { return c.now; });
        picker->showSetablePropertiesViewForTags(tags({"Due"}), false);
        EXPECT_EQ(picker->datePropertyField()->date(), c.now.date()) << c.zone;
        picker->setStringValues();
        EXPECT_EQ(picker->stringValue2(), c.stored) << c.zone;
    }
}

} // namespace
} // namespace VelLox::Gui
