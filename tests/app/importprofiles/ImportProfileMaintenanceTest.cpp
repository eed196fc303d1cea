/*
 * Drives the import profile editor with no server behind it and checks its tree, panes, tables and
 * closing dialogue. The fixture writes three profile files to a temporary folder, loads them into
 * the controller and records the code it ends with. Tests then select tree rows by name, type into
 * fields or call the controller's handlers, and compare what the widgets show with the profile
 * data underneath. Answers to alerts and file dialogs are queued before the step that raises them.
 * Drops and folder choices may land after the call returns, so those tests wait for the data to
 * change.
 */
#include "app/importprofiles/ImportProfileMaintenanceController.h"

#include "../TabOrder.h"
#include "guilib/tags/TemplateMaintenancePopupController.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/ScriptedFileDialogs.h"
#include "qtsupport/TestServices.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace VelLox;
using namespace VelLox::App;

namespace {

// The tests address the answers by position: Gas is 0, Power is 1 and Water is 2. Power leads to a
// question with no answers, which is the single error this profile counts.
const char* const kInvoices = R"(<?xml version="1.0" encoding="UTF-8"?>
<importprofile>
  <profiletype>Scans/Invoices</profiletype>
  <localfolder>~/Scans</localfolder>
  <rules>
    <question prompt="Kind?">
      <answer value="Gas"><destination value="/Contents/Invoices/Gas"/></answer>
      <answer value="Power"><question prompt="Which year?"/></answer>
      <answer value="Water"><destination value="/Contents/Invoices/Water"/></answer>
    </question>
  </rules>
</importprofile>
)";

// Unlike the other profile, this one starts with a destination instead of a question, so the
// destination appears on the profile's own pane. It also carries one tag set and no action on
// import.
const char* const kReceipts = R"(<importprofile><profiletype>Scans/Receipts</profiletype>
  <tagsets><tagset name="Shop"/></tagsets>
  <rules><destination value="/Contents/Receipts"/></rules></importprofile>)";

