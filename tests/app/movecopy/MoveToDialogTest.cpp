/*
 * Drives the move-to dialog in an emulated server session and checks the code it ends with, the
 * folder it reports as destination, and how its tree follows listings that arrive or change. Every
 * test goes through open(), which replaces the dialog and starts it on the session's window; the
 * end code then arrives through a callback and is collected in a list. Rows are found by title
 * through the model, mostly anew at each use, because a refresh can move them.
 */
#include "../commands/CommandSession.h"

#include "../TabOrder.h"
#include "app/movecopy/MoveToDialog.h"
#include "app/movecopy/MoveToFolderModel.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

class MoveToDialogTest : public CommandSession
{
protected:
    // Searches only the direct children of `parent` and gives an invalid index if no title
    // matches. An invalid parent means the top level, so in a nested call a missing outer row
    // makes the inner search run over the top level.
    QModelIndex row(const QModelIndex& parent, const QString& title)
    {
        auto* model = dialog->model();
        for (int i = 0; i < model->rowCount(parent); ++i)
            if (model->index(i, 0, parent).data().toString() == title)
                return model->index(i, 0, parent);
        return {};
    }
    void open()
    {
        // A second open() in one test destroys the dialog before it, but `codes` keeps what that
        // one reported.
        dialog.reset(MoveToDialog::createWithServer(gui.get(), &delegate));
        dialog->setPrompt("Move the documents to:");
        dialog->beginWithWindow(&window, [this](int code) { codes << code; });
        settle();
    }

    std::unique_ptr<MoveToDialog> dialog;
    // Grows by one entry for each dialog that ends, so back() is the code of the latest.
    QList<int> codes;
};

// OK before any selection ends with 1 and no destination; Cancel ends with 0.
TEST_F(MoveToDialogTest, EndsWithItsCodeAndTheSelectedFolder)
{
    open();
    // In Fatal mode the tester aborts the run at the first inconsistent signal or index of the
    // model.
    QAbstractItemModelTester tester(dialog->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    dialog->findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(codes, QList<int>({1}));
    EXPECT_FALSE(dialog->destination());

    open();
    const QModelIndex contents = row({}, "Contents");
    ASSERT_TRUE(contents.isValid());
    // In a Qt item view this selects the row as well as making it current, and the destination
    // follows the selection.
    dialog->treeView()->setCurrentIndex(contents);
    ASSERT_TRUE(dialog->destination());
    EXPECT_EQ(dialog->destination()->path(), "/Contents/");
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog.get(), "move-to-dialog").isEmpty());
    dialog->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(codes.back(), 0);
}

// From the keyboard: Tab goes from the folder tree to the buttons in reading order; Escape, in the tree, ends
// with 0 and Return there with 1 on the folder selected (OK is the default button).
TEST_F(MoveToDialogTest, TabReachesTheTreeAndButtonsEscapeCancelsAndReturnChooses)
{
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        // Both passes share the list, so it is emptied for the exact comparison with a single code
        // below.
        codes.clear();
        open();
        const QModelIndex contents = row({}, "Contents");
        ASSERT_TRUE(contents.isValid());
        dialog->treeView()->setCurrentIndex(contents);
        const QList<QWidget*> chain = App::Test::tabChain(dialog.get());
        const QStringList names = App::Test::namesOf(chain);
        EXPECT_EQ(App::Test::tabOrderFaults(dialog.get(), chain), QStringList())
            << names.join(", ").toStdString();
        // Sorted, the names show which widgets Tab reaches whatever their order; the order itself
        // is judged by tabOrderFaults() and by the check on the first name.
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(sorted, QStringList({"cancelButton", "okButton", "treeView"}));
        EXPECT_EQ(names.value(0), "treeView");

        dialog->treeView()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->treeView(), static_cast<Qt::Key>(key));
        EXPECT_EQ(codes, QList<int>({key == Qt::Key_Return ? 1 : 0}));
        EXPECT_FALSE(dialog->isVisible());
        if (key == Qt::Key_Return) {
            // The destination can still be asked for after the dialog has ended and hidden itself.
            ASSERT_TRUE(dialog->destination());
            EXPECT_EQ(dialog->destination()->path(), "/Contents/");
        }
    }
}

