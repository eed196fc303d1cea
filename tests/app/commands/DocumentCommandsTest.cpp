/*
 * Runs the document commands as alice against the emulated server and checks when each is offered,
 * what it asks and what it sends. A test uploads objects, reads them into the client's model, puts
 * them in controller.selection and builds the action over that controller; then it looks at can()
 * and title(), or invokes the action and compares the requests the emulator logged. Order matters:
 * answers to alerts and file panels are queued before the command runs, the log is cleared after
 * the set-up so that changes() holds the command's requests alone, and settle() comes before
 * results are read. The last test reaches the same commands by name through a CommandRegistry.
 */
#include "CommandSession.h"

#include "app/TabOrder.h"
#include "app/commands/DocumentCommands.h"
#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkin.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_rename.h"
#include "app/commands/GuiAction_restore.h"
#include "app/commands/SmallCommands.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/tags/GetNameDialogController.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedFileDialogs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

// Adds two helpers to the session: one for objects in a given check-out state, one for files on
// the local disk.
class DocumentCommandsTest : public CommandSession
{
protected:
    // A cached object marked checked out to `login` ("" leaves it checked in).
    GuiDavObjectPtr checkedOut(const std::string& path, const std::string& login)
    {
        // The mark goes on the object the client holds, so the path has to be read first; read()
        // lists each folder on the way down to it.
        const GuiDavObjectPtr made = read(path);
        if (!login.empty())
            markCheckedOut(made->davObject(), login);
        return made;
    }
    // Makes an empty file together with the folders above it; a file already there is emptied. It
    // returns void because ASSERT_TRUE needs that, and a failed open ends this helper, not the
    // test that called it.
    static void touch(const QString& path)
    {
        // QFile::open does not create missing folders, so they must exist before the file is
        // opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

// Check-in and undo over a table of selections: the user's own check-outs (login in any case), another
// user's, the trash, the Contents folder and folders.
TEST_F(DocumentCommandsTest, CheckinAndUndoAvailability)
{
    for (const char* name : {"mine.odt", "theirs.odt", "upper.odt", "plain.odt"})
        upload(base + name);
    mkcol(base + "sub/");
    // The substr drops the first ten characters, the length of "/Contents/", and the closing
    // slash: "/Contents/ab/" has 13 characters, so substr(10, 2) gives "ab". Using the test's own
    // folder name keeps its objects in the trash apart from those of other tests.
    upload("/Trash/alice/" + base.substr(10, base.size() - 11) + ".odt");
    const std::string trashed = "/Trash/alice/" + base.substr(10, base.size() - 11) + ".odt";
    const auto mine = checkedOut(base + "mine.odt", "alice");
    const auto theirs = checkedOut(base + "theirs.odt", "bob");
    // The session's login is "alice"; this mark differs from it in letter case alone.
    const auto upper = checkedOut(base + "upper.odt", "ALICE");
    const auto plain = checkedOut(base + "plain.odt", "");
    const auto inTrash = checkedOut(trashed, "alice");
    const auto sub = read(base + "sub/");
    const auto contents = read("/Contents/");
    struct Case
    {
        const char* what;
        QList<GuiDavObjectPtr> selection;
        bool checkin;
        int undo; // -1: not looked at
    };
    // The two commands treat mixed selections differently. Another user's check-out beside an own
    // one blocks check-in but not undo, while a document that is not checked out blocks neither.
    // In the trash undo stays possible and check-in does not.
    const std::vector<Case> cases = {
        {"own check-out", {mine}, true, true},
        {"another user's", {theirs}, false, false},
        {"login in other case", {upper}, true, true},
        {"own beside another's", {mine, theirs}, false, true},
        {"not checked out beside own", {plain, mine}, true, true},
        {"not checked out", {plain}, false, false},
        {"in the trash", {inTrash}, false, true},
        {"the Contents folder", {contents}, false, -1},
        {"a folder the user may check in and write to", {sub}, true, true},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        controller.selection = c.selection;
        EXPECT_EQ(GuiAction_checkin::createWithController(&controller)->can(), c.checkin) << c.what;
        // The true and false of the table arrive here as 1 and 0, so the test for 1 is the
        // expected answer and only the Contents row, with -1, is passed over.
        if (c.undo >= 0) {
            EXPECT_EQ(GuiAction_cancelCheckout::createWithController(&controller)->can(), c.undo == 1) << c.what;
        }
    }
    // The same selection was accepted in the table's first row, so the missing client alone makes
    // both commands unavailable.
    controller.client = nullptr;
    controller.selection = {mine};
    EXPECT_FALSE(GuiAction_checkin::createWithController(&controller)->can());
    EXPECT_FALSE(GuiAction_cancelCheckout::createWithController(&controller)->can());
}

// Remove, restore and rename over a table of selections; the remove title follows the first object.
TEST_F(DocumentCommandsTest, RemoveRestoreRenameAvailability)
{
    // The name of this test's folder without "/Contents/" and the closing slash, used to build
    // matching paths in the trash.
    const std::string own = base.substr(10, base.size() - 11);
    upload(base + "a.odt");
    mkcol(base + "f/");
    upload(base + "f/child.odt");
    mkcol("/Trash/alice/" + own + "/");
    mkcol("/Trash/alice/" + own + "/x/");
    upload("/Trash/alice/" + own + "/t1.odt");
    upload("/Trash/alice/" + own + "/t2.odt");
    // One level deeper than t1 and t2, so that a selection can span two trash folders.
    upload("/Trash/alice/" + own + "/x/t3.odt");
    const auto doc = read(base + "a.odt");
    const auto folder = read(base + "f/");
    const auto child = read(base + "f/child.odt");
    const auto t1 = read("/Trash/alice/" + own + "/t1.odt");
    const auto t2 = read("/Trash/alice/" + own + "/t2.odt");
    const auto t3 = read("/Trash/alice/" + own + "/x/t3.odt");
    // The versions have to be requested and the answer awaited; version(0) below reads what has
    // arrived by then.
    gui->forceVersionsUpdate(doc);
    settle();
    const GuiDavObjectPtr version = doc->asDocument()->version(0);
    // Stops here on a null version, which would otherwise go into a selection of the table.
    ASSERT_TRUE(version);
    struct Case
    {
        const char* what;
        QList<GuiDavObjectPtr> selection;
        bool remove;
        const char* removeTitle;
        bool restore;
        bool rename;
    };
    // Rows differ from a neighbour in one respect. A folder with its own child cannot be removed,
    // with a document beside it can. Two objects of one trash folder can be restored, two of
    // different folders cannot, though both pairs can be deleted. Rename wants a single object.
    const std::vector<Case> cases = {
        {"a document", {doc}, true, "Move to Trash", false, true},
        {"a folder with its own child", {folder, child}, false, "Move to Trash", false, false},
        {"a folder and a document beside", {folder, doc}, true, "Move to Trash", false, false},
        {"a version", {version}, false, "Move to Trash", false, false},
        {"the Contents folder", {read("/Contents/")}, false, "Move to Trash", false, false},
        {"the trash", {read("/Trash/")}, false, "Delete", true, false},
        {"trashed and live objects", {t1, doc}, false, "Delete", false, false},
        {"two from one trash folder", {t1, t2}, true, "Delete", true, false},
        {"two trash folders", {t1, t3}, true, "Delete", false, false},
        {"one trashed document", {t3}, true, "Delete", true, true},
    };
    for (const Case& c : cases) {
        controller.selection = c.selection;
        const auto remove = GuiAction_remove::createWithController(&controller);
        EXPECT_EQ(remove->can(), c.remove) << c.what;
        // The title is compared even where the command is unavailable: for {t1, doc} it reads
        // "Delete" because the trashed t1 comes first, although can() is false.
        EXPECT_EQ(remove->title(), c.removeTitle) << c.what;
        EXPECT_EQ(GuiAction_restore::createWithController(&controller)->can(), c.restore) << c.what;
        EXPECT_EQ(GuiAction_rename::createWithController(&controller)->can(), c.rename) << c.what;
    }
    // Directly in the trash folder only an administrator may rename.
    controller.selection = {read("/Trash/" + own + ".odt")};
    EXPECT_FALSE(GuiAction_rename::createWithController(&controller)->can());
}

// The rename dialog's check: trimmed first, then its length, its characters, a leading "." and the
// folder's other names in any case; the unchanged name is refused, the object's own in another case is not.
TEST_F(DocumentCommandsTest, RenameValidatesTheTrimmedName)
{
    upload(base + "report.odt");
    // The capital letter matters: the names tried against this file below are spelled in other
    // cases.
    upload(base + "Other.odt");
    select({base + "report.odt"});
    const auto rename = GuiAction_rename::createWithController(&controller);
    // The long names show that trimming precedes the length check: a blank, 1024 letters and a tab
    // make 1026 characters, yet the name is valid because 1024 remain, while 1025 letters without
    // blanks are refused. In the same way " .x" is refused for the "." that leads once the blank
    // is gone.
    const std::vector<std::pair<QString, bool>> cases = {
        {"", false},
        {"  ", false},
        {" .x", false},
        {".x", false},
        {"a/b", false},
        {"a\\b", false},
        {QString(1024, 'a'), true},
        {QString(1025, 'a'), false},
        {" " + QString(1024, 'a') + "\t", true},
        {"other.ODT", false},
        {" other.odt", false},
        {"report.odt", false},
        {"Report.odt", true},
        {" REPORT.ODT ", true},
        {" x", true},
        {"x.y.z", true},
    };
    // The name in a failure message is cut to 30 characters, or the rows of 1024 letters would
    // flood the output.
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(rename->isValidName(name), valid) << name.left(30).toStdString();
}

// In the real dialog: a change of letter case alone is taken and sent, for a document and a folder; a name
// the dialog refuses says why under its field, and the word goes once the name is taken.
TEST_F(DocumentCommandsTest, RenameTakesALetterCaseChangeAndSaysWhyANameIsRefused)
{
    upload(base + "notes.txt");
    // Stays in the folder through both rounds as the name that "OTHER.txt" collides with.
    upload(base + "other.txt");
    mkcol(base + "CaseTest/");
    // The folder's path ends in a slash, but its new name is given without one, as the user types
    // it.
    for (const auto& [from, to] : {std::pair<std::string, QString>{"notes.txt", "Notes.txt"},
                                   {"CaseTest/", "casetest"}}) {
        SCOPED_TRACE(from);
        select({base + from});
        s_emulator->clearRequests();
        const auto rename = GuiAction_rename::createWithController(&controller);
        rename->invoke();
        // invoke() returns with the dialog still open, so the test can work its field and buttons
        // from here on.
        GetNameDialogController* dialog = rename->dialog();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* field = dialog->nameEdit();
        // The last reason quotes the name as the folder has it, "other.txt", not as it was typed.
        const std::vector<std::pair<QString, QString>> refused = {
            {"a/b", "A name may not contain \"/\" or \"\\\"."},
            {".hidden", "A name may not begin with \".\"."},
            {"OTHER.txt", "\"other.txt\" is already in this folder."},
        };
        for (const auto& [typed, why] : refused) {
            // With the old text selected the first key replaces it; otherwise the keys would be
            // added to what the previous row left.
            field->selectAll();
            QTest::keyClicks(field, typed);
            EXPECT_FALSE(dialog->okButton()->isEnabled()) << typed.toStdString();
            EXPECT_FALSE(dialog->reasonText()->isHidden()) << typed.toStdString();
            EXPECT_EQ(dialog->reasonText()->text(), why) << typed.toStdString();
        }
        field->selectAll();
        QTest::keyClicks(field, to);
        ASSERT_TRUE(dialog->okButton()->isEnabled());
        // The reason may go either way, by an emptied text or by a hidden label.
        EXPECT_TRUE(dialog->reasonText()->text().isEmpty() || dialog->reasonText()->isHidden());
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        settle();
        // Exactly one changing request is allowed: the rename is addressed to the old path and
        // carries the new name in a header.
        ASSERT_EQ(changes(), std::vector<std::string>{"VelloxRename " + served(from)});
        EXPECT_EQ(last("VelloxRename").header("x-vellox-rename_NewName"), to.toStdString());
    }
    // Looks into the emulator's repository on disk, so the rename has to have been carried out
    // there and not merely requested.
    EXPECT_TRUE(exists(base + "Notes.txt"));
    EXPECT_TRUE(exists(base + "casetest/"));
}

// The name sheet opens over the middle of its window, as the other sheets do, for a document and a folder.
TEST_F(DocumentCommandsTest, RenameOpensCentredOverItsWindow)
{
    upload(base + "placed.txt");
    mkcol(base + "Placed/");
    // Moved after SetUp has shown it, so the dialog must go by where the window is when the
    // command runs. With 640 by 420 at (30, 20) the middle is near (350, 230).
    window.move(30, 20);
    for (const std::string from : {"placed.txt", "Placed/"}) {
        SCOPED_TRACE(from);
        select({base + from});
        const auto rename = GuiAction_rename::createWithController(&controller);
        rename->invoke();
        // A QPointer turns null if closing deletes the dialog. The check after Escape depends on
        // that: it tests the pointer first and asks isVisible() only of a dialog that still
        // exists.
        const QPointer<GetNameDialogController> dialog = rename->dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        const QPoint middle = window.frameGeometry().center();
        const QPoint sheet = dialog->frameGeometry().center();
        // Centres are whole pixels, so halving an odd width or height can shift one; a few pixels
        // of difference are accepted.
        EXPECT_LE(std::abs(sheet.x() - middle.x()), 4) << sheet.x() << " against " << middle.x();
        EXPECT_LE(std::abs(sheet.y() - middle.y()), 4) << sheet.y() << " against " << middle.y();
        EXPECT_TRUE(window.frameGeometry().contains(dialog->frameGeometry()));
        // Escape closes the dialog without a rename, so the next round starts with none open.
        QTest::keyClick(dialog->nameEdit(), Qt::Key_Escape);
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        settle();
    }
}

// The extension questions of a rename, run through the name dialog: what is asked, what is sent.
TEST_F(DocumentCommandsTest, RenameAsksBeforeAnExtensionChanges)
{
    // One rename through the dialog. An empty question means that no alert may appear, and buttons
    // and answer are then not looked at; otherwise answer is the index of the button pressed.
    struct Case
    {
        const char* from;
        const char* to;
        QString question; // empty: none
        QStringList buttons;
        int answer;
        bool renamed;
    };
    // Going from ".odt" to ".ODT" asks nothing, since the extension differs in letter case alone,
    // and neither does the 12-letter ending of "f.averylongext". Removing, adding and changing an
    // extension each have their own wording and button names.
    const std::vector<Case> cases = {
        {"a.odt", "b.ODT", {}, {}, 0, true},
        {"c.odt", "c", "Are you sure you want to remove the extension \".odt\"?", {"Remove", "Cancel"}, 1, false},
        {"d.odt", "d2", "Are you sure you want to remove the extension \".odt\"?", {"Remove", "Cancel"}, 0, true},
        {"README", "README.md", "Are you sure you want to add the extension \".md\" to the end of the name?",
         {"Add", "Don't Add"}, 1, false},
        {"e.odt", "e.pdf", "Are you sure you want to change the extension from \".odt\" to \".pdf\"?",
         {"Use .pdf", "Keep .odt"}, 0, true},
        {"f.odt", "f.averylongext", {}, {}, 0, true},
        {"g.odt", "  g2.odt\t", {}, {}, 0, true},
    };
    for (const Case& c : cases) {
        upload(base + c.from);
        select({base + c.from});
        s_emulator->clearRequests();
        const auto rename = GuiAction_rename::createWithController(&controller);
        // The alerts of earlier rows stay in the list, so each row compares with the count at its
        // start.
        const size_t asked = alerts().requests().size();
        // An answer is queued only for a row that expects a question; an unused one would be left
        // for the alert of a later row.
        if (!c.question.isEmpty())
            alerts().answer(press(c.answer));
        rename->invoke();
        ASSERT_NE(rename->dialog(), nullptr) << c.from;
        rename->dialog()->nameEdit()->setText(c.to);
        ASSERT_TRUE(rename->dialog()->okButton()->isEnabled()) << c.from;
        rename->dialog()->okButton()->click();
        settle();
        // Must hold before back() is read below: without a new alert, back() would be the question
        // of an earlier row or, in an empty list, undefined.
        ASSERT_EQ(alerts().requests().size(), asked + (c.question.isEmpty() ? 0 : 1)) << c.from;
        if (!c.question.isEmpty()) {
            EXPECT_EQ(alerts().requests().back().title, c.question);
            EXPECT_EQ(alerts().requests().back().message,
                      "If you make this change, your document may open in a different application");
            EXPECT_EQ(alerts().requests().back().buttons, c.buttons);
            // Escape and the window's close button keep the name as it was.
            const auto ending = VelLox::Test::endingAnswers(alerts().requests().back());
            // In each row with a question, button 1 is the one that declines: "Cancel", "Don't
            // Add" or "Keep .odt".
            EXPECT_EQ(ending.escape, 1) << c.from;
            EXPECT_EQ(ending.close, 1) << c.from;
        }
        const std::vector<std::string> renames = {"VelloxRename " + served(c.from)};
        // A declined question must leave no changing request at all, not merely no rename.
        EXPECT_EQ(changes(), c.renamed ? renames : std::vector<std::string>()) << c.from;
        if (c.renamed) {
            // The header holds the trimmed name, so the row typed with blanks and a tab around it
            // sends "g2.odt".
            EXPECT_EQ(last("VelloxRename").header("x-vellox-rename_NewName"), QString(c.to).trimmed().toStdString())
                << c.from;
        }
    }
}

// The dialog is a child window over the main window's middle, its text selected up to the extension.
TEST_F(DocumentCommandsTest, RenameDialogSitsOverTheMiddleOfTheWindow)
{
    upload(base + "Quarterly report.odt");
    select({base + "Quarterly report.odt"});
    s_emulator->clearRequests();
    const auto rename = GuiAction_rename::createWithController(&controller);
    rename->invoke();
    GetNameDialogController* dialog = rename->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWindow(), &window);
    // The selection ends before ".odt", so typing at once replaces the name and keeps the
    // extension.
    EXPECT_EQ(dialog->nameEdit()->selectedText(), "Quarterly report");
    EXPECT_EQ(dialog->titleText()->text(), "Rename File:");
    EXPECT_EQ(dialog->windowTitle(), "Rename File");
    EXPECT_LE(std::abs(dialog->frameGeometry().center().x() - window.frameGeometry().center().x()), 4);
    EXPECT_LE(std::abs(dialog->frameGeometry().center().y() - window.frameGeometry().center().y()), 4);
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog, "rename-dialog").isEmpty());
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "rename-dialog-pane").isEmpty());
    // Tab goes from the name to the buttons in reading order.
    const QList<QWidget*> chain = VelLox::App::Test::tabChain(dialog);
    // front() on an empty list is undefined, so the test has to stop here if no widget was found.
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.front(), dialog->nameEdit()) << VelLox::App::Test::namesOf(chain).join(", ").toStdString();
    EXPECT_EQ(VelLox::App::Test::tabOrderFaults(dialog, chain), QStringList()) << VelLox::App::Test::namesOf(chain).join(", ").toStdString();
    QTest::keyClick(dialog->nameEdit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(changes().empty());
}

