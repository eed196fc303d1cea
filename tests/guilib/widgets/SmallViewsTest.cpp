/*
 * Exercises the small widgets of the GUI library, mostly by setting a property and reading the
 * state back, and by rendering to an image where the painting itself matters. The table cell tests
 * hand a cell shared data objects whose parent is a Provider; one cell is reused for many rows, so
 * each new data object has to undo what the last one set. The keyboard and right-click tests need
 * an exposed window and then run through lists of cases, where the selection left by one case is
 * the starting point of the next.
 */
#include "guilib/widgets/CenteredTextFieldView.h"
#include "guilib/widgets/ContentTableView.h"
#include "guilib/widgets/CustomSplitView.h"
#include "guilib/widgets/FlippedView.h"
#include "guilib/widgets/IconTextFieldCell.h"
#include "guilib/widgets/NSTableCellViewEx.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "guilib/widgets/TailElidedLabel.h"
#include "guilib/widgets/TreeViewEx.h"
#include "guilib/widgets/ViewWithBackground.h"

#include "qtsupport/QtTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDragLeaveEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace VelLox::Gui {
namespace {

// A positive thickness or a set colour overrides the style's handle width and the palette's Mid
// colour; setting the thickness to 0 brings the style's width back.
TEST(CustomSplitView, ThicknessAndColourFallBackToTheStyle)
{
    CustomSplitView split(Qt::Vertical);
    // QSplitter keeps handle 0 hidden, so two children are needed for handle(1) to lie between
    // them.
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    // Read before anything is customised, because it is the expected value now and again after the
    // reset to 0 at the end.
    const int platform = split.handleWidth();
    EXPECT_EQ(split.dividerThickness(), platform);
    EXPECT_EQ(split.dividerColor(), split.palette().color(QPalette::Mid));
    split.setCustomThickness(1.0);
    split.setCustomLineColor(QColor(200, 0, 0));
    EXPECT_EQ(split.dividerThickness(), 1);
    EXPECT_EQ(split.handleWidth(), 1);
    EXPECT_EQ(split.dividerColor(), QColor(200, 0, 0));
    // With a handle of 1 pixel, a height of 101 leaves 100 for the two panes. The handle's real
    // top is read from its geometry below, so the check does not depend on how the panes share
    // that space.
    split.resize(100, 101);
    QImage drawn(split.size(), QImage::Format_ARGB32);
    split.render(&drawn);
    const QRect handle = split.handle(1)->geometry();
    EXPECT_EQ(handle.height(), 1);
    EXPECT_EQ(drawn.pixelColor(50, handle.top()), QColor(200, 0, 0));
    split.setCustomThickness(0);
    EXPECT_EQ(split.dividerThickness(), platform);
}

TEST(SmallViews, BackgroundFlippedAndOutlineDragLeave)
{
    ViewWithBackground plain;
    EXPECT_TRUE(plain.isOpaque());
    EXPECT_FALSE(plain.backgroundColor().isValid());
    ViewWithBackground filled;
    filled.resize(10, 10);
    filled.setBackgroundColor(Qt::blue);
    QImage drawn(filled.size(), QImage::Format_ARGB32);
    // White first, so that a blue pixel can come only from the view's own painting.
    drawn.fill(Qt::white);
    filled.render(&drawn);
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::blue));

    // A flipped document view shows its first subview at the top.
    QScrollArea scroll;
    auto* document = new FlippedView;
    auto* first = new QLabel("first", document);
    first->move(0, 0);
    document->resize(100, 1000);
    scroll.setWidget(document);
    scroll.resize(120, 100);
    EXPECT_TRUE(document->isFlipped());
    // Both points are mapped into the scroll area, so its frame and scroll offset cancel out and
    // only the label's place within the document is compared.
    EXPECT_EQ(first->mapTo(&scroll, QPoint(0, 0)).y(), scroll.widget()->mapTo(&scroll, QPoint(0, 0)).y());

    // Counts the calls the view passes on to its owner. It is declared before the outline and so
    // outlives it, as the view is given just its address.
    struct Owner : SidePanelOutlineViewOwner
    {
        void sidePanelDraggingExited(SidePanelOutlineView*, QDragLeaveEvent*) override { ++exits; }
        int exits = 0;
    } owner;
    // The using declaration makes the handler callable from the test, so the event can be
    // delivered without a real drag.
    struct Outline : SidePanelOutlineView
    {
        using SidePanelOutlineView::dragLeaveEvent;
    } outline;
    outline.setOwner(&owner);
    QDragLeaveEvent leave;
    outline.dragLeaveEvent(&leave);
    EXPECT_EQ(owner.exits, 1);
}

