/*
 * Exercises a table of headed entries through its controller, its model and the cells it shows.
 * The fixture puts the table in a window and attaches a model tester that aborts the run when the
 * model breaks Qt's rules. Its callbacks count the highlight changes and collect the nudges, the
 * strings the table sends when a key or control asks for something. Wherever a test changes the
 * data, the edit mode or the provider's answer, it calls reloadData before looking at the result.
 * All entries made by a fixture share one provider, so a single list records every picture asked
 * for.
 */
#include "app/mailimport/NSTableViewExController.h"

#include "app/mailimport/NSTableViewExModel.h"
#include "guilib/widgets/NSTableCellViewEx.h"
#include "qtsupport/QtTestHelpers.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <QLineEdit>
#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using Gui::NSTableViewExData;

// A provider that records the pictures asked for.
struct Provider : Gui::NSTableViewExDataParent
{
    bool canNudge() const override { return nudge; }
    QIcon getImage(const QString& name) const override
    {
        // Recorded in order of asking, repeats included, so tests can check which rows were
        // redrawn and in which order.
        asked.push_back(name);
        return QApplication::style()->standardIcon(name.endsWith("-selected") ? QStyle::SP_DirOpenIcon
                                                                              : QStyle::SP_DirIcon);
    }
    bool nudge = true;
    // Mutable because getImage is const; tests clear it to see the pictures of one step alone.
    mutable QStringList asked;
};

class NSTableViewExControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(320, 260);
        auto* layout = new QVBoxLayout(&window);
        // Created with the window as parent and not deleted here, so the fixture keeps a plain
        // pointer.
        controller = new NSTableViewExController(&window);
        layout->addWidget(controller->tableView());
        tester = std::make_unique<QAbstractItemModelTester>(
            controller->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The last argument is the target the callbacks belong to. With a null target the nudge
        // callback stays silent, which the arrow key test relies on.
        controller->setOnChangeSetOnNudgeForTarget(
            [this] { ++changes; }, [this](const QString& text) { nudges.push_back(text); }, &target);
    }

    // Takes the subheading before the image, while initWithHeading wants the image first; the call
    // below swaps them.
    std::shared_ptr<NSTableViewExData> row(const QString& heading, const QString& subheading,
                                           const QString& image = QStringLiteral("mailbox.png"))
    {
        return NSTableViewExData::initWithHeading(heading, image, subheading, provider);
    }

    // Accounts (expandable, expanded), two mailboxes, Templates (expandable, collapsed), one template.
    void fill()
    {
        auto accounts = row("Accounts", "");
        accounts->canExpand = true;
        accounts->isExpanded = true;
        accounts->canAdd = true;
        auto inbox = row("Inbox", "imap.example.com");
        inbox->canRemove = true;
        auto sent = row("Sent", "imap.example.com");
        sent->canRemove = true;
        // Being deleted turns this row's remove control into "Restore"; canRemove must still be
        // set for the control to appear.
        sent->isDeleted = true;
        auto templates = row("Templates", "");
        templates->canExpand = true;
        controller->setData({accounts, inbox, sent, templates, row("Office 365", "outlook.office365.com")});
        controller->reloadData();
    }

    // Delivers the press straight to the table, so it arrives even when another widget has the
    // focus. No release follows.
    void key(int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->tableView(), &press);
    }

    QWidget window;
    QObject target;
    std::shared_ptr<Provider> provider = std::make_shared<Provider>();
    NSTableViewExController* controller = nullptr;
    // Declared after the window and therefore destroyed before it, so the tester lets go of the
    // model before the window takes its children down.
    std::unique_ptr<QAbstractItemModelTester> tester;
    int changes = 0;
    QStringList nudges;
};

TEST_F(NSTableViewExControllerTest, EntriesKeepTheirImageNameWithoutPngAndStartCleared)
{
    // Both endings of "a.png.png" go, leaving "a", while "png" has no dot and is stored unchanged.
    const struct
    {
        QString given, stored;
    } cases[] = {
        {"mailbox.png", "mailbox"}, {"a.png.png", "a"}, {"mailbox", "mailbox"}, {"png", "png"}, {"", ""}};
    for (const auto& c : cases) {
        const auto entry = row("Inbox", "", c.given);
        EXPECT_EQ(entry->imageName, c.stored) << c.given.toStdString();
        EXPECT_EQ(entry->parameterForOnAdd, "");
        EXPECT_FALSE(entry->canExpand || entry->isSelected || entry->canAdd || entry->canRemove);
        EXPECT_EQ(entry->row, 0);
    }
}