// Each test gets its own folder, services and editor, so a change made by one test cannot reach
// the next.
class ImportProfileMaintenanceTest : public ::testing::Test
{
protected:
    // The files must be on disk before addProfileFile names them, and the working folder must be
    // set before that, since the names are given without a path.
    void SetUp() override
    {
        write("invoices.importprofile.xml", kInvoices);
        write("Receipts.importprofile.xml", kReceipts);
        // The elements are left unclosed on purpose, so this profile fails to parse.
        write("Broken.importprofile.xml", "<importprofile><rules>");
        editor = std::make_unique<ImportProfileMaintenanceController>(test.services());
        // The tester is attached while the model is still without the profiles, so it also watches
        // the loading and each later rebuild. In Fatal mode an inconsistent model ends the test
        // program at once.
        tester = std::make_unique<QAbstractItemModelTester>(
            editor->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        editor->initWithConnection(nullptr, nullptr, nullptr);
        editor->setWorkingFolder(folder.path());
        for (const char* name :
             {"invoices.importprofile.xml", "Receipts.importprofile.xml", "Broken.importprofile.xml"})
            editor->addProfileFile(name);
        // An empty list of codes means the editor has not ended; closing it adds one entry.
        editor->runWithCompletionHandler([this](int code) { codes.push_back(code); });
    }

    // The file is closed when the function returns, so the bytes are complete on disk before the
    // editor reads them.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        // A failed assertion here leaves only this helper; the calling SetUp goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Walks down from the root row one name at a time, so an empty list gives the root itself. If
    // siblings share a name, the last one is taken.
    QModelIndex row(const QStringList& names)
    {
        QModelIndex index = editor->treeModel()->index(0, 0);
        for (const QString& name : names) {
            QModelIndex next;
            for (int r = 0; r < editor->treeModel()->rowCount(index); ++r)
                if (editor->treeModel()->index(r, 0, index).data().toString() == name)
                    next = editor->treeModel()->index(r, 0, index);
            // A missing name is reported but the walk goes on with an invalid index, which stands
            // for the model's top level, so further failures after this one follow from it.
            EXPECT_TRUE(next.isValid()) << name.toStdString();
            index = next;
        }
        return index;
    }

    // Makes the row current as a click would. The panes are filled by the change of current row,
    // so selecting the row that is already current refreshes nothing.
    void select(const QStringList& names)
    {
        const QModelIndex index = row(names);
        // Opens the parent and the row itself first, so the row is reachable in the view when it
        // becomes current.
        editor->tv()->expand(index.parent());
        editor->tv()->expand(index);
        editor->tv()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

    // Takes the name without its ending: "Broken" looks up "Broken.importprofile.xml". An unknown
    // name throws from at() and fails the test.
    ImportProfileDataPtr profile(const QString& name)
    {
        return editor->profileFiles().at(name + ".importprofile.xml");
    }

    // Gives the names in model order, so comparing the list checks the sorting as well as the
    // content. A leaf gives an empty list.
    QStringList children(const QModelIndex& parent)
    {
        QStringList names;
        for (int r = 0; r < editor->treeModel()->rowCount(parent); ++r)
            names << editor->treeModel()->index(r, 0, parent).data().toString();
        return names;
    }

    // Members are destroyed from the last to the first: the model tester goes before the editor
    // whose model it watches, and the editor before the services and the folder it works with.
    QTemporaryDir folder;
    VelLox::Test::TestServices test;
    std::unique_ptr<ImportProfileMaintenanceController> editor;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<int> codes;
};

} // namespace

TEST_F(ImportProfileMaintenanceTest, TreeListsProfilesByNameWithQuestionsAndTagSets)
{
    const QModelIndex root = editor->treeModel()->index(0, 0);
    EXPECT_EQ(root.data().toString(), "Import Profiles");
    // The order ignores case. Sorted by character code, "Receipts" would come before "invoices".
    EXPECT_EQ(children(root), QStringList({"Broken", "invoices", "Receipts"}));
    EXPECT_EQ(children(row({"invoices"})), QStringList({"Kind?"}));
    EXPECT_EQ(children(row({"invoices", "Kind?"})), QStringList({"Gas", "Power", "Water"}));
    EXPECT_EQ(children(row({"invoices", "Kind?", "Power"})), QStringList({"Which year?"}));
    // The destination this profile starts with gets no row of its own; only the tag sets appear
    // below it.
    EXPECT_EQ(children(row({"Receipts"})), QStringList({"TagSets"}));
    EXPECT_EQ(children(row({"Receipts", "TagSets"})), QStringList({"Shop"}));
    EXPECT_TRUE(children(row({"Broken"})).isEmpty());
    // Nothing has been selected yet, so the landing pane is up.
    EXPECT_EQ(editor->shownPane(), editor->landingView());

    // The question whose answer leads to an unanswered question carries the warning image.
    const auto* kind = editor->treeModel()->nodeOf(row({"invoices", "Kind?"}));
    // Icons have no comparison of their own, so both sides are drawn at the same size and the
    // images are compared.
    const QImage warning = ImportProfileTreeModel::image("treeview_warn.png").pixmap(16).toImage();
    // The warning must win for both values of the flag, not just for one of the two pictures.
    EXPECT_EQ(ImportProfileTreeModel::iconFor(*kind, false).pixmap(16).toImage(), warning);
    EXPECT_EQ(ImportProfileTreeModel::iconFor(*kind, true).pixmap(16).toImage(), warning);
    const auto* gas = editor->treeModel()->nodeOf(row({"invoices", "Kind?", "Gas"}));
    EXPECT_NE(ImportProfileTreeModel::iconFor(*gas, false).pixmap(16).toImage(), warning);
    // Gas and Water have destinations, so only "Which year?" counts.
    EXPECT_EQ(profile("invoices")->countErrors(), 1);
}

// A selected row, in the tree and in the answers table, draws the second image of its pair; the root has
// none.
TEST_F(ImportProfileMaintenanceTest, ASelectedRowDrawsTheSecondImageOfItsPair)
{
    // The mode picks which image of the pair is drawn: Normal for a plain row, Selected for a
    // highlighted one.
    const auto drawn = [](const QIcon& icon, QIcon::Mode mode) { return icon.pixmap(16, mode).toImage(); };
    const auto file = [](const char* name) {
        return ImportProfileTreeModel::image(name).pixmap(16).toImage();
    };
    const auto iconOf = [](const QModelIndex& index) {
        return index.data(Qt::DecorationRole).value<QIcon>();
    };
    EXPECT_TRUE(iconOf(editor->treeModel()->index(0, 0)).isNull());
    const QIcon answer = iconOf(row({"invoices", "Kind?", "Gas"}));
    EXPECT_EQ(drawn(answer, QIcon::Normal), file("Meta-good-input.png"));
    EXPECT_EQ(drawn(answer, QIcon::Selected), file("Meta-good-input2.png"));

    select({"invoices", "Kind?"});
    // Power leads to a question without answers: its type is a question and its validity warns.
    const QIcon type = editor->answers1TV()->item(1, 0)->icon();
    EXPECT_EQ(drawn(type, QIcon::Normal), file("tableview_question.png"));
    EXPECT_EQ(drawn(type, QIcon::Selected), file("tableview_question2.png"));
    const QIcon validity = editor->answers1TV()->item(1, 3)->icon();
    EXPECT_EQ(drawn(validity, QIcon::Normal), file("tableview_warn.png"));
    EXPECT_EQ(drawn(validity, QIcon::Selected), file("tableview_warn2.png"));
}

TEST_F(ImportProfileMaintenanceTest, AProfileThatDidNotParseIsShownReadOnly)
{
    // The profile stays in the list after the failed parse, with the reason kept beside it.
    const auto broken = profile("Broken");
    EXPECT_EQ(broken->errorMessage, QString("unable to parse"));
    EXPECT_FALSE(broken->canWrite);
    select({"Broken"});
    EXPECT_EQ(editor->shownPane(), editor->detailsView());
    EXPECT_FALSE(editor->typeField()->isEnabled());
    // The folder chooser must be off along with the fields, since it would change the profile
    // without any typing.
    EXPECT_FALSE(editor->findChild<QPushButton*>("folderChooser")->isEnabled());
    EXPECT_TRUE(editor->findChild<QLabel*>("errorLabel")->text().contains("unable to parse"));
    // Marking changes while a read-only profile is selected must leave it unmarked, because a
    // marked profile would be taken up by the save on closing.
    editor->setChangesPending(true);
    EXPECT_FALSE(broken->changedThisRun);
}

// A read-only profile says why it is: another user holds the document, or its working copy cannot be
// written (the state the reading leaves for a copy without write permission).
TEST_F(ImportProfileMaintenanceTest, AReadOnlyProfileSaysWhyItIs)
{
    // One state of the data and the exact sentence the details pane must show for it.
    struct Case
    {
        bool heldElsewhere;
        QString text;
    };
    const Case cases[] = {
        {true, "This profile is read-only: another user holds it."},
        {false, "This profile is read-only: its working copy " +
                    folder.filePath("Receipts.importprofile.xml") + " cannot be written."},
    };
    // The flags are set directly on the loaded data, so no second user and no file permissions are
    // needed.
    const auto receipts = profile("Receipts");
    for (const Case& c : cases) {
        receipts->canWrite = false;
        receipts->heldElsewhere = c.heldElsewhere;
        // Going to another profile and back makes the pane fill again. In the second round
        // Receipts is still current, and selecting it alone would leave the first round's text
        // standing.
        select({"invoices"});
        select({"Receipts"});
        ASSERT_EQ(editor->shownPane(), editor->detailsView());
        EXPECT_EQ(editor->findChild<QLabel*>("errorLabel")->text(), c.text);
        EXPECT_FALSE(editor->typeField()->isEnabled());
    }
}

// Follows the selection both ways: a tree row fills the pane and picks the table row, and a table
// row moves the tree selection.
TEST_F(ImportProfileMaintenanceTest, SelectionFillsThePanesAndFollowsTheAnswersTable)
{
    select({"Receipts"});
    EXPECT_EQ(editor->shownPane(), editor->detailsView());
    EXPECT_EQ(editor->typeField()->text(), "Scans/Receipts");
    EXPECT_FALSE(editor->detailsDestinationBox()->isHidden());
    EXPECT_EQ(editor->detailsDestinationFolderField()->text(), "/Contents/Receipts");
    // The profile has no action on import, so there is no folder to give for one.
    EXPECT_FALSE(editor->actionOnImportFolderField()->isEnabled());

    select({"invoices", "Kind?"});
    EXPECT_EQ(editor->shownPane(), editor->questionView());
    EXPECT_EQ(editor->questionField()->text(), "Kind?");
    EXPECT_EQ(editor->answers1TV()->rowCount(), 3);
    // Selecting a question goes on to its first answer, so the lower details are filled at once
    // and the tree ends on Gas instead of "Kind?".
    EXPECT_EQ(editor->answers1TV()->currentRow(), 0);
    EXPECT_EQ(editor->shownAnswerDetails(), editor->destination2View());
    EXPECT_EQ(editor->destinationFolderField()->text(), "/Contents/Invoices/Gas");
    EXPECT_EQ(editor->destination2ShowingField()->text(),
              "Showing details for answer \"Gas\" to question \"Kind?\"");
    EXPECT_EQ(editor->selectedNode()->name, "Gas") << "the first answer is selected in the tree too";
    // The answer leading to an unanswered question warns in the validity column.
    EXPECT_TRUE(editor->answers1TV()->item(1, 3)->data(Qt::UserRole).toBool());
    // For an answer that leads to a question, column 2 shows that question's prompt.
    EXPECT_EQ(editor->answers1TV()->item(1, 2)->text(), "Which year?");

    // Selecting an answer in the tree keeps the question's table and moves its row: Water is the
    // third answer, so row 2.
    select({"invoices", "Kind?", "Water"});
    EXPECT_EQ(editor->answers1TV()->selectionModel()->selectedRows().first().row(), 2);

    // Now from the table to the tree. Power leads to a question, so the details change from the
    // destination view to the question view.
    editor->answers1TV()->selectRow(1);
    EXPECT_EQ(editor->selectedNode()->name, "Power");
    EXPECT_EQ(editor->shownAnswerDetails(), editor->question2View());
    EXPECT_EQ(editor->question2Field()->text(), "Which year?");

    // The tag sets row borrows the question pane, so the prompt and the answers of the question
    // shown before must be cleared.
    select({"Receipts", "TagSets"});
    EXPECT_EQ(editor->shownPane(), editor->questionView());
    EXPECT_TRUE(editor->questionField()->text().isEmpty());
    EXPECT_EQ(editor->answers1TV()->rowCount(), 0);
    VelLox::Test::grabToPng(editor.get(), "ImportProfileEditorQuestion");
}

// Sends real key presses, so each check covers the way from the field's signal to the profile data
// and the tree.
TEST_F(ImportProfileMaintenanceTest, TypingChangesTheModelAndMarksTheProfile)
{
    select({"invoices"});
    QTest::keyClicks(editor->descriptionField(), "Bills");
    EXPECT_EQ(profile("invoices")->description, "Bills");
    EXPECT_TRUE(profile("invoices")->changedThisRun);
    // Selecting the old text first makes the typing replace it instead of adding to it.
    editor->typeField()->selectAll();
    QTest::keyClicks(editor->typeField(), "Other");
    EXPECT_EQ(profile("invoices")->profileType, "Other");
    EXPECT_TRUE(row({"invoices"}).isValid()) << "the node keeps the file's name";
    VelLox::Test::grabToPng(editor.get(), "ImportProfileEditorProfile");

    select({"invoices", "Kind?", "Gas"});
    editor->destinationFolderField()->selectAll();
    QTest::keyClick(editor->destinationFolderField(), Qt::Key_Delete);
    // Emptying the field keeps the destination object, with an empty folder name.
    EXPECT_EQ(profile("invoices")->importProfileQuestion->answers[0]->destination->folderName, QString(""));
    // The emptied folder adds one error to the unanswered "Which year?", so 1 becomes 2.
    EXPECT_EQ(profile("invoices")->countErrors(), 2);

    select({"invoices", "Kind?"});
    editor->questionField()->selectAll();
    QTest::keyClicks(editor->questionField(), "Supplier?");
    EXPECT_EQ(profile("invoices")->importProfileQuestion->prompt, QString("Supplier?"));
    // A question's row is named by its prompt, so it follows the typing, where a profile's row
    // does not follow its type.
    EXPECT_TRUE(row({"invoices", "Supplier?"}).isValid());
}

TEST_F(ImportProfileMaintenanceTest, RebuildKeepsTheSelectionByObject)
{
    select({"invoices", "Kind?", "Water"});
    // The identity stands for the profile object behind the row, not for the row, so it can be
    // compared even if the rebuild makes new nodes. It is never read through.
    const void* water = editor->selectedNode()->identity();
    editor->buildHierarchy();
    ASSERT_TRUE(editor->selectedNode());
    EXPECT_EQ(editor->selectedNode()->identity(), water);
}

// Checks that the tree and the data agree after each deletion and move, and which row is selected
// afterwards.
TEST_F(ImportProfileMaintenanceTest, DeletingAndReorderingAnswers)
{
    select({"invoices", "Kind?", "Power"});
    // The argument chooses the action, as the segments of a button pair would: 1 deletes the
    // selected entry. The add-or-delete handlers for tags use the same numbers, with 0 for adding.
    editor->onAddOrDeleteAnswer1(1);
    EXPECT_EQ(children(row({"invoices", "Kind?"})), QStringList({"Gas", "Water"}));
    EXPECT_EQ(editor->selectedNode()->name, "Kind?") << "the question stays selected";
    EXPECT_TRUE(profile("invoices")->changedThisRun);

    // This answer is put straight into the data behind the editor's back, so the tree knows
    // nothing of it until buildHierarchy runs.
    profile("invoices")->importProfileQuestion->answers.push_back(std::make_shared<ImportProfileAnswer>());
    profile("invoices")->importProfileQuestion->answers.back()->answer = "Oil";
    editor->buildHierarchy();
    select({"invoices", "Kind?"});
    // The target is a gap counted before the row is taken out, so 3 means after the last of three
    // rows: Gas, Water, Oil becomes Water, Oil, Gas.
    editor->moveAnswer1(0, 3);
    EXPECT_EQ(children(row({"invoices", "Kind?"})), QStringList({"Water", "Oil", "Gas"}));
    // Moving up needs no correction for the removed row: Gas goes from 2 to the gap before row 0.
    editor->moveAnswer1(2, 0);
    EXPECT_EQ(children(row({"invoices", "Kind?"})), QStringList({"Gas", "Water", "Oil"}));
    // A row dropped on its own place leaves the order alone.
    editor->moveAnswer1(1, 1);
    EXPECT_EQ(children(row({"invoices", "Kind?"})), QStringList({"Gas", "Water", "Oil"}));

    select({"Receipts", "TagSets", "Shop"});
    // With the tag set gone its row no longer exists, so the selection falls back to the parent.
    editor->onDelete();
    EXPECT_TRUE(profile("Receipts")->importProfileTagSets->tagsets.empty());
    EXPECT_EQ(editor->selectedNode()->name, "TagSets");

    // Deleting in the table without a selected answer asks for one.
    select({"Receipts", "TagSets"});
    // The reply is queued first, since the alert is raised and answered inside the next call. The
    // tag sets row fills no answers, so there is nothing to delete.
    test.alerts().answer({});
    editor->onAddOrDeleteAnswer1(1);
    ASSERT_EQ(test.alerts().requests().size(), 1u);
    EXPECT_EQ(test.alerts().requests()[0].message, "You need to select an Answer first");
}

TEST_F(ImportProfileMaintenanceTest, NewProfilesAndTheirNames)
{
    // Refused are an empty name, a name already used in other letter case, a path separator, the
    // two directory names and an embedded null character. The last needs its length of 3 given,
    // because -1 reads only up to the null.
    for (const char* name : {"", "INVOICES", "a/b", ".", "..", "x\0y"})
        EXPECT_FALSE(editor->isValidProfile(QString::fromUtf8(name, name[0] == 'x' ? 3 : -1))) << name;
    EXPECT_TRUE(editor->isValidProfile("Orders"));

    // The third argument says how the profile starts: "L:" is followed by a destination folder,
    // "Q:" by the prompt of a first question. The prefix is not kept, so "L:/Contents/Orders" is
    // stored as "/Contents/Orders".
    editor->addNewProfile("Orders", "~/Orders", "L:/Contents/Orders");
    const auto orders = profile("Orders");
    EXPECT_TRUE(orders->isNew);
    EXPECT_EQ(orders->profileType, "Orders");
    EXPECT_EQ(orders->localfolder, "~/Orders");
    EXPECT_FALSE(orders->importProfileQuestion);
    ASSERT_TRUE(orders->importProfileDestination);
    const std::string written = orders->toBytes();
    // These fragments also fix what a new profile gets without being asked: the read-only flag on,
    // the trash action and empty backup folder and tag set.
    for (const char* line :
         {"<profiletype>Orders</profiletype>", "<localfolder showreadonly=\"true\">~/Orders</localfolder>",
          "<onimport action=\"trash\" backupfolder=\"\"/>", "<destination value=\"/Contents/Orders\" tagset=\"\"/>"})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(editor->selectedNode()->name, "Orders");
    EXPECT_EQ(editor->shownPane(), editor->detailsView());
    EXPECT_FALSE(editor->detailsDestinationBox()->isHidden());
    // A new profile is listed by its full path, as a file still to be sent to the server.
    EXPECT_EQ(editor->getFilesToAdd(), QStringList({folder.filePath("Orders.importprofile.xml")}));

    editor->addNewProfile("Bank", "~/Bank", "Q:Which account?");
    // The first question has no answers yet, so a profile started this way is incomplete from the
    // beginning.
    EXPECT_EQ(profile("Bank")->countErrors(), 1);
    EXPECT_EQ(editor->selectedNode()->name, "Which account?") << "the first leaf is selected";
}

// Closes twice with the same incomplete profile: first going back to editing, then going on.
TEST_F(ImportProfileMaintenanceTest, ClosingAsksAboutIncompleteProfilesAndAMissingFolder)
{
    editor->addNewProfile("Bank", "~/Bank", "Q:Which account?");
    test.alerts().answer({0, false, {}});
    editor->onClose();
    ASSERT_EQ(test.alerts().requests().size(), 1u);
    EXPECT_EQ(test.alerts().requests()[0].title, "Incomplete Profiles....");
    // Only Bank is named. The invoices profile also counts one error, but it was not touched in
    // this run and does not hold up the close.
    EXPECT_EQ(test.alerts().requests()[0].message,
              "The following profiles have problems...\n* Bank has 1 errors\n\nReturn to Editing?");
    EXPECT_TRUE(codes.empty());

    // Without a profiles folder on the server nothing is saved or added.
    test.alerts().answer({1, false, {}});
    // Two replies for the second close: the first leaves the incomplete profile as it is, the
    // second answers the message about the missing folder. With the earlier alert that makes three
    // requests.
    test.alerts().answer({0, false, {}});
    editor->onClose();
    ASSERT_EQ(test.alerts().requests().size(), 3u);
    EXPECT_EQ(test.alerts().requests()[2].title, "Import Profiles are not supported");
    EXPECT_EQ(codes, std::vector<int>{0});
    // The list of files to add is emptied too, so whoever asks for it after the close finds
    // nothing to upload.
    EXPECT_TRUE(editor->getFilesToAdd().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath("Bank.importprofile.xml")));
}