// The size estimate of a check-in: 100 objects ask without looking at the disk, 99 documents do not, a
// folder's working copy counts its entries, a package counts one.
TEST_F(DocumentCommandsTest, CheckinEstimatesTheSizeOfLargeHierarchies)
{
    // Empty on the server: the 150 files made below lie only in its local working copy, which is
    // what the estimate walks.
    mkcol(base + "big/");
    const auto big = read(base + "big/");
    const QString bigPath = gui->localPathOfDavObject(big);
    for (int i = 0; i < 150; ++i)
        touch(QStringLiteral("%1/f%2.txt").arg(bigPath).arg(i));
    mkcol(base + "pkg/");
    const auto pkg = read(base + "pkg/");
    const QString pkgPath = gui->localPathOfDavObject(pkg);
    for (int i = 0; i < 300; ++i)
        touch(QStringLiteral("%1/Tool.app/Contents/f%2").arg(pkgPath).arg(i));
    touch(pkgPath + "/readme.txt");
    // Tells the recording workspace to take Tool.app for a package, a folder that counts as one
    // item whatever it holds.
    services.workspace().packagePaths << pkgPath + "/Tool.app";
    QList<GuiDavObjectPtr> documents;
    // These are not uploaded, as the estimate and the question need only the objects; answering
    // "No" later keeps the check-in from asking the server for them.
    for (int i = 0; i < 100; ++i)
        documents << object(base + "d" + std::to_string(i) + ".odt");
    const Platform::Workspace* workspace = &services.workspace();
    const auto estimate = [&](QList<GuiDavObjectPtr> objects) {
        return GuiAction_checkin::estimateSize(*gui, workspace, objects);
    };
    EXPECT_EQ(estimate(documents), 100);
    EXPECT_EQ(estimate(documents.mid(0, 99)), 99);
    // The folder of 150 files is never walked once 100 objects are given.
    EXPECT_EQ(estimate(documents.mid(0, 99) << big), 100);
    // 98 documents and the folder make 99 objects, so the folder is walked this time. Without a
    // limit the sum would pass 240; counting stops at 101, the first number above 100.
    EXPECT_EQ(estimate(documents.mid(0, 98) << big), 101);
    // The same limit holds for a folder alone: its 150 files also give 101.
    EXPECT_EQ(estimate({big}), 101);
    // The package and the file beside it.
    EXPECT_EQ(estimate({pkg}), 3);
    // Now the folder's own path is a package as well: one for the object and one for the package
    // make 2, and neither readme.txt nor Tool.app inside is counted any more.
    services.workspace().packagePaths << pkgPath;
    EXPECT_EQ(estimate({pkg}), 2);

    // The question, and "No" ends the command.
    for (const auto& document : documents)
        markCheckedOut(document->davObject(), "alice");
    // Exactly 100 documents, now all checked out to alice, are already enough to bring up the
    // question.
    controller.selection = documents;
    s_emulator->clearRequests();
    alerts().answer(press(1));
    run(*GuiAction_checkin::createWithController(&controller));
    ASSERT_EQ(alerts().requests().size(), 1u);
    EXPECT_EQ(alerts().requests().front().title, "Check-In from large hierarchy");
    EXPECT_EQ(alerts().requests().front().message,
              "There are more than 100 items in the selected items or in sub-folders. \n\nThe Check-In process "
              "may take some time. \n\nContinue?");
    EXPECT_EQ(alerts().requests().front().buttons, QStringList({"Yes", "No"}));
    EXPECT_TRUE(changes().empty());
}

