// The template editor against the emulator: what is checked out, asked, written and sent.
#include "../TabOrder.h"
#include "TemplateSession.h"
#include "qtsupport/RecordingHelp.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

// The requests by which the tests recognise a change on the server. Reads are filtered out, so a
// close that changes nothing shows up as UNCHECKOUT lines alone.
const std::set<std::string> kServerChanges = {"CHECKOUT", "UNCHECKOUT", "CHECKIN", "PUT", "DELETE"};

// The tests of this suite work on one sample, so they discard their edits or keep them local, and
// a check-out made directly on the server is released at the end.
class TemplateOpeningTest : public TemplateSession
{
};

TEST_F(TemplateOpeningTest, AnotherAdministratorHoldingATemplateKeepsTheEditorClosed)
{
    checkOutOnServer(std::string(s_folder) + "Retro.template.xml", "admin2");
    // Answers are queued before the step that asks, because the question comes up inside
    // openEditor(). In the save questions further down, 0 is Yes and 1 is No.
    answer(0);
    EXPECT_EQ(openEditor(), nullptr);
    // Fatal on purpose: the next line reads the first recorded alert, which has to exist.
    ASSERT_EQ(titlesAsked(), std::vector<std::string>{"Warning..."});
    EXPECT_EQ(services.alerts().requests()[0].message,
              "Another administrator is editing templates.\n\nadmin2 has checked out Retro.template.xml.\n\nThey "
              "will need to check the file(s) back into VelLox before you can make any changes.");
    EXPECT_TRUE(sentOf({"CHECKOUT"}).empty());
    // Gives the template back, as later tests expect to be able to check it out themselves.
    releaseOnServer("Retro.template.xml", "admin2");
}

// "No" to waiting for the templates folder opens no editor on what the cache held, and checks nothing out.
TEST_F(TemplateOpeningTest, NoToWaitingForTheTemplatesOpensNothing)
{
    const std::string folder(s_folder);
    // s_folder ends in a slash, since file names are appended to it directly; the fault is set on
    // the folder's path without that slash.
    s_emulator->addFault(fault("stall", "", folder.substr(0, folder.size() - 1), 0, 3));
    // The very short slice applies to the opening alone. It goes back to 100 ms before settle()
    // lets the remaining work finish.
    gui->setWaitSlice(std::chrono::milliseconds(1));
    services.alerts().scriptLoadWarnings(true);
    // The first answer declines to wait any longer, the second dismisses the message saying that
    // the editor does not open. The titles are compared in that order below.
    answer(1);
    answer(0);
    s_emulator->clearRequests();
    EXPECT_EQ(openEditor(), nullptr);
    services.alerts().scriptLoadWarnings(false);
    gui->setWaitSlice(std::chrono::milliseconds(100));
    ASSERT_TRUE(settle());
    ASSERT_EQ(titlesAsked(), (std::vector<std::string>{"VelLox warning...", "Folder Templates"}));
    EXPECT_EQ(services.alerts().requests()[1].message,
              "You stopped waiting for the server: the templates were not read, so the editor does not open.");
    EXPECT_TRUE(sentOf({"CHECKOUT"}).empty());
}

// Opening checks out all four templates of the sample, including the one that cannot be parsed, so
// an unchanged close has to release four.
TEST_F(TemplateOpeningTest, OpeningAndClosingUnchangedReleasesEveryCheckoutAndAsksNothing)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(sentOf({"CHECKOUT"}).size(), 4u);
    // Every template is listed; the one that does not parse with its error image and an empty root.
    EXPECT_EQ(editor->outlineModel()->top()->children.size(), 4u);
    TemplateNode* broken = nodeNamed(*editor, QStringLiteral("Broken"));
    ASSERT_TRUE(broken);
    EXPECT_EQ(editor->outlineModel()->imageName(broken), "Meta-bad-input.png");
    EXPECT_TRUE(broken->children.empty());
    // Nothing has been selected by the test at this point, so this is the pane the editor shows by
    // itself after opening.
    EXPECT_EQ(editor->contentAreaView()->currentWidget(), editor->imageView());
    EXPECT_FALSE(editor->retroApplyButton()->isVisibleTo(editor));

    // Cleared after opening, so the four CHECKOUT requests do not count as part of the close.
    s_emulator->clearRequests();
    ASSERT_TRUE(closeEditor(editor));
    EXPECT_TRUE(services.alerts().requests().empty());
    const auto sent = sentOf(kServerChanges);
    EXPECT_EQ(sent.size(), 4u);
    // rfind() with position 0 can match at the very start only, which makes it a prefix test:
    // "UNCHECKOUT Retro.template.xml" gives 0, while "CHECKIN Projects.template.xml" gives npos
    // and fails.
    for (const std::string& each : sent)
        EXPECT_EQ(each.rfind("UNCHECKOUT ", 0), 0u) << each;
    EXPECT_EQ(checkedOutOnServer(std::string(s_folder) + "Projects.template.xml"), "");
}