TEST_F(NSTableViewExControllerTest, EmptyDataHidesTheTableAndRowsHaveTheirHeightsAndTints)
{
    controller->setData({});
    controller->reloadData();
    EXPECT_TRUE(controller->tableView()->isHidden());
    EXPECT_EQ(controller->hilitRow(), -1);

    fill();
    EXPECT_FALSE(controller->tableView()->isHidden());
    auto* model = controller->model();
    // QColor keeps 16 bits per channel and compares them exactly. An 8-bit 227 for 0.89 would be
    // stored as 58339 instead of 58326 and would not match.
    const QColor tint = QColor::fromRgbF(0.89F, 0.92F, 0.95F);
    const QColor grey = QColor::fromRgbF(0.9F, 0.9F, 0.9F);
    const struct
    {
        // The expandable rows 0 and 3 are 23 high and tinted; the others are 39 high with an
        // invalid colour, meaning no tint. Rows 5 and -1 lie outside the five entries and must
        // still answer, with 39 and no colour.
        int row, height;
        QColor enabled, disabled;
    } rows[] = {{0, 23, tint, grey}, {1, 39, {}, grey}, {3, 23, tint, grey},
                {4, 39, {}, grey},   {5, 39, {}, {}},   {-1, 39, {}, {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(model->heightOfRow(r.row), r.height);
        // The view itself has heights for its real rows only, 0 to 4.
        if (r.row >= 0 && r.row < 5) {
            EXPECT_EQ(controller->tableView()->rowHeight(r.row), r.height);
        }
        EXPECT_EQ(model->backgroundOfRow(r.row), r.enabled);
    }
    // Takes effect in the model without a reload: rows 0 to 4 all turn grey, headings included,
    // and the two rows out of range stay without colour.
    controller->setEnabled(false);
    for (const auto& r : rows)
        EXPECT_EQ(model->backgroundOfRow(r.row), r.disabled) << r.row;
    // The highlighted row keeps the selection look, also while disabled.
    controller->selectRow(3);
    EXPECT_FALSE(model->backgroundOfRow(3).isValid());
}

TEST_F(NSTableViewExControllerTest, HighlightMovesByRedrawingTwoRowsAndAsksForSelectedPictures)
{
    fill();
    QSignalSpy resets(controller->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(controller->model(), &QAbstractItemModel::dataChanged);
    // Drops what the reload in fill() asked for.
    provider->asked.clear();
    controller->selectRow(1);
    EXPECT_EQ(controller->hilitRow(), 1);
    EXPECT_EQ(controller->selectedRow(), 1);
    EXPECT_TRUE(controller->data()[1]->isSelected);
    EXPECT_EQ(provider->asked, QStringList{"mailbox-selected"});
    EXPECT_EQ(changes, 1);

    provider->asked.clear();
    changed.clear();
    controller->selectRow(4);
    // The row losing the highlight is redrawn first with its plain picture, then the new one with
    // its selected picture. The dataChanged signals below come in the same order, row 1 and then
    // row 4.
    EXPECT_EQ(provider->asked, (QStringList{"mailbox", "mailbox-selected"}));
    EXPECT_FALSE(controller->data()[1]->isSelected);
    EXPECT_TRUE(controller->data()[4]->isSelected);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 4);
    EXPECT_EQ(resets.size(), 0);
    // Entries start with row 0, so the 4 shows that the table has numbered this one.
    EXPECT_EQ(controller->cellAt(4)->tved()->row, 4);
    EXPECT_EQ(changes, 2);

    // Clicking a row selects it through the table's own selection.
    QTest::mouseClick(controller->tableView()->viewport(), Qt::LeftButton, {},
                      controller->tableView()->visualRect(controller->model()->index(2, 0)).center());
    EXPECT_EQ(controller->hilitRow(), 2);

    // Reloading drops the highlight and leaves the entries' flags alone.
    controller->reloadData();
    // After a reload hilitRow() is what tells whether a row is highlighted; isSelected may still
    // be true from before.
    EXPECT_EQ(controller->hilitRow(), -1);
    EXPECT_TRUE(controller->data()[2]->isSelected);

    // An entry without an image name asks with none, also when highlighted.
    auto plain = row("Drafts", "imap.example.com", "");
    controller->setData({plain});
    controller->reloadData();
    provider->asked.clear();
    controller->selectRow(0);
    EXPECT_EQ(provider->asked, QStringList{""});
}

TEST_F(NSTableViewExControllerTest, ArrowsToggleHeadingsTheTableNavigatesAndOtherKeysAreConsumed)
{
    fill();
    const struct
    {
        // Left sends a toggle for an expanded heading, Right for a collapsed one, and rows that
        // cannot expand send nothing. The toggle is only a request: Right on row 0 stays silent
        // even after Left was pressed there, so the table has not flipped isExpanded itself.
        int row;
        int key;
        QStringList sent;
        int after;
    } cases[] = {
        {0, Qt::Key_Left, {"TOGGLE:Accounts"}, 0},
        {0, Qt::Key_Right, {}, 0},
        {3, Qt::Key_Right, {"TOGGLE:Templates"}, 3},
        {3, Qt::Key_Left, {}, 3},
        {1, Qt::Key_Left, {}, 1},
        {1, Qt::Key_Right, {}, 1},
        // The table's own navigation.
        {0, Qt::Key_Down, {}, 1},
        {2, Qt::Key_Up, {}, 1},
        {1, Qt::Key_PageDown, {}, 4},
        // One column: Home and End go to the first and the last row, not along the row.
        {2, Qt::Key_Home, {}, 0},
        {1, Qt::Key_End, {}, 4},
        {3, Qt::Key_A, {}, 3},
    };
    // PageDown moves by what fits, so the table needs its real size. The rows take 23 + 39 + 39 +
    // 23 + 39 = 163 pixels in a window 260 high, which is why PageDown from row 1 lands on row 4.
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        SCOPED_TRACE(c.key);
        controller->selectRow(c.row);
        nudges.clear();
        QTest::keyClick(controller->tableView(), Qt::Key(c.key));
        EXPECT_EQ(nudges, c.sent);
        EXPECT_EQ(controller->hilitRow(), c.after);
    }
    // Tab leaves the table for the next control of the window.
    auto* next = new QLineEdit(&window);
    next->show();
    QWidget::setTabOrder(controller->tableView(), next);
    window.activateWindow();
    // QApplication::focusWidget() reports a widget only while a window of the application is
    // active, so the Tab check has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    controller->tableView()->setFocus();
    QTest::keyClick(controller->tableView(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Without a highlighted row, or without a target, nothing is sent.
    controller->reloadData();
    nudges.clear();
    key(Qt::Key_Left);
    EXPECT_TRUE(nudges.isEmpty());
    QObject gone;
    controller->setOnChangeSetOnNudgeForTarget([] {}, [this](const QString& t) { nudges.push_back(t); },
                                               nullptr);
    // Row 0 is an expanded heading, so Left would send "TOGGLE:Accounts" if a target were set.
    controller->selectRow(0);
    key(Qt::Key_Left);
    EXPECT_TRUE(nudges.isEmpty());
}

TEST_F(NSTableViewExControllerTest, ControlsNudgeWithRowNumberOrHeadingAndFollowEditAndProvider)
{
    window.show();
    fill();
    // Editing off: no remove control, whatever the entry says; hovering does not show one.
    auto* inbox = controller->cellAt(1);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(inbox, &enter);
    EXPECT_TRUE(inbox->removeTextButton()->isHidden());

    controller->setEditEnabled(true);
    controller->reloadData();
    // Looked up again because a cell pointer from before a reload must not be relied on.
    inbox = controller->cellAt(1);
    QCoreApplication::sendEvent(inbox, &enter);
    EXPECT_FALSE(inbox->removeTextButton()->isHidden());
    EXPECT_EQ(inbox->removeTextButton()->text(), "Remove");
    inbox->removeTextButton()->click();
    auto* sent = controller->cellAt(2);
    QCoreApplication::sendEvent(sent, &enter);
    EXPECT_EQ(sent->removeTextButton()->text(), "Restore");
    auto* accounts = controller->cellAt(0);
    EXPECT_FALSE(accounts->addButton()->isHidden());
    accounts->addButton()->click();
    accounts->imageButton()->click();
    // Remove and add send just the row number, so the receiver has to tell them apart by the
    // entry: "1" is remove on Inbox, "0" is add on Accounts. The picture sends the heading
    // instead. Restore on row 2 was not clicked, hence no "2".
    EXPECT_EQ(nudges, (QStringList{"1", "0", "TOGGLE:Accounts"}));

    // The provider refuses nudges: neither add nor remove controls.
    provider->nudge = false;
    controller->reloadData();
    // Row 0 can add, row 1 can be removed and editing is still on, so it is the provider's refusal
    // that hides these controls.
    for (int r : {0, 1}) {
        auto* cell = controller->cellAt(r);
        QCoreApplication::sendEvent(cell, &enter);
        EXPECT_TRUE(cell->addButton()->isHidden() && cell->addTextButton()->isHidden());
        EXPECT_TRUE(cell->removeTextButton()->isHidden());
    }
}

// Checks only that each grab yields a result; the looks themselves are not compared.
TEST_F(NSTableViewExControllerTest, LooksAsAUserSeesIt)
{
    fill();
    controller->setEditEnabled(true);
    controller->reloadData();
    controller->selectRow(1);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "headed-table").isEmpty());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(controller->cellAt(2), &enter);
    QCoreApplication::sendEvent(controller->cellAt(0), &enter);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "headed-table-hover").isEmpty());
    // Copies the list but not the entries, which are shared: the change to isExpanded below
    // reaches the controller's own entry too.
    auto collapsed = controller->data();
    collapsed[0]->isExpanded = false;
    // A collapsed heading's rows are hidden by leaving them out of the list, so just the two
    // headings remain.
    controller->setData({collapsed[0], collapsed[3]});
    controller->reloadData();
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "headed-table-collapsed").isEmpty());
    // Makes new entries, so Accounts is expanded again.
    fill();
    controller->selectRow(4);
    controller->setEnabled(false);
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "headed-table-disabled").isEmpty());
}

} // namespace
} // namespace VelLox::App