// From the keyboard: on each pane Tab goes in reading order and leaves a table for the control after it,
// the arrows being the way between its rows.
TEST_F(ImportProfileMaintenanceTest, TabGoesInReadingOrderAndLeavesEveryTable)
{
    editor->show();
    // Key focus needs an active window, so the test waits for that before it looks at the tab
    // order.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    // These selections cover a profile starting with a question, a question, an answer with a
    // destination and a profile starting with a destination.
    const std::vector<QStringList> panes = {
        {"invoices"}, {"invoices", "Kind?"}, {"invoices", "Kind?", "Gas"}, {"Receipts"}};
    for (const QStringList& pane : panes) {
        SCOPED_TRACE(pane.join(" / ").toStdString());
        select(pane);
        const QList<QWidget*> chain = VelLox::App::Test::tabChain(editor.get());
        const QStringList names = VelLox::App::Test::namesOf(chain);
        const std::string seen = names.join(", ").toStdString();
        // The profile tree on the left, then the shown pane from its top, then the buttons under both.
        QWidget* shown = editor->shownPane();
        ASSERT_TRUE(shown);
        const QList<QWidget*> inPane = VelLox::App::Test::tabChain(shown);
        EXPECT_EQ(VelLox::App::Test::tabOrderFaults(shown, inPane), QStringList()) << seen;
        // If the pane had no tab stops, value(0) would give null and indexOf -1, so this
        // comparison fails instead of crashing.
        EXPECT_LT(chain.indexOf(editor->tv()), chain.indexOf(inPane.value(0))) << seen;
        QWidget* help = editor->findChild<QWidget*>(QStringLiteral("helpButton"));
        EXPECT_LT(chain.indexOf(inPane.value(inPane.size() - 1)), chain.indexOf(help)) << seen;
        // A count of one catches both a control left out of the chain and one visited twice.
        for (const char* name : {"tv", "helpButton", "addProfileButton", "closeButton"})
            EXPECT_EQ(names.count(QLatin1String(name)), 1) << name << " in " << seen;
        // Hidden and disabled tables are skipped, as Tab cannot stop on them.
        for (QTableWidget* table : editor->findChildren<QTableWidget*>())
            if (table->isVisibleTo(editor.get()) && table->isEnabled())
                EXPECT_EQ(chain.count(table), 1)
                    << VelLox::App::Test::nameOf(table).toStdString() << " in " << seen;
        EXPECT_EQ(VelLox::App::Test::viewsHoldingTab(editor.get()), QStringList());
    }

    // Return (Close is the default button) and Escape both take the closing road: an incomplete profile is
    // asked about, and going back to editing keeps the window.
    editor->addNewProfile("Bank", "~/Bank", "Q:Which account?");
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        // The log of alerts grows over both rounds, so each round compares with the count from
        // just before its key press.
        const size_t asked = test.alerts().requests().size();
        test.alerts().answer({0, false, {}});
        // The key is sent to the tree and not to the button, so it closes the editor only if the
        // tree lets it pass on to the window.
        editor->tv()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor->tv(), static_cast<Qt::Key>(key));
        ASSERT_EQ(test.alerts().requests().size(), asked + 1);
        EXPECT_EQ(test.alerts().requests().back().title, "Incomplete Profiles....");
        EXPECT_TRUE(codes.empty());
        EXPECT_TRUE(editor->isVisible());
    }
}