// The small commands' availability, titles and work.
TEST_F(DocumentCommandsTest, SmallCommands)
{
    mkcol(base + "one/");
    mkcol(base + "two/");
    mkcol(base + "three/");
    upload(base + "A rather long document name of the quarter.odt");
    upload(base + "b & c.odt");
    const auto one = read(base + "one/");
    const auto two = read(base + "two/");
    const auto three = read(base + "three/");
    const auto longDoc = read(base + "A rather long document name of the quarter.odt");
    const auto amp = read(base + "b & c.odt");

    // Quick Look names one object, shortened, or counts several.
    controller.selection = {};
    // This one action serves several selections below, so its title and availability must be
    // worked out from the controller at each call, not kept from its creation.
    auto quicklook = GuiAction_quicklook::createWithController(&controller);
    EXPECT_FALSE(quicklook->can());
    EXPECT_EQ(quicklook->title(), "Quick Look");
    controller.selection = {longDoc};
    // The name has 46 characters. The title keeps its first 20, "A rather long docume", then three
    // dots and its last 5, "r.odt", 28 in all.
    EXPECT_EQ(quicklook->title(), "Quick Look \"A rather long docume...r.odt\"");
    controller.selection = {amp};
    // In Qt menu texts a single "&" marks the shortcut letter, so a literal one has to be doubled.
    EXPECT_EQ(quicklook->title(), "Quick Look \"b && c.odt\"");
    controller.selection = {one, two, longDoc};
    EXPECT_EQ(quicklook->title(), "Quick Look 3 Items");
    quicklook->invoke();
    EXPECT_TRUE(controller.calls.contains("onQuicklook"));

    // Open in New Tab: folders only, stopping at the first tab refused.
    controller.selection = {one, longDoc};
    // One document among the folders is enough to make the command unavailable.
    EXPECT_FALSE(GuiAction_openInTab(&controller).can());
    controller.selection = {one, two, three};
    GuiAction_openInTab tabs(&controller);
    EXPECT_TRUE(tabs.can());
    // addFolderTab() notes its call before it counts down, so a refused folder is listed too. From
    // 2 the counter goes to 1, 0 and -1: two tabs open, the third is refused, and all three names
    // appear.
    controller.tabsLeft = 2;
    controller.calls.clear();
    tabs.invoke();
    EXPECT_EQ(controller.calls, QStringList({"addFolderTab one", "addFolderTab two", "addFolderTab three"}));
    // From 1 the second folder is already refused, and the third is never asked for.
    controller.tabsLeft = 1;
    controller.calls.clear();
    tabs.invoke();
    EXPECT_EQ(controller.calls, QStringList({"addFolderTab one", "addFolderTab two"}));

    // Show in File Manager: one object whose working copy exists.
    controller.selection = {longDoc};
    auto explore = GuiAction_explore::createWithController(&controller);
    EXPECT_FALSE(explore->can());
    const QString path = gui->localPathOfDavObject(longDoc);
    // Creating the working copy is all that changes between the two checks, so the same action
    // must look at the disk each time can() is called.
    touch(path);
    EXPECT_TRUE(explore->can());
    explore->invoke();
    EXPECT_TRUE(services.workspace().calls.contains("reveal " + path)) << services.workspace().calls.join('|').toStdString();
    // The first object still has its working copy, so it is the number of objects that is refused
    // here.
    controller.selection = {longDoc, one};
    EXPECT_FALSE(explore->can());

    // Refresh asks the controller.
    controller.calls.clear();
    GuiAction_refresh::createWithController(&controller)->invoke();
    EXPECT_EQ(controller.calls, QStringList({"forceRefresh"}));
    controller.client = nullptr;
    EXPECT_FALSE(GuiAction_refresh::createWithController(&controller)->can());
}