// A folder never read shows what the cache holds (nothing) and fills in when its listing arrives.
TEST_F(MoveToDialogTest, UnreadFolderFillsInWhenItsListingArrives)
{
    mkcol(base + "P/");
    mkcol(base + "P/Q/");
    read(base);
    gui->davObjectFromUrl(QString::fromStdString(base + "P/"))->davObject()->setNeedUpdate();
    open();
    const QModelIndex contents = row({}, "Contents");
    dialog->treeView()->expand(contents);
    settle();
    // Cuts the ten characters of "/Contents/" and the closing slash: "/Contents/x/" has 12
    // characters, so substr(10, 1) leaves "x", the title of the row.
    const QModelIndex own = row(contents, QString::fromStdString(base.substr(10, base.size() - 11)));
    ASSERT_TRUE(own.isValid());
    dialog->treeView()->expand(own);
    settle();
    const QModelIndex p = row(own, "P");
    ASSERT_TRUE(p.isValid());
    // From here on only the reads caused by asking for P's rows are counted.
    s_emulator->clearRequests();
    EXPECT_EQ(dialog->model()->rowCount(p), 0);
    // P is looked up again at each poll, since a plain QModelIndex is not kept up to date when the
    // model changes.
    VelLox::Test::waitUntil([&] { return dialog->model()->rowCount(row(own, "P")) == 1; },
                            std::chrono::seconds(10));
    EXPECT_EQ(dialog->model()->rowCount(row(own, "P")), 1);
    // However often the wait asked for the row count, P was listed once.
    EXPECT_EQ(childReads(base + "P/"), 1);
}

// A folder read again keeps the rows open below it and the row selected two levels down; a row that is only
// current, not selected, is no destination.
TEST_F(MoveToDialogTest, ARefreshKeepsOpenRowsAndTheSelection)
{
    mkcol(base + "P/");
    mkcol(base + "P/Q/");
    read(base + "P/");
    open();
    QAbstractItemModelTester tester(dialog->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString own = QString::fromStdString(base.substr(10, base.size() - 11));
    // A lambda rather than a stored index, so that the row is found again after the refresh has
    // changed the model.
    const auto ownRow = [&] { return row(row({}, "Contents"), own); };
    dialog->treeView()->expand(row({}, "Contents"));
    settle();
    dialog->treeView()->expand(ownRow());
    settle();
    dialog->treeView()->expand(row(ownRow(), "P"));
    settle();
    const QModelIndex q = row(row(ownRow(), "P"), "Q");
    ASSERT_TRUE(q.isValid());
    dialog->treeView()->setCurrentIndex(q);
    ASSERT_TRUE(dialog->destination());

    // In name order this folder comes before P, so open rows or a selection remembered by row
    // number would end up on the wrong folder.
    mkcol(base + "A new one/");
    // Read again now: a request alone is dropped while the folder's last read is still fresh.
    gui->forceChildUpdate(gui->davObjectFromUrl(QString::fromStdString(base)));
    settle();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return row(ownRow(), "A new one").isValid(); }));
    EXPECT_TRUE(dialog->treeView()->isExpanded(row(ownRow(), "P")));
    const QModelIndexList selected = dialog->treeView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), row(row(ownRow(), "P"), "Q"));
    ASSERT_TRUE(dialog->destination());
    EXPECT_EQ(dialog->destination()->path().toStdString(), base + "P/Q/");

    // Clearing the selection leaves the current index in place, which separates the two states.
    dialog->treeView()->selectionModel()->clearSelection();
    EXPECT_TRUE(dialog->treeView()->currentIndex().isValid());
    // OK still ends with 1 here, so a caller has to look at the destination as well as at the
    // code.
    dialog->findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(codes.back(), 1);
    EXPECT_FALSE(dialog->destination()) << "nothing selected is no destination";
}

} // namespace
} // namespace VelLox::Gui