TEST_F(ImportProfileMaintenanceTest, HelpOpensTheEditorsPage)
{
    // The help page is recorded by the test services, so the check is on the page asked for.
    editor->onHelp();
    EXPECT_EQ(test.help().calls, QStringList({"pgs/topicImportProfiles.html"}));
}

TEST_F(ImportProfileMaintenanceTest, DestinationTagsAreAddedAndDeleted)
{
    select({"invoices", "Kind?", "Gas"});
    ASSERT_EQ(editor->shownAnswerDetails(), editor->destination2View());
    // The same table widget serves every answer's destination, so this pointer stays good when the
    // selection changes below.
    QTableWidget* table = editor->destinationTagsTableView();
    EXPECT_EQ(table->rowCount(), 0);

    // Deleting with no tag row picked is refused.
    test.alerts().answer({0, false, {}});
    editor->onAddOrDeleteTag(1);
    ASSERT_EQ(test.alerts().requests().size(), 1u);
    EXPECT_EQ(test.alerts().requests()[0].title, "Error...");
    EXPECT_EQ(test.alerts().requests()[0].message, "You need to select a TAG first");
    // A refused deletion must not mark the profile, or closing would ask about changes that were
    // never made.
    EXPECT_FALSE(profile("invoices")->changedThisRun);

    // The picker is made once and titled for the destination.
    editor->onAddOrDeleteTag(0);
    ASSERT_TRUE(editor->tagPicker());
    EXPECT_EQ(editor->tagPicker()->windowTitle(), "Add Tag for this Combination...");
    editor->tagPicker()->reject();
    EXPECT_FALSE(profile("invoices")->changedThisRun) << "a cancelled picker changes nothing";

    // The first argument chooses the owner of the tag: false for the selected answer's
    // destination, true for the destination the profile starts with.
    editor->addTag(false, "RAZEZE:/Batch", "B-1");
    editor->addTag(false, "RAZEZE:/Kind", "");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "RAZEZE:/Batch");
    EXPECT_EQ(table->item(0, 1)->text(), "B-1");
    EXPECT_EQ(table->item(1, 1)->text(), "");
    EXPECT_TRUE(profile("invoices")->changedThisRun);
    const std::string written = profile("invoices")->toBytes();
    // A tag without a value is written without the value attribute, not with an empty one.
    for (const char* line : {"<tag key=\"RAZEZE:/Batch\" value=\"B-1\"/>", "<tag key=\"RAZEZE:/Kind\"/>"})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    VelLox::Test::grabToPng(editor.get(), "ImportProfileEditorDestinationTags");

    table->selectRow(0);
    editor->onAddOrDeleteTag(1);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "RAZEZE:/Kind");
    // The deletion must reach the destination of Gas, answer 0, and not just the table.
    ASSERT_EQ(profile("invoices")->importProfileQuestion->answers[0]->destination->tags.size(), 1u);

    // Another answer's destination shows its own tags.
    select({"invoices", "Kind?", "Water"});
    EXPECT_EQ(table->rowCount(), 0);
}