// Looking at every template and every folder in them, with the person's clicks, changes none of them: the
// close asks nothing and writes no version.
TEST_F(TemplateOpeningTest, LookingAtEveryNodeChangesNothing)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    QTreeView* tree = editor->findChild<QTreeView*>(QStringLiteral("templateHierarchy"));
    ASSERT_TRUE(tree);
    // indexBelow() steps through the rows as displayed, so folders inside a collapsed template
    // would be left out of the walk.
    tree->expandAll();
    int looked = 0;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
        // visualRect() is in viewport coordinates, so a row scrolled out of sight would give a
        // point outside the viewport and the click would miss it.
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        QCoreApplication::processEvents();
        ++looked;
    }
    // The sample has four templates; six rows or more means the walk also reached folders inside
    // them.
    EXPECT_GE(looked, 6);
    for (const auto& [name, file] : editor->templateFiles())
        EXPECT_FALSE(file->changedThisRun) << name;
    s_emulator->clearRequests();
    // These answers keep an unexpected question from blocking the close. A retro-apply question is
    // tolerated, since it depends on which template the last click left selected; a "Changes
    // pending..." question fails the test in the loop below.
    answer(1); // were a question asked: not retro-applied
    answer(1); // not saved
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    for (const auto& request : services.alerts().requests())
        EXPECT_NE(request.title, "Changes pending...") << request.message.toStdString();
    for (const std::string& each : sentOf(kServerChanges))
        EXPECT_EQ(each.rfind("UNCHECKOUT ", 0), 0u) << each;
}

// Help opens the window's page of the book and changes nothing: the close after it asks nothing.
TEST_F(TemplateOpeningTest, HelpOpensItsPage)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    auto* help = editor->findChild<QPushButton*>(QStringLiteral("helpButton"));
    ASSERT_TRUE(help);
    help->click();
    // Compares the whole list, so a second help call would fail as well.
    EXPECT_EQ(services.help().calls, QStringList{"pgs/taskAddTemplate.html"});
    // value(0) yields an empty string on an empty list, so a missing call fails the expectation
    // without an out-of-range access.
    EXPECT_TRUE(VelLox::Test::inHelpBook(services.help().calls.value(0)));
    ASSERT_TRUE(closeEditor(editor));
    EXPECT_TRUE(services.alerts().requests().empty());
}

// From the keyboard: Tab goes from the template tree through the shown template's controls, in reading
// order, and leaves every table; Return (the default Close) and Escape both take the closing road, which
// asks nothing when nothing changed and releases every checkout.
TEST_F(TemplateOpeningTest, KeyboardReachesEveryControlAndReturnOrEscapeCloses)
{
    // The key pressed closes the editor, so each round opens a new one and also proves that the
    // round before left the templates free to be opened again.
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        TemplateMaintenanceController* editor = openEditor();
        ASSERT_TRUE(editor);
        editor->show();
        QApplication::setActiveWindow(editor);
        // Focus and key handling depend on an active window, so the test waits for activation
        // before it looks at the tab order.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        select(*editor, QStringLiteral("Projects"));
        const QList<QWidget*> chain = VelLox::App::Test::tabChain(editor);
        const QStringList names = VelLox::App::Test::namesOf(chain);
        const std::string seen = names.join(", ").toStdString();
        // A count of exactly 1 covers two faults in one check: 0 means Tab does not reach the
        // control, 2 means it is visited twice in a round.
        for (QWidget* control : {static_cast<QWidget*>(editor->templateHierarchy()),
                                 editor->findChild<QWidget*>(QStringLiteral("helpButton")),
                                 editor->findChild<QWidget*>(QStringLiteral("closeButton"))})
            EXPECT_EQ(chain.count(control), 1) << VelLox::App::Test::nameOf(control).toStdString() << " in " << seen;
        QWidget* pane = editor->contentAreaView()->currentWidget();
        // The pane's controls are gathered from the pane itself and then looked up in the chain of
        // the whole window, so a control added to the pane later is checked without changing this
        // test.
        const QList<QWidget*> inPane = VelLox::App::Test::tabChain(pane);
        for (QWidget* control : inPane)
            EXPECT_EQ(chain.count(control), 1) << VelLox::App::Test::nameOf(control).toStdString() << " in " << seen;
        EXPECT_EQ(VelLox::App::Test::viewsHoldingTab(editor), QStringList());

        s_emulator->clearRequests();
        editor->templateHierarchy()->setFocus(Qt::TabFocusReason);
        // The key goes to the tree, where the focus is, and not to the Close button, so it must
        // travel from the tree to the window to have an effect.
        QTest::keyClick(editor->templateHierarchy(), static_cast<Qt::Key>(key));
        settle();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(services.alerts().requests().empty());
        for (const std::string& each : sentOf(kServerChanges))
            EXPECT_EQ(each.rfind("UNCHECKOUT ", 0), 0u) << each;
        EXPECT_EQ(services.help().calls, QStringList());
    }
}

