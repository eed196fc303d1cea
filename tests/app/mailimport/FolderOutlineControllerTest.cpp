/*
 * Runs a folder tree with a few fixed choices against an emulated server whose folders are made
 * once for the suite. Each test fills the tree with expandFolder, then opens branches, selects
 * rows or names new folders. A branch is read from the server when it is opened or when a folder
 * is added under it, and shows a placeholder until the answer is in, so tests wait for a visible
 * result before they go on. A model tester watches every change to the rows.
 */
#include "app/mailimport/FolderOutlineController.h"

#include "guilib/ConnectionSuite.h"
#include "guilib/model/GuiDavFolder.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

namespace VelLox::App {
namespace {

namespace fs = std::filesystem;
using Node = FolderOutlineModel::Node;

// Contents: Alpha, Archive (2023, 2024, Untitled Folder), beta, Projects (Meetings (Q1|Q2)), a document.
class FolderOutlineControllerTest : public VelLox::Test::ConnectionSuite
{
protected:
    static void SetUpTestSuite()
    {
        s_repository = std::make_unique<VelLox::Test::TempDir>();
        const fs::path tree = s_repository->path() / "tree" / "Contents";
        // create_directories makes the parents as well, so "Archive" and "Projects/Meetings" need
        // no entries of their own.
        for (const char* folder : {"Alpha", "Archive/2023", "Archive/2024", "Archive/Untitled Folder", "beta",
                                   "Projects/Meetings/Q1|Q2"})
            fs::create_directories(tree / folder);
        // Must not turn up in any list of names, as the tree shows folders only.
        std::ofstream(tree / "readme.txt") << "not a folder\n";
        VelLox::Test::Emulator::Options options;
        options.repository = s_repository->path();
        options.users = fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/users.json";
        startEmulator(options);
    }