// The parent that the cell data points to. The cell's add and remove buttons depend on canNudge,
// which the tests switch through the plain field.
struct Provider : NSTableViewExDataParent
{
    bool canNudge() const override { return nudge; }
    bool nudge = true;
};

TEST(NSTableCellViewEx, ButtonsHeadingsAndHeaderBackground)
{
    Provider provider;
    // Takes the data by value so that the parent can be filled in on the copy; each call gives the
    // cell a fresh object. The provider is declared before the cell and therefore outlives it.
    const auto model = [&](NSTableViewExData data) {
        data.parent = &provider;
        return std::make_shared<NSTableViewExData>(data);
    };
    NSTableCellViewEx cell;

    // A row without a subheading is treated as a heading, with bold text and the header
    // background, even when the heading text is empty too.
    cell.setTved(model({.heading = "", .subheading = "", .row = 3}));
    EXPECT_EQ(cell.textField()->text(), "");
    EXPECT_EQ(cell.textField()->toolTip(), "");
    EXPECT_TRUE(cell.drawsHeaderBackground());
    EXPECT_TRUE(cell.textField()->font().bold());
    // On a dark palette a heading's text would vanish into its fixed light background.
    // In a table the label's text role is Text (the viewport's background is Base).
    QPalette dark = cell.palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    cell.setPalette(dark);
    // A label without a text role of its own derives it from the background role: Window leads to
    // WindowText and Base to Text. Both were made white above, so both routes are tried.
    for (const auto background : {QPalette::Window, QPalette::Base}) {
        cell.setBackgroundRole(background);
        const QLabel* label = cell.textField();
        // The heading must replace the white by something dark, with a lightness below 64 out of
        // 255. The next row has a subheading and must get the palette's white back, which shows
        // that the replacement is undone when the cell is reused.
        cell.setTved(model({.heading = "Connections", .subheading = "", .row = 3}));
        EXPECT_LT(label->palette().color(label->foregroundRole()).lightness(), 64);
        cell.setTved(model({.heading = "Inbox", .subheading = "imap.example.com", .row = 3}));
        EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::white));
    }
    // Drops the role and palette set above so that the checks below start from the inherited ones.
    cell.setBackgroundRole(QPalette::NoRole);
    cell.setPalette(QPalette());

    // A heading with its add button keeps its whole text in a narrow navigator.
    cell.setTved(model({.heading = "Connection Templates", .subheading = "", .row = 3, .canAdd = true}));
    cell.resize(236, 28);
    cell.show();
    // Lets the layout run, since the label's width means nothing before that.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cell.addButton()->isHidden());
    EXPECT_GE(cell.textField()->width(), cell.textField()->sizeHint().width());
    cell.hide();

    struct Case
    {
        bool nudge, canAdd, canRemove, deleted;
        bool addShown, removeShown;
        QString removeTitle;
    };
    // In the first case adding and removing are both allowed, yet neither button shows because the
    // parent cannot nudge. The last two differ only in the deleted flag, which keeps the remove
    // button but changes its title to "Restore".
    const Case cases[] = {
        {false, true, true, false, false, false, ""},
        {true, true, false, false, true, false, ""},
        {true, false, true, false, false, true, "Remove"},
        {true, false, true, true, false, true, "Restore"},
    };
    for (const Case& c : cases) {
        provider.nudge = c.nudge;
        cell.setTved(model({.heading = "Inbox",
                            .subheading = "imap.example.com",
                            .row = 7,
                            .canAdd = c.canAdd,
                            .canRemove = c.canRemove,
                            .isDeleted = c.deleted}));
        // The hover is simulated by calling the handlers directly. The buttons are read between
        // entering and leaving, and after leaving the remove button must be hidden whatever the
        // case.
        cell.mouseEntered();
        EXPECT_EQ(!cell.addButton()->isHidden(), c.addShown);
        EXPECT_EQ(!cell.removeTextButton()->isHidden(), c.removeShown);
        if (c.removeShown) {
            EXPECT_EQ(cell.removeTextButton()->text(), c.removeTitle);
            // The button carries its row number as text: row 7 becomes "7".
            EXPECT_EQ(cell.removeTextButton()->property("identifier").toString(), "7");
        }
        cell.mouseExited();
        EXPECT_TRUE(cell.removeTextButton()->isHidden());
    }
    // The cell still holds the last case, which has a subheading and so is no heading.
    EXPECT_FALSE(cell.drawsHeaderBackground());
    // Selection wins over the heading look: the same kind of row would have the header background
    // if it were not selected.
    cell.setTved(model({.heading = "Accounts", .isSelected = true}));
    EXPECT_FALSE(cell.drawsHeaderBackground());
    // The expanded state appears as the checked state of the image button, which is visible
    // because the row can expand.
    cell.setTved(model({.heading = "Accounts", .canExpand = true, .isExpanded = true}));
    EXPECT_TRUE(cell.imageButton()->isChecked());
    EXPECT_FALSE(cell.imageButton()->isHidden());
    EXPECT_TRUE(cell.middleLine()->isHidden());
}