TEST_F(TemplateOpeningTest, NoThenYesReleasesEverythingAndWritesNothing)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    const QString local = editor->templatesFolder() + QStringLiteral("/Projects.template.xml");
    QFile before(local);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The working copy's bytes are kept to prove later that the discarded change did not reach the
    // disk.
    const QByteArray original = before.readAll();
    // Marks the template as changed in the editor, which is what brings up the questions at the
    // close.
    editor->addFolder(nodeNamed(*editor, QStringLiteral("Projects")), QStringLiteral("Extra"));

    // "No" then "No": the editor stays open with its change.
    answer(1);
    // Two questions come per attempt. No to "Changes pending..." declines to save, and No to "Are
    // you sure..." declines to discard, so the close is called off.
    answer(1);
    EXPECT_FALSE(editor->onClose());
    EXPECT_TRUE(editor->templateFile("Projects.template.xml")->changedThisRun);

    s_emulator->clearRequests();
    // Again no saving, but this time the loss is confirmed, so the editor closes.
    answer(1);
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    // Both attempts are in the list, the one that was called off and the one that went through,
    // because alerts add up over the test.
    EXPECT_EQ(titlesAsked(), (std::vector<std::string>{"Changes pending...", "Are you sure...", "Changes pending...",
                                                        "Are you sure..."}));
    QFile after(local);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
    for (const std::string& each : sentOf(kServerChanges))
        EXPECT_EQ(each.rfind("UNCHECKOUT ", 0), 0u) << each;
    // The changed template is released like the other three, with no CHECKIN for it.
    EXPECT_EQ(sentOf(kServerChanges).size(), 4u);
}

// Breaks the local side of saving in two ways and repairs it after each, with the same editor open
// throughout. A failed attempt must keep both the editor and its pending change, because the next
// attempt relies on them.
TEST_F(TemplateOpeningTest, LocalFolderProblemsStopTheCloseBeforeAnythingIsSent)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    editor->addFolder(nodeNamed(*editor, QStringLiteral("Projects")), QStringLiteral("Extra"));
    const QString folder = editor->templatesFolder();
    // Moved aside and not deleted, so the working copies can return unchanged for the second half.
    const QString moved = folder + QStringLiteral(".away");

    // A file where the folder should be.
    ASSERT_TRUE(QDir().rename(folder, moved));
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The first answer agrees to save, the second dismisses the report of the problem.
    answer(0);
    answer(0);
    // Cleared once for both attempts, so the check after the second one also proves that the first
    // sent no change.
    s_emulator->clearRequests();
    EXPECT_FALSE(editor->onClose());
    // The save question was recorded first, so the problem report is the last alert in the list.
    EXPECT_EQ(services.alerts().requests().back().title, "Problem accessing VelLoxConfig/Templates");
    EXPECT_EQ(services.alerts().requests().back().message, "A file with this name exists");
    // The blocking file has to go first, because QDir::rename() does not replace an existing
    // entry.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));

    // A working copy that cannot be replaced: the close stops naming it, nothing is checked in.
    const QString copy = folder + QStringLiteral("/Projects.template.xml");
    ASSERT_TRUE(QFile::remove(copy));
    // A directory under the file's name cannot be overwritten by a file, which makes replacing
    // this one working copy fail while the folder itself is fine.
    ASSERT_TRUE(QDir().mkdir(copy));
    answer(0);
    answer(0);
    EXPECT_FALSE(editor->onClose());
    EXPECT_EQ(services.alerts().requests().back().title, "Problem saving templates");
    EXPECT_TRUE(services.alerts().requests().back().message.contains(QStringLiteral("Projects.template.xml")));
    EXPECT_TRUE(sentOf(kServerChanges).empty());
    ASSERT_TRUE(QDir().rmdir(copy));

    // The added folder is still pending, so the last close declines to save it and confirms the
    // loss.
    answer(1);
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
}

