/*
 * Tests the tag-entry table through its model, its cell editors and the notifier that reports
 * validity. The fixture records the notices in order and has a model tester that aborts the run on
 * a breach of the item model rules. Rows from addTag count as valid until determineValidity or an
 * edit runs their validator, so tests that need a failing row have to trigger that first. Tests
 * about notices clear the list just before the step they measure.
 */
#include "guilib/widgets/TableViewWithPopup.h"
#include "guilib/widgets/TableViewWithPopupModel.h"
#include "guilib/widgets/WidgetImages.h"

#include "qtsupport/QtTestHelpers.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace VelLox::Gui {
namespace {

// Name, value, mandatory mark and status, as the tag-entry table sets them up.
class TagTableTest : public ::testing::Test
{
protected:
    TagTableTest()
    {
        table.setObjectName("tagTable");
        // The first three ids equal their positions. The status column is given by its own
        // constant, but the tests address it as model column 3.
        table.setColumns(
            {{0, "Tag", 120}, {1, "Value", 200}, {2, "", 30}, {TableViewWithPopup::StatusColumnTag, "", 30}});
        table.setNotifier([this](bool valid) { notices.push_back(valid); }, &owner);
    }

    // A row whose value must not be empty and, when `digits`, must be digits only.
    std::shared_ptr<TableDataRow> addTag(const QString& name, const QString& value, bool digits = false)
    {
        auto row = std::make_shared<TableDataRow>(&table);
        auto nameCell = std::make_shared<TableDataCell>();
        nameCell->setValue(name);
        auto valueCell = std::make_shared<TableDataCell>();
        valueCell->setValue(value);
        valueCell->setPlaceholder("Enter " + name);
        valueCell->setValidator(
            [digits](TableViewWithPopup*, TableDataCell* cell) {
                // Only the flag matters, not the converted number: "12" leaves it true, while
                // "12x" makes it false. The emptiness test stands apart because a row without the
                // digits rule must reject an empty value too.
                bool number = true;
                cell->value().toLongLong(&number);
                return !cell->value().isEmpty() && (!digits || number);
            },
            &owner);
        row->setCell(nameCell, 0);
        row->setCell(valueCell, 1);
        // The validator has not run at this point, so even a row with an empty value is added as
        // valid.
        table.addRow(row);
        return row;
    }
    // Reads the names from the table's data rather than from the view, so it shows the order in
    // which the rows are really stored.
    QStringList names() const
    {
        QStringList list;
        for (const auto& row : table.tableData()->rows())
            list << row->getCell(0)->value();
        return list;
    }