// Cut only where painted: the hint keeps the whole text, so a column sized from it does not shrink on the
// cut.
TEST(TailElidedLabel, EndsInAnEllipsisWhenNarrowAndKeepsTheWholeTextForSizing)
{
    const QString name = QStringLiteral("Contract reference of the supplier");
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new TailElidedLabel(name);
    layout->addWidget(label);
    // Taken while nothing is cut yet; the sizes below and the later comparison of the hint rest on
    // it.
    const QSize whole = label->sizeHint();
    holder.resize(whole.width() + 20, whole.height());
    holder.show();
    EXPECT_EQ(label->shownText(), name);

    // A layout may give it less than the whole text: it takes the width and ends in "...".
    holder.resize(whole.width() / 3, whole.height());
    QApplication::processEvents();
    // A layout respects a widget's minimum size hint, and for a plain one-line label that is the
    // whole text. The label can get narrower here only because it asks for a smaller minimum.
    EXPECT_LT(label->width(), whole.width());
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The ellipsis is the single character U+2026, so dropping one character leaves the kept part,
    // which must be a prefix of the name: "Contract…" would leave "Contract".
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_EQ(label->text(), name);
    EXPECT_EQ(label->sizeHint(), whole);

    // What is painted is the shortened text, as a plain label of that size holding it paints it.
    const auto painted = [&](const QString& text) {
        QWidget other;
        auto* otherLayout = new QVBoxLayout(&other);
        otherLayout->setContentsMargins(0, 0, 0, 0);
        auto* plain = new QLabel(text);
        plain->setMinimumWidth(0);
        // Ignored makes the layout disregard the label's size hint, so the plain label takes the
        // same width as the tested one even when it holds the whole name.
        plain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        otherLayout->addWidget(plain);
        other.resize(holder.size());
        other.show();
        QApplication::processEvents();
        return plain->grab().toImage();
    };
    const QImage drawn = label->grab().toImage();
    EXPECT_EQ(drawn, painted(shown));
    // Guards the check above: if the short and the whole text looked alike at this width, equal
    // pictures would prove nothing.
    EXPECT_NE(drawn, painted(name));

    // Widening brings the whole text back, so the cut has to be worked out anew from the current
    // width and not stored in the text.
    holder.resize(whole.width() + 20, whole.height());
    QApplication::processEvents();
    EXPECT_EQ(label->shownText(), name);
}