TEST_F(TemplateOpeningTest, RetroAppliedTemplateSelectedAtCloseIsOfferedAgain)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    select(*editor, QStringLiteral("Retro"));
    // The question at the close concerns the selected template, so the test first makes sure that
    // this one has retro-apply ticked.
    EXPECT_TRUE(editor->retroApplyButton()->isChecked());
    answer(0); // apply it anyway
    answer(1); // but do not save
    // Agreeing to apply the template counts as a pending change although nothing was edited, so
    // the save question follows; this answer confirms leaving without saving.
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    ASSERT_GE(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox");
    EXPECT_EQ(services.alerts().requests()[0].message,
              "The template \"Retro\" has not changed, would you like to retrospectively apply it to the repository "
              "anyway?");
    EXPECT_EQ(services.alerts().requests()[1].title, "Changes pending...");
}

TEST_F(TemplateOpeningTest, TemplateCheckedOutBeforeIsChangedLocallyOnly)
{
    const std::string name = "Retro.template.xml";
    // Checked out as the user the editor itself runs as, which leads to the warning below; another
    // user's check-out would keep the editor closed.
    checkOutOnServer(std::string(s_folder) + name, "admin");
    const QString local = gui->localPath().toLocalFile() + QStringLiteral("VelLoxConfig/Templates/");
    QDir().mkpath(local);
    {
        // The inner scope closes the file, so its content is written out before the editor looks
        // for a working copy.
        QFile copy(local + QString::fromStdString(name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray::fromStdString(onServer(name)));
    }
    answer(0);
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(services.alerts().requests().at(0).title, "Warning");
    EXPECT_EQ(services.alerts().requests().at(0).message,
              "One or more templates are already checked out to you.  Changes to these will only be made locally");
    // Three instead of four: Retro is already held and is not checked out a second time.
    EXPECT_EQ(sentOf({"CHECKOUT"}).size(), 3u);
    ASSERT_TRUE(nodeNamed(*editor, QStringLiteral("Retro")));
    editor->addFolder(nodeNamed(*editor, QStringLiteral("Retro")), QStringLiteral("Agendas"));

    s_emulator->clearRequests();
    // Agrees to save, which for this template means writing the working copy.
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    EXPECT_EQ(services.alerts().requests().back().message,
              "Save changes now?\n\n(Templates previously checked out will only be changed locally)");
    QFile written(local + QString::fromStdString(name));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Agendas"));
    for (const std::string& each : sentOf(kServerChanges))
        EXPECT_EQ(each.rfind("UNCHECKOUT ", 0), 0u) << each;
    // The close releases what the opening checked out. The check-out that existed beforehand
    // survives it, so the test has to release it itself.
    EXPECT_EQ(checkedOutOnServer(std::string(s_folder) + name), "admin");
    releaseOnServer(name, "admin");
}

TEST_F(TemplateOpeningTest, TemplateTheCheckoutLeftWithAnotherUserIsNotEditable)
{
    // The server refuses the check-out as it does for a template someone took just before.
    VelLox::Test::Emulator::Fault fault;
    fault.method = "CHECKOUT";
    fault.path = std::string(s_folder) + "Mixed.template.xml";
    fault.status = 423;
    fault.message = "Mixed.template.xml is checked out by admin2";
    s_emulator->addFault(fault);
    // More answers than the test insists on: the number of alerts is left open, and just the last
    // title is compared.
    for (int i = 0; i < 4; ++i)
        answer(0);
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    const auto titles = titlesAsked();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Templates not checked out");
    EXPECT_TRUE(services.alerts().requests().back().message.contains(QStringLiteral("Mixed")));
    // The refused template is missing from the tree, but its file entry is still known and marked
    // as not writable.
    EXPECT_FALSE(nodeNamed(*editor, QStringLiteral("Mixed")));
    EXPECT_FALSE(editor->templateFile("Mixed.template.xml")->canWrite);
    s_emulator->clearRequests();
    ASSERT_TRUE(closeEditor(editor));
    // The CHECKOUT was refused, so there is nothing of the editor's to release. The lines from
    // sentOf() carry the bare file name without the folder.
    for (const std::string& each : sentOf(kServerChanges))
        EXPECT_NE(each, "UNCHECKOUT Mixed.template.xml");
}

// Saving changes the sample, so it has an emulator of its own.
class TemplateSavingTest : public TemplateSession
{
};

// Gives the templates different fates in one save: Projects is changed, Two Words is new, Mixed is
// deleted, and Broken and Retro stay as they were. That makes the order between releasing,
// checking in, uploading and deleting visible in one request log.
TEST_F(TemplateSavingTest, SavedChangesAreReleasedCheckedInUploadedAndDeletedInThatOrder)
{
    TemplateMaintenanceController* editor = openEditor();
    ASSERT_TRUE(editor);
    editor->addFolder(nodeNamed(*editor, QStringLiteral("Projects")), QStringLiteral("Reports"));
    // The name is checked before the template is added, as a separate step; the space in it also
    // shows up in the PUT line below.
    ASSERT_TRUE(editor->isValidTemplate(QStringLiteral("Two Words")));
    editor->addTemplate(QStringLiteral("Two Words"), QString());
    select(*editor, QStringLiteral("Mixed"));
    editor->onDelete();
    EXPECT_FALSE(nodeNamed(*editor, QStringLiteral("Mixed")));

    s_emulator->clearRequests();
    answer(0);
    ASSERT_TRUE(closeEditor(editor));
    // The close can return while requests are still going out. The DELETE is expected at the end,
    // so the test waits up to 10 seconds for it and then lets the rest settle.
    ASSERT_TRUE(QTest::qWaitFor([] { return !sentOf({"DELETE"}).empty(); }, 10000));
    settle();
    const auto sent = sentOf(kServerChanges);
    // Position of a request in the log, or the log's length when it is missing. The loop below
    // therefore has to come first: with six requests, a missing DELETE would get 6 and pass every
    // "comes before" comparison.
    const auto at = [&](const std::string& request) {
        return std::find(sent.begin(), sent.end(), request) - sent.begin();
    };
    const auto count = static_cast<long>(sent.size());
    for (const char* request : {"UNCHECKOUT Broken.template.xml", "UNCHECKOUT Mixed.template.xml",
                                "UNCHECKOUT Retro.template.xml", "CHECKIN Projects.template.xml",
                                "PUT Two Words.template.xml", "DELETE Mixed.template.xml"})
        EXPECT_LT(at(request), count) << request;
    // Releases first, then the check-in; a deleted template is released before it is deleted.
    EXPECT_LT(at("UNCHECKOUT Retro.template.xml"), at("CHECKIN Projects.template.xml"));
    EXPECT_LT(at("UNCHECKOUT Mixed.template.xml"), at("DELETE Mixed.template.xml"));
    // The check-in of the existing template precedes the upload of the new one.
    EXPECT_LT(at("CHECKIN Projects.template.xml"), at("PUT Two Words.template.xml"));
    EXPECT_NE(onServer("Projects.template.xml").find("name=\"Reports\""), std::string::npos);
    EXPECT_NE(onServer("Two Words.template.xml").find("<TemplateRoot>"), std::string::npos);
    EXPECT_EQ(onServer("Mixed.template.xml"), "");
    // The comments the server keeps with the new versions.
    bool checkinComment = false;
    bool putComment = false;
    // The comments are looked for in the body of any request, since the test does not fix which
    // request carries them.
    for (const auto& request : s_emulator->requests()) {
        checkinComment |= request.body.find("Modified in Template Maintenance") != std::string::npos;
        putComment |= request.body.find("Created in Template Maintenance") != std::string::npos;
    }
    EXPECT_TRUE(checkinComment);
    EXPECT_TRUE(putComment);
}

} // namespace
} // namespace VelLox::App::Test