    void SetUp() override
    {
        ConnectionSuite::SetUp();
        // Asks for the top folder's children up front; the tests list them right after
        // expandFolder without a wait.
        connection->ensureChildUpdate(connection->contentsFolder());
        window.resize(300, 360);
        auto* layout = new QVBoxLayout(&window);
        chooser = new FolderOutlineController(&window);
        layout->addWidget(chooser->outlineView());
        // Attached before the first expandFolder, so it sees the rows come in. Fatal ends the run
        // at the first broken model rule, close to its cause.
        tester = std::make_unique<QAbstractItemModelTester>(
            chooser->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        chooser->setOnChange([this] { ++changes; }, &owner);
        chooser->allowEditWhen(
            FolderOutlineController::untitledFolder(), [this] { ++edits; }, &owner);
        // Clicks, row rectangles and the name editor need a window that is shown and laid out.
        window.show();
    }

    QStringList names(const QModelIndex& parent = {}) const
    {
        QStringList list;
        for (int r = 0; r < chooser->model()->rowCount(parent); ++r)
            list << chooser->model()->index(r, 0, parent).data().toString();
        return list;
    }
    // Gives an invalid index when nothing matches. As a parent that index means the root, so names
    // or find called with it would search the top level instead of failing.
    QModelIndex find(const QString& name, const QModelIndex& parent = {}) const
    {
        for (int r = 0; r < chooser->model()->rowCount(parent); ++r) {
            const QModelIndex at = chooser->model()->index(r, 0, parent);
            if (at.data().toString() == name)
                return at;
        }
        return {};
    }
    // Looked up on each call, so no index is kept from before a new expandFolder.
    QModelIndex top() const { return find("Contents"); }
    void select(const QModelIndex& index)
    {
        chooser->outlineView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    // Opens the branch and waits for it to be read.
    QModelIndex open(const QString& name)
    {
        const QModelIndex at = find(name, top());
        chooser->outlineView()->expand(at);
        // An unread branch has the placeholder as its single child; the wait ends once real
        // folders have taken its place.
        EXPECT_TRUE(VelLox::Test::waitUntil([&] {
            return !chooser->model()->nodeOf(at)->children.front()->placeholder ||
                   chooser->model()->nodeOf(at)->children.size() != 1;
        }));
        return at;
    }
    // Matches by prefix: "/Contents/Archive" also counts requests for "/Contents/Archive/2024".
    int propfindsBelow(const std::string& path) const
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            count += request.method == "PROPFIND" && request.target.find(path) == 0;
        return count;
    }
    // Null when no name is being edited; the tests use that as the sign that naming has begun or
    // ended.
    QLineEdit* editor() const { return chooser->outlineView()->findChild<QLineEdit*>("folderNameEditor"); }

    static inline std::unique_ptr<VelLox::Test::TempDir> s_repository;
    QWidget window;
    QObject owner;
    FolderOutlineController* chooser = nullptr;
    // Destroyed before the window, which owns the chooser, so the tester does not outlive the
    // model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
    int changes = 0;
    // Goes up once when a name editor opens and once more when a name is accepted.
    int edits = 0;
};

TEST_F(FolderOutlineControllerTest, FixedChoicesDependOnEnabledStateAndConfiguredPath)
{
    chooser->setEnabled(false);
    chooser->expandFolder("Contents", connection.get());
    // Disabled and without a configured path: the two defaults, and no server tree.
    EXPECT_EQ(names(), (QStringList{"(System Default)", "(Current Default)"}));

    // Set before expandFolder, which builds the list of choices. While disabled, a configured path
    // leaves only the specific folder.
    chooser->setPath("/Contents/Archive/2024");
    chooser->expandFolder("Contents", connection.get());
    EXPECT_EQ(names(), QStringList{"(Specific Folder)"});
    EXPECT_EQ(find("(Specific Folder)").data(Qt::ToolTipRole).toString(), "/Contents/Archive/2024");
    select(find("(Specific Folder)"));
    EXPECT_EQ(chooser->selectedPath(), "/Contents/Archive/2024");

    chooser->setEnabled(true);
    const auto roots = chooser->expandFolder("Contents", connection.get());
    ASSERT_EQ(roots.size(), 4);
    EXPECT_EQ(roots.back().name(), "Contents");
    EXPECT_EQ(names(),
              (QStringList{"(Specific Folder)", "(System Default)", "(Current Default)", "Contents"}));
    // Sorted without regard to case: "beta" stands before "Projects", where an order by character
    // code would put it last.
    EXPECT_EQ(names(top()), (QStringList{"Alpha", "Archive", "beta", "Projects"}));
    EXPECT_EQ(find("(System Default)").data(Qt::ToolTipRole).toString(), "");

    // The top folder's path is its bare name, folders below it give a full path from the root, and
    // the two defaults give their own titles.
    const struct
    {
        QModelIndex at;
        QString path;
    } paths[] = {{top(), "Contents"},
                 {find("Archive", top()), "/Contents/Archive"},
                 {find("(System Default)"), "(System Default)"},
                 {find("(Current Default)"), "(Current Default)"}};
    for (const auto& p : paths) {
        select(p.at);
        EXPECT_EQ(chooser->selectedPath(), p.path);
    }
    chooser->outlineView()->selectionModel()->clearSelection();
    EXPECT_EQ(chooser->selectedPath(), "");
    EXPECT_GT(changes, 0);
}

TEST_F(FolderOutlineControllerTest, DisabledChoiceIsGreyAndCannotBeSelected)
{
    chooser->expandFolder("Contents", connection.get());
    chooser->addDisabledPath("(Current Default)");
    const QModelIndex current = find("(Current Default)");
    EXPECT_EQ(current.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    // A real click goes through the view's own handling, as a user's would, while select() sets
    // the index directly on the selection model. visualRect is in viewport coordinates, so the
    // click is sent to the viewport.
    QTest::mouseClick(chooser->outlineView()->viewport(), Qt::LeftButton, {},
                      chooser->outlineView()->visualRect(current).center());
    EXPECT_NE(chooser->selectedPath(), "(Current Default)");
    chooser->removeDisabledPath("(Current Default)");
    // An enabled choice has the palette's own text colour, readable on a dark palette too.
    EXPECT_FALSE(current.data(Qt::ForegroundRole).isValid());
    QTest::mouseClick(chooser->outlineView()->viewport(), Qt::LeftButton, {},
                      chooser->outlineView()->visualRect(current).center());
    EXPECT_EQ(chooser->selectedPath(), "(Current Default)");
}

TEST_F(FolderOutlineControllerTest, BranchIsReadOnceAndFillsInWithoutBlocking)
{
    chooser->expandFolder("Contents", connection.get());
    chooser->outlineView()->expand(top());
    // Drops the requests made so far, so that the counts below begin with the opening of Archive.
    s_emulator->clearRequests();
    const QModelIndex archive = open("Archive");
    EXPECT_LE(propfindsBelow("/Contents/Archive"), 1);
    EXPECT_EQ(names(archive), (QStringList{"2023", "2024", "Untitled Folder"}));
    // Each new folder node has its own placeholder until opened.
    EXPECT_EQ(chooser->model()->rowCount(find("2024", archive)), 1);

    chooser->outlineView()->collapse(archive);
    chooser->outlineView()->expand(archive);
    // Gives a second read, had the new expand started one, time to reach the emulator before the
    // count. The requests were not cleared again, so the limit of one covers both openings.
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    QCoreApplication::processEvents();
    EXPECT_LE(propfindsBelow("/Contents/Archive"), 1);
    EXPECT_EQ(names(archive), (QStringList{"2023", "2024", "Untitled Folder"}));

    // A stalled read: the window keeps serving events (a timer keeps firing) until the branch fills in.
    VelLox::Test::Emulator::Fault stall;
    stall.action = "stall";
    stall.method = "PROPFIND";
    stall.path = "/Contents/Projects*";
    // Long enough to tell waiting from not waiting: expand must return within 500 ms, a third of
    // the stall.
    stall.seconds = 1.5;
    s_emulator->addFault(stall);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    const QModelIndex projects = find("Projects", top());
    chooser->outlineView()->expand(projects);
    EXPECT_LT(clock.elapsed(), 500);
    // The read is still held up here, so only the placeholder can be shown.
    EXPECT_EQ(names(projects), QStringList{"Loading…"});
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(projects) == QStringList{"Meetings"}; }));
    // A 20 ms timer could fire about 75 times in 1.5 s. Asking for 25 leaves room for a slow
    // machine, while a blocked event loop would come nowhere near it.
    EXPECT_GE(ticks, 25);
}

TEST_F(FolderOutlineControllerTest, NewFolderIsNamedInPlaceAndBadNamesKeepTheEditor)
{
    chooser->expandFolder("Contents", connection.get());
    chooser->outlineView()->expand(top());
    const QModelIndex archive = open("Archive");
    select(archive);
    // Archive is already read, so the clash with "Untitled Folder" is found at once, regardless of
    // case, and the call itself says no.
    EXPECT_FALSE(chooser->addChild("untitled folder", chooser->selectedPath()));
    EXPECT_EQ(names(archive), (QStringList{"2023", "2024", "Untitled Folder"}));

    const QModelIndex alpha = find("Alpha", top());
    select(alpha);
    const int editsBefore = edits;
    // True before the folder is in the tree: the branch has to be read first, hence the wait for
    // the editor.
    ASSERT_TRUE(chooser->addChild("untitled folder", chooser->selectedPath()));
    // Alpha's branch is read first: the new folder comes in with it.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(chooser->selectedPath(), "/Contents/Alpha/untitled folder");
    EXPECT_TRUE(FolderOutlineController::isEditing());
    EXPECT_EQ(edits, editsBefore + 1);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "folder-chooser-naming").isEmpty());

    // A space at either end, a slash and an empty name are each refused; the old title stays part
    // of the selected path.
    for (const QString bad : {"Mail ", " Mail", "a/b", ""}) {
        SCOPED_TRACE(bad.toStdString());
        editor()->setText(bad);
        QTest::keyClick(editor(), Qt::Key_Return);
        // Serves events first, so that an editor closing a little later would still be noticed.
        QCoreApplication::processEvents();
        ASSERT_NE(editor(), nullptr);
        EXPECT_TRUE(FolderOutlineController::isEditing());
        EXPECT_EQ(chooser->selectedPath(), "/Contents/Alpha/untitled folder");
    }
    editor()->setText("Mail");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() == nullptr; }));
    EXPECT_FALSE(FolderOutlineController::isEditing());
    // One for the start and one for the accepted name; the four refused names added nothing.
    EXPECT_EQ(edits, editsBefore + 2);
    EXPECT_EQ(chooser->selectedPath(), "/Contents/Alpha/Mail");
    EXPECT_EQ(names(alpha).front(), "Mail");

    // Renamed, its title is no longer the editable one; a server folder's title is never editable.
    const QModelIndex mail = find("Mail", alpha);
    EXPECT_FALSE(chooser->textShouldBeginEditing(mail));
    EXPECT_FALSE(chooser->textShouldBeginEditing(find("2023", archive)));
    // A slash would keep a new folder's editor open. Here the edit may end, but the text is not
    // taken over, as the unchanged title shows.
    EXPECT_TRUE(chooser->textShouldEndEditing(find("2023", archive), "x/y"));
    EXPECT_EQ(find("2023", archive).data().toString(), "2023");

    // Under a folder whose branch is not read yet, the new node survives the read.
    const QModelIndex beta = find("beta", top());
    select(beta);
    ASSERT_TRUE(chooser->addChild("untitled folder", chooser->selectedPath()));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() != nullptr; }));
    editor()->setText("Invoices");
    QTest::keyClick(editor(), Qt::Key_Return);
    // Lets the read of the branch finish, so that the check below sees the new folder after the
    // server's answer. beta has no folders there, which leaves the new one alone and the
    // placeholder gone.
    ASSERT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(names(find("beta", top())), QStringList{"Invoices"});
}