// "Add Existing File(s)": files and a folder chosen together reach the upload; refused in search results
// and in the trash; with a document selected the files go to its folder.
TEST_F(DocumentCommandsTest, AddExistingFilesUploadsWhatThePanelGives)
{
    upload(base + "beside.odt");
    const auto folder = read(base);
    const auto beside = read(base + "beside.odt");
    VelLox::Test::TempDir local;
    local.write("one.txt", "one");
    local.write("two.txt", "two");
    local.write("more/three.txt", "three");

    // While nothing is selected, singleCollection() gives this folder as the target of the
    // command.
    controller.containerObject = read("/Trash/alice/");
    EXPECT_FALSE(GuiAction_addDocuments::createWithController(&controller)->can());
    controller.containerObject = folder;
    controller.searchResults = true;
    EXPECT_FALSE(GuiAction_addDocuments::createWithController(&controller)->can());
    controller.searchResults = false;
    // With one document selected, singleCollection() gives its parent, so the files go beside it.
    controller.selection = {beside};
    const auto add = GuiAction_addDocuments::createWithController(&controller);
    ASSERT_TRUE(add->can());
    QStringList tagQuestions;
    // An empty set of properties still counts as an answer: the upload goes on without tags. The
    // list kept here shows how often the prompt came and with what text.
    add->setTagPrompt([&](const CheckinTagRequest& asked) -> std::optional<Properties::PropPatchProperties> {
        tagQuestions << asked.fileText;
        return Properties::PropPatchProperties();
    });

    const QString root = QString::fromStdString(local.path().string());
    // Two files and a folder in one answer, queued before invoke() because the panel takes it from
    // there.
    services.fileDialogs().answer({root + "/one.txt", root + "/two.txt", root + "/more"});
    s_emulator->clearRequests();
    // Keeps only the requests that create something and sorts them, so the comparison does not
    // depend on the order in which the background upload sends them; "MKCOL" sorts before "PUT".
    const auto uploads = [] {
        std::vector<std::string> lines;
        for (const auto& line : changes())
            if (line.starts_with("PUT ") || line.starts_with("MKCOL "))
                lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    add->invoke();
    // The panel's answer has not been handled yet when invoke() returns, so the client must still
    // be busy.
    EXPECT_TRUE(gui->isBusy());
    settle();
    // The panel's answer ends the busy state; the upload it starts goes on in the background.
    VelLox::Test::waitUntil([&] { return !gui->isBusy() && uploads().size() >= 4; }, std::chrono::seconds(30));
    // The wait above ends once four requests are there; settling again gives a surplus one the
    // chance to show up in the comparison.
    settle();
    ASSERT_EQ(services.fileDialogs().requests().size(), 1u);
    const auto& request = services.fileDialogs().requests().front();
    EXPECT_EQ(request.kind, Platform::FileDialogRequest::Kind::OpenFilesAndFolders);
    EXPECT_EQ(request.title, QStringLiteral("Choose files to add to %1").arg(folder->baseName()));
    EXPECT_EQ(request.acceptLabel, "Add");
    // One prompt serves the whole upload; it does not come again for each file.
    EXPECT_EQ(tagQuestions, QStringList({"3 files"}));
    EXPECT_EQ(uploads(), std::vector<std::string>({"MKCOL " + served("more/"), "PUT " + served("more/three.txt"),
                                              "PUT " + served("one.txt"), "PUT " + served("two.txt")}));

    // A cancelled panel uploads nothing.
    s_emulator->clearRequests();
    // An empty list of paths stands for a cancelled panel.
    services.fileDialogs().answer({});
    add->invoke();
    settle();
    VelLox::Test::waitUntil([&] { return !gui->isBusy(); });
    EXPECT_TRUE(changes().empty());
}

} // namespace
} // namespace VelLox::Gui