    QObject owner;
    TableViewWithPopup table;
    // Declared after the table so that it is destroyed first, while the model it watches still
    // exists.
    QAbstractItemModelTester tester{table.tableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<bool> notices;
};

TEST_F(TagTableTest, ValidityStartsTrueAndFollowsEachKeystroke)
{
    EXPECT_TRUE(table.areAllTagsValid());
    const auto amount = addTag("Amount", "", true);
    EXPECT_TRUE(amount->isValid());
    EXPECT_TRUE(table.areAllTagsValid());
    table.reloadData();
    // One notice for the reload, and it says true because reloading does not run the validators on
    // the new row.
    EXPECT_EQ(notices, std::vector<bool>{true});
    // The returned true is not the verdict, as the table is invalid right afterwards; it goes with
    // the row's change from valid to invalid.
    EXPECT_TRUE(amount->determineValidity(&table));
    EXPECT_FALSE(table.areAllTagsValid());
    notices.clear();

    table.show();
    const QModelIndex value = table.model()->index(0, 1);
    table.edit(value);
    // The editor is a child of the table, found by its object name while the cell is being edited.
    auto* field = table.findChild<QLineEdit*>("tableValueField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "Enter Amount");
    EXPECT_EQ(table.editedRow(), 0);
    QTest::keyClicks(field, "12");
    // The value and the validity are already up to date while the editor is still open, with
    // nothing committed.
    EXPECT_TRUE(amount->isValid());
    EXPECT_EQ(amount->getCell(1)->value(), "12");
    QTest::keyClicks(field, "x");
    EXPECT_FALSE(amount->isValid());
    // The text goes from "12x" to "12xy", back to "12x" and then to "12". Of the six keystrokes in
    // all, only "1", the "x" and the last Backspace change the validity, which gives the three
    // notices below.
    QTest::keyClicks(field, "y");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(amount->isValid());
    // Told at each change of the row's validity, not at each keystroke.
    EXPECT_EQ(notices, std::vector<bool>({true, false, true}));
    // QIcon cannot be compared directly, so both are drawn at 16 by 16 and the images compared.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    EXPECT_EQ(picture(table.statusImage(0, false)), picture(WidgetImages::icon("tableview_tick")));
    // Sets the flag by hand, without running the validator; the value is still the valid "12".
    amount->setIsValid(false);
    EXPECT_EQ(picture(table.statusImage(0, true)), picture(WidgetImages::icon("tableview_warn2")));
}

TEST_F(TagTableTest, StatusTooltipsExplainTheFailure)
{
    const auto empty = addTag("Customer", "");
    const auto letters = addTag("Amount", "abc", true);
    const auto fine = addTag("Status", "Open");
    // The validity is kept in the row, so it can be determined without passing a table.
    for (const auto& row : {empty, letters, fine})
        row->determineValidity(nullptr);
    // An empty value and a filled one that fails get different explanations. The valid row has
    // none, and neither has the value column of a failing row.
    const struct
    {
        int row;
        int column;
        QString tip;
    } cases[] = {
        {0, 3, TableViewWithPopup::requiredValueTooltip()},
        {1, 3, TableViewWithPopup::validationFailedTooltip()},
        {2, 3, ""},
        {1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.model()->index(c.row, c.column).data(Qt::ToolTipRole).toString(), c.tip);
    // Three line breaks, so the tooltip has four lines.
    EXPECT_EQ(TableViewWithPopup::validationFailedTooltip().count('\n'), 3);

    table.reloadData();
    table.selectRow(1);
    table.resize(420, 140);
    EXPECT_FALSE(VelLox::Test::grabToPng(&table, "tag-table-warning-row").isEmpty());
}

TEST_F(TagTableTest, DraggedRowLandsAboveTheRowDroppedOn)
{
    // The target is the row's position before the move. Taking A out of row 0 shifts D from 3 to
    // 2, so A has to go in at 2 to land above D; moving D up to row 0 needs no such correction.
    const struct
    {
        int from;
        int to;
        QStringList order;
    } cases[] = {
        {0, 3, {"B", "C", "A", "D", "E"}},
        {3, 0, {"D", "A", "B", "C", "E"}},
    };
    for (const auto& c : cases) {
        table.clearEverything();
        for (const char* name : {"A", "B", "C", "D", "E"})
            addTag(name, "x");
        table.reloadData();
        // mimeData hands its object to the caller, hence the delete after the drop.
        auto* data = table.model()->mimeData({table.model()->index(c.from, 0)});
        EXPECT_TRUE(data->hasFormat("vellox_tableviewwithpopup"));
        EXPECT_TRUE(table.model()->dropMimeData(data, Qt::MoveAction, c.to, 0, {}));
        delete data;
        EXPECT_EQ(names(), c.order);
        EXPECT_TRUE(table.getAndResetHasChanged());
        // Reading the flag clears it, so a second call without a change between gives false.
        EXPECT_FALSE(table.getAndResetHasChanged());
    }
}

TEST_F(TagTableTest, ForwardRowsHeightsPopupsAndNotifiers)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        addTag(name, "x");
    table.reloadData();
    // With no row selected there is nothing to count forward from, so all five rows stay.
    table.clearForwardRows();
    EXPECT_EQ(table.tableData()->count(), 5);
    table.selectRow(1);
    table.clearForwardRows();
    // The selected row itself is kept: with row 1 selected, C, D and E go.
    EXPECT_EQ(names(), QStringList({"A", "B"}));

    const auto tall = table.tableData()->getRow(0);
    tall->setCanbeMultiline(true);
    EXPECT_EQ(table.heightOfRow(0), 52);
    EXPECT_EQ(table.heightOfRow(1), 25);

    const auto status = table.tableData()->getRow(1)->getCell(1);
    status->setChoices(QStringList{"Open", "In review", "Closed"});
    // For a cell with choices the edit value is an index into them, so 2 picks "Closed". An index
    // of -1, which a combo box has when nothing is chosen, is accepted but leaves the value alone.
    EXPECT_TRUE(table.model()->setData(table.model()->index(1, 1), 2, Qt::EditRole));
    EXPECT_EQ(status->value(), "Closed");
    EXPECT_TRUE(table.model()->setData(table.model()->index(1, 1), -1, Qt::EditRole));
    EXPECT_EQ(status->value(), "Closed");
    // The status column refuses edits.
    EXPECT_FALSE(table.model()->setData(table.model()->index(1, 3), 0, Qt::EditRole));

    notices.clear();
    // A null notifier does not replace the one set by the fixture, so the notice still arrives in
    // the list.
    table.setNotifier(nullptr, &owner);
    table.notifyParentOfStatus();
    EXPECT_EQ(notices, std::vector<bool>{true});
}

// One click on a choice cell opens its list, and the pick counts at once: the cell's value, its status and
// the owner hear of it without Enter, Tab or the focus leaving the table.
TEST_F(TagTableTest, APickFromTheCellsListCountsAtOnce)
{
    const auto status = addTag("Status", "");
    status->getCell(1)->setChoices(QStringList{"Open", "In review", "Closed"});
    table.reloadData();
    // Makes the empty row invalid first; without a change from invalid to valid, the pick would
    // have no notice to send.
    status->determineValidity(&table);
    ASSERT_FALSE(status->isValid());
    notices.clear();
    table.resize(420, 200);
    table.show();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 1)).center());
    QComboBox* popup = nullptr;
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        // Looked up anew on each try, as the editor may not exist yet when the click returns.
        popup = table.findChild<QComboBox*>("tableValuePopup");
        return popup && popup->view()->isVisible();
    })) << "the list did not open with the first click";
    QAbstractItemView* list = popup->view();
    // Index 2 is "Closed". The Return goes to the open list, where it makes the pick, and not to
    // the table.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(status->getCell(1)->value(), "Closed");
    EXPECT_TRUE(status->isValid());
    EXPECT_EQ(notices, std::vector<bool>{true});
    EXPECT_EQ(table.model()->index(0, 1).data().toString(), "Closed");
}