TEST(CellViews, CentredViewsAreAlwaysMadeAndCutInTheMiddle)
{
    // The caller owns what createFromNib returns, hence the deletes below.
    auto* text = CenteredTextFieldView::createFromNib();
    ASSERT_TRUE(text);
    auto* image = CenteredImageTextFieldView::createFromNib();
    ASSERT_TRUE(image && image->imageView());
    text->resize(80, 20);
    text->textField()->setFullText("a-very-long-document-name-indeed.docx");
    text->show();
    // A cut in the middle keeps both ends: the ellipsis is there, yet the text still ends with the
    // "x" of ".docx". The tooltip keeps the full name.
    EXPECT_TRUE(text->textField()->text().contains(QChar(0x2026)));
    EXPECT_TRUE(text->textField()->text().endsWith("x"));
    EXPECT_EQ(text->textField()->toolTip(), "a-very-long-document-name-indeed.docx");
    delete text;
    delete image;

    // The icon sits 1 pixel from the left and is centred vertically with the half pixel dropped:
    // (25 - 16) / 2 = 4.5 gives 4.
    EXPECT_EQ(IconTextFieldCell::iconRect(QRect(0, 0, 100, 25)), QRect(1, 4, 16, 16));
    // Text of height 16 in a cell of 30 starts at (30 - 16) / 2 = 7. In a cell of 12 it does not
    // fit, and the bounds come back unchanged instead of starting at -2.
    EXPECT_EQ(IconTextFieldCell::drawingRectForBounds(QRect(0, 0, 100, 30), 16), QRect(0, 7, 100, 16));
    EXPECT_EQ(IconTextFieldCell::drawingRectForBounds(QRect(0, 0, 100, 12), 16), QRect(0, 0, 100, 12));
}

// A server or mail name that looks like markup is shown as written: rendered as rich text it would lose
// its tags (and be measured and cut as a shorter, styled text).
TEST(CellViews, NamesThatLookLikeMarkupShowAsWritten)
{
    const QString name = QStringLiteral("<b>Drafts</b>");
    Provider provider;
    NSTableCellViewEx cell;
    NSTableViewExData data{.heading = name, .subheading = name, .row = 1};
    data.parent = &provider;
    cell.setTved(std::make_shared<NSTableViewExData>(data));
    std::unique_ptr<CenteredTextFieldView> centred(CenteredTextFieldView::createFromNib());
    // At 400 pixels the name fits, so the middle cut does not alter the text compared below.
    centred->resize(400, 20);
    centred->textField()->setFullText(name);
    for (const QLabel* label :
         {cell.textField(), cell.detailTextField(), static_cast<QLabel*>(centred->textField())}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->text(), name);
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(name));
    }
}

// A selected row is highlighted across its whole width, the icon's place included.
TEST(CellViews, ASelectedIconRowIsHighlightedUnderItsIconToo)
{
    QStandardItemModel model;
    QPixmap dot(16, 16);
    // A transparent icon lets the row's background show through where the icon is drawn.
    dot.fill(Qt::transparent);
    auto* item = new QStandardItem(QIcon(dot), QStringLiteral("a"));
    model.appendRow(item);
    QListView view;
    view.setModel(&model);
    // A view does not take ownership of its delegate, so the delegate is made a child of the view.
    view.setItemDelegate(new IconTextFieldCell(&view));
    view.resize(200, 60);
    view.show();
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
    const QImage shown = view.viewport()->grab().toImage();
    const QRect rowRect = view.visualRect(model.index(0, 0));
    const int y = rowRect.center().y();
    // An offset of 2 falls within the icon's place and 120 lies well past the single letter "a".
    // The comparison with Base rules out that the two are equal merely because neither is
    // highlighted.
    EXPECT_EQ(QColor(shown.pixel(rowRect.left() + 2, y)), QColor(shown.pixel(rowRect.left() + 120, y)));
    EXPECT_NE(QColor(shown.pixel(rowRect.left() + 120, y)), view.palette().color(QPalette::Base));
}

// Row numbers in ascending order, since the selection model lists rows in the order its ranges
// were made. The models used here have one column, so a selected cell counts as a selected row.
QList<int> selectedRows(const QAbstractItemView& view)
{
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Appends single-column rows; the model takes ownership of the items.
void fillRows(QStandardItemModel& model, int count)
{
    for (int row = 0; row < count; ++row)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(row)));
}