// The same tag handling as for an answer, but on the profile's own destination, with its own table
// and picker title.
TEST_F(ImportProfileMaintenanceTest, StartDestinationTagsAndTheFolderChoosers)
{
    select({"Receipts"});
    ASSERT_EQ(editor->shownPane(), editor->detailsView());
    QTableWidget* table = editor->detailsDestinationTagsTableView();
    EXPECT_EQ(table->rowCount(), 0);
    editor->onAddOrDeleteStartTag(0);
    ASSERT_TRUE(editor->tagPicker());
    EXPECT_EQ(editor->tagPicker()->windowTitle(), "Add Tags...");
    editor->tagPicker()->reject();
    editor->addTag(true, "RAZEZE:/Shop", "Corner");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "Corner");
    EXPECT_EQ(profile("Receipts")->importProfileDestination->tags.size(), 1u);
    EXPECT_TRUE(profile("Receipts")->changedThisRun);
    VelLox::Test::grabToPng(editor.get(), "ImportProfileEditorStartTags");

    // The local folder chooser: the picked folder is taken as typed.
    test.fileDialogs().answer({"/home/scans/new"});
    editor->onSearch();
    // The chosen folder arrives after onSearch has returned, so the data is polled for up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile("Receipts")->localfolder == "/home/scans/new"; }, 10000));
    ASSERT_EQ(test.fileDialogs().requests().size(), 1u);
    EXPECT_EQ(test.fileDialogs().requests()[0].title, "Folder holding scanned documents...");
    EXPECT_EQ(test.fileDialogs().requests()[0].kind, Platform::FileDialogRequest::Kind::OpenFolder);
    EXPECT_EQ(editor->folderField()->text(), "/home/scans/new");
}