namespace VelLox::Gui {
namespace {

// The shell finds every command under its action name and reaches it through the registry.
TEST_F(DocumentCommandsTest, RegisteredWithTheShell)
{
    CommandRegistry registry(services.services());
    // The registry must be filled before any lookup; the checks below rely on the names entered
    // here.
    registerDocumentCommands(registry);
    for (const char* identifier : {"onCheckout", "onView", "onCheckin", "onCancelCheckout", "onAddDocument",
                                   "onRename", "onDelete", "onRestoreTrash", "onEmptyMyTrash", "onAddFavourite",
                                   "onRefresh", "onQuicklook", "onShowInFinder", "onOpenInTab"})
        EXPECT_TRUE(registry.contains(identifier)) << identifier;
    upload(base + "a.odt");
    select({base + "a.odt"});
    // The registry is given a name and a controller, and the test creates no action itself; the
    // answers must match those of the actions used directly in the tests above.
    EXPECT_TRUE(registry.can("onRename", &controller));
    EXPECT_EQ(registry.title("onDelete", &controller), "Move to Trash");
    EXPECT_EQ(registry.title("onQuicklook", &controller), "Quick Look \"a.odt\"");
    EXPECT_FALSE(registry.can("onRestoreTrash", &controller));
}

} // namespace
} // namespace VelLox::Gui