// A click into another field of the window while a cell is edited leaves the keyboard in that field.
TEST_F(TagTableTest, ClosingAnEditorLeavesTheFocusWhereTheUserPutIt)
{
    addTag("Note", "x");
    table.reloadData();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    other->setObjectName("otherField");
    table.setParent(&window);
    layout->addWidget(&table);
    layout->addWidget(other);
    // The table is the fixture's own, not the window's.
    const std::shared_ptr<void> giveBack(nullptr, [this](void*) {
        // A shared_ptr calls its deleter even for a null pointer, so this runs at the end of the
        // scope and also when an ASSERT returns early. As giveBack is declared after the window,
        // the table is detached before the window deletes its children, which must not include a
        // fixture member.
        table.hide();
        table.setParent(nullptr);
    });
    window.resize(420, 240);
    window.show();
    window.activateWindow();
    // Focus is given only within the active window, so the checks below depend on this.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return window.isActiveWindow(); }));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 1)).center());
    auto* field = table.findChild<QLineEdit*>("tableValueField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return field->hasFocus(); }));
    QTest::mouseClick(other, Qt::LeftButton);
    // The editor may be deleted only once events are processed, so its disappearance is waited for
    // before the focus is checked.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !table.findChild<QLineEdit*>("tableValueField"); }));
    EXPECT_TRUE(other->hasFocus()) << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->objectName().toStdString()
                                           : std::string("nothing"));
}

// An empty cell shows its placeholder while not edited, as the multi-document editor's "<Multiple Values>".
TEST_F(TagTableTest, AnEmptyCellShowsItsPlaceholder)
{
    const auto note = addTag("Note", "");
    table.reloadData();
    table.resize(420, 120);
    table.show();
    // The same rectangle is grabbed twice and only the placeholder changes in between, so a
    // difference must come from it.
    const QRect cell = table.visualRect(table.model()->index(0, 1));
    const QImage with = table.viewport()->grab(cell).toImage();
    note->getCell(1)->setPlaceholder(QString());
    table.viewport()->update();
    const QImage without = table.viewport()->grab(cell).toImage();
    EXPECT_NE(with, without) << "nothing drawn for the placeholder";
}

} // namespace
} // namespace VelLox::Gui