// A drag of one row of a table dropped at `target` (the row count drops below the last row), as the view
// hands it to the table's model.
static bool dragRow(QTableWidget* table, int source, int target)
{
    QAbstractItemModel* model = table->model();
    // One cell is enough to name the dragged row. The caller owns what mimeData returns, so it
    // goes into a unique_ptr.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(source, 1)}));
    // Exactly one format is expected; a second would let other widgets take the row as plain table
    // data.
    if (!data || data->formats().size() != 1)
        return false;
    // With no parent index the target is a gap between rows: dropping row 0 of three at 3 puts it
    // last.
    return model->dropMimeData(data.get(), Qt::CopyAction, target, 0, {});
}

TEST_F(ImportProfileMaintenanceTest, DraggingReordersAnswersAndDestinationTags)
{
    select({"invoices", "Kind?"});
    QTableWidget* table = editor->answers1TV();
    // The type is matched letter by letter, so its spelling is part of what a drop compares.
    EXPECT_EQ(table->model()->mimeTypes(), QStringList({"application/x-vellox_profile1maintenace"}));
    ASSERT_TRUE(dragRow(table, 0, 3));
    // The move may be carried out after the drop has returned, so the tree is polled instead of
    // read at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return children(row({"invoices", "Kind?"})) == QStringList({"Power", "Water", "Gas"}); }, 10000));
    EXPECT_TRUE(profile("invoices")->changedThisRun);
    EXPECT_EQ(table->item(2, 1)->text(), "Gas") << "the table follows";
    ASSERT_TRUE(dragRow(table, 2, 0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return children(row({"invoices", "Kind?"})) == QStringList({"Gas", "Power", "Water"}); }, 10000));

    // Another table's rows are not taken.
    select({"invoices", "Kind?", "Gas"});
    editor->addTag(false, "RAZEZE:/A", "1");
    editor->addTag(false, "RAZEZE:/B", "2");
    editor->addTag(false, "RAZEZE:/C", "3");
    QTableWidget* tags = editor->destinationTagsTableView();
    // This is a valid drag from the answers table, so a refusal can only come from the tags table
    // telling the two sources apart.
    std::unique_ptr<QMimeData> answer(table->model()->mimeData({table->model()->index(0, 1)}));
    EXPECT_FALSE(tags->model()->dropMimeData(answer.get(), Qt::CopyAction, 0, 0, {}));

    ASSERT_TRUE(dragRow(tags, 2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags->item(0, 0)->text() == "RAZEZE:/C"; }, 10000));
    // Holds a reference to the destination's own list, read after the wait: C has moved to the
    // front, and A and B keep their order behind it.
    const auto& moved = profile("invoices")->importProfileQuestion->answers[0]->destination->tags;
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0]->tagName, QString("RAZEZE:/C"));
    EXPECT_EQ(moved[1]->tagName, QString("RAZEZE:/A"));
}