// The keys reach the table although its window holds Ctrl+A and Ctrl+Shift+A as shortcuts of its own.
TEST(ContentTableView, SpaceShowsQuickLookAndTheSelectKeysBeatTheWindowsShortcuts)
{
    QWidget window;
    int windowSelectAll = 0;
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}) {
        // Qt tries a window's shortcuts before the focused widget gets the key press, unless that
        // widget claims the key first. If the table did not, these actions would fire and the
        // counter would leave 0.
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&] { ++windowSelectAll; });
        window.addAction(action);
    }
    auto* table = new ContentTableView(&window);
    (new QVBoxLayout(&window))->addWidget(table);
    QStandardItemModel model;
    fillRows(model, 4);
    table->setModel(&model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    int quickLooks = 0;
    table->setQuickLookTarget([&] { ++quickLooks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    table->setFocus();
    table->selectRow(1);

    // The cases build on each other from row 1, and quickLooks is a running total. Clearing the
    // selection with Ctrl+Shift+A leaves the current row at 1, which is why Down then selects row
    // 2.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QList<int> rows;
        int quickLooks;
    } cases[] = {
        {Qt::Key_Space, {}, {1}, 1},
        {Qt::Key_Space, Qt::ShiftModifier, {1}, 2},
        {Qt::Key_A, Qt::ControlModifier, {0, 1, 2, 3}, 2},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, {}, 2},
        {Qt::Key_Down, {}, {2}, 2},
    };
    for (const auto& c : cases) {
        QTest::keyClick(table, c.key, c.modifiers);
        EXPECT_EQ(selectedRows(*table), c.rows) << c.key << " " << c.modifiers.toInt();
        EXPECT_EQ(quickLooks, c.quickLooks) << c.key << " " << c.modifiers.toInt();
    }
    EXPECT_EQ(windowSelectAll, 0);

    // Without a target the space bar does nothing, and never scrolls or selects.
    table->setQuickLookTarget({});
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(selectedRows(*table), QList<int>({2}));
    EXPECT_EQ(quickLooks, 2);
}

TEST(TreeViewEx, ARightClickSelectsTheRowUnderTheMouseBeforeTheMenuOpens)
{
    TreeViewEx tree;
    QStandardItemModel model;
    fillRows(model, 4);
    tree.setModel(&model);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QMenu menu;
    menu.addAction(QStringLiteral("Act"));
    tree.setMenu(&menu);
    tree.resize(300, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // The rectangles are in viewport coordinates, so the clicks go to the viewport. They are taken
    // after the tree is shown, when the rows have their final places.
    const auto rowCentre = [&](int row) { return tree.visualRect(model.index(row, 0)).center(); };
    const QPoint belowTheRows(10, tree.visualRect(model.index(3, 0)).bottom() + 40);
    // Select adds to the selection without clearing it, so rows 0 and 1 end up selected together.
    for (int row : {0, 1})
        tree.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The order matters: the last case clicks below the rows and expects row 2, which the case
    // before it selected.
    const struct
    {
        const char* what;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        QList<int> rows;
    } cases[] = {
        {"a row of the selection keeps it", rowCentre(1), {}, {0, 1}},
        {"a row outside it becomes the only one", rowCentre(3), {}, {3}},
        // Qt's own press leaves the selection alone with Ctrl held; the menu still acts on that row.
        {"with Ctrl held too", rowCentre(2), Qt::ControlModifier, {2}},
        {"no row leaves the selection", belowTheRows, {}, {2}},
    };
    for (const auto& c : cases) {
        VelLox::Test::rightClick(tree.viewport(), c.at, c.modifiers);
        EXPECT_TRUE(VelLox::Test::waitUntil([&] { return menu.isVisible(); })) << c.what;
        // Checked while the menu is still open, as this is the selection its actions would work
        // on.
        EXPECT_EQ(selectedRows(tree), c.rows) << c.what;
        // Otherwise the next case would find the menu already visible and not notice if its own
        // click opened none.
        menu.hide();
    }
}

} // namespace
} // namespace VelLox::Gui