// A "|" in a folder's name is part of the path a new folder under it is made in, never a line break.
TEST_F(FolderOutlineControllerTest, ANewFolderUnderANameWithABarKeepsTheBarInItsPath)
{
    chooser->expandFolder("Contents", connection.get());
    chooser->outlineView()->expand(top());
    const QModelIndex meetings = find("Meetings", open("Projects"));
    chooser->outlineView()->expand(meetings);
    // Meetings is a branch of its own, with its own read to wait for after Projects.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return find("Q1|Q2", meetings).isValid(); }));
    select(find("Q1|Q2", meetings));
    ASSERT_EQ(chooser->selectedPath().toStdString(), "/Contents/Projects/Meetings/Q1|Q2");
    ASSERT_TRUE(chooser->addChild("untitled folder", chooser->selectedPath()));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(chooser->selectedPath().toStdString(), "/Contents/Projects/Meetings/Q1|Q2/untitled folder");
    editor()->setText("Mail");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() == nullptr; }));
    // Only the last part of the path changes with the new name; the part with the bar stays whole.
    EXPECT_EQ(chooser->selectedPath().toStdString(), "/Contents/Projects/Meetings/Q1|Q2/Mail");
}

// A branch not read yet is read before the new folder is named: its server folders are held against the
// name too, without regard to case, and a clash adds nothing.
TEST_F(FolderOutlineControllerTest, ANewFolderUnderAnUnreadBranchIsHeldAgainstTheServersFolders)
{
    chooser->expandFolder("Contents", connection.get());
    chooser->outlineView()->expand(top());
    const QModelIndex archive = find("Archive", top());
    select(archive);
    // Guards the premise: with the branch already read, addChild would refuse at once and the late
    // refusal would go untested.
    ASSERT_EQ(names(archive), QStringList{"Loading…"}) << "the branch is not read yet";
    int refused = 0;
    // True means only that the request was taken up. The clash shows once the branch is in, and is
    // reported through the callback.
    EXPECT_TRUE(chooser->addChild("untitled folder", chooser->selectedPath(), [&] { ++refused; }));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return refused == 1; }));
    EXPECT_EQ(names(archive), (QStringList{"2023", "2024", "Untitled Folder"}));
    // A refused folder leaves the selection on the parent, and no editor opens.
    EXPECT_EQ(chooser->selectedPath(), "/Contents/Archive");
    EXPECT_EQ(editor(), nullptr);

    // Where no server folder has the name, the new one is added and named once the branch is in.
    const QModelIndex projects = find("Projects", top());
    select(projects);
    ASSERT_EQ(names(projects), QStringList{"Loading…"});
    EXPECT_TRUE(chooser->addChild("untitled folder", chooser->selectedPath(), [&] { ++refused; }));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return editor() != nullptr; }));
    // The new folder stands first, ahead of the server's folders, and is not sorted in among them.
    EXPECT_EQ(names(projects), (QStringList{"untitled folder", "Meetings"}));
    EXPECT_EQ(chooser->selectedPath(), "/Contents/Projects/untitled folder");
    // Still the one refusal from Archive; a folder that is added does not call back.
    EXPECT_EQ(refused, 1);
}

} // namespace
} // namespace VelLox::App
