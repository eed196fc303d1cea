/*
 * Shows a folder's rows as a tree and adds to Qt's view what the pane around it needs. Drags,
 * drops and key equivalents are passed to handlers set from outside, while double clicks and
 * context menus leave as signals. When rows are inserted or laid out anew, the row at the top is
 * remembered beforehand and scrolled back to its old place afterwards. Painting extends the row
 * tint into the branch strip and logs how long a folder took to show its first rows.
 */
#include "app/browser/ContentOutlineView.h"

#include "app/browser/NoEmphasisTableRowView.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/SortIndicatorHeader.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace VelLox::App {

ContentOutlineView::ContentOutlineView(QWidget* parent) : QTreeView(parent)
{
    // Qt then takes one row's height for all of them, so a row of a different height would be laid
    // out wrongly. restoreTopRow also counts on equal heights when it turns pixels into rows.
    setUniformRowHeights(true);
    setAccessibleName(tr("Folder contents"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIndentation(Indentation);
    setAlternatingRowColors(Gui::PreferenceController::alternateRowStyle());
    Gui::PreferenceController::observeKey(Gui::PreferenceController::alternateRowStyleKey(), this, [this] {
        setAlternatingRowColors(Gui::PreferenceController::alternateRowStyle());
    });
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // The pane sorts: a header click only moves the indicator, which the pane follows.
    setSortingEnabled(false);
    setHeader(new Gui::SortIndicatorHeader(Qt::Horizontal, this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
}

// Qt calls drawBranches from within drawRow but does not pass it the row's options, so the
// alternate flag is kept in a member for it.
void ContentOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    m_drawingAlternate = option.features.testFlag(QStyleOptionViewItem::Alternate);
    QTreeView::drawRow(painter, option, index);
}

void ContentOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // Qt paints selection and alternate rows under the strip itself, but not the tint the row's cells wear.
    const auto* rows = dynamic_cast<const NoEmphasisTableRowView*>(itemDelegateForIndex(index));
    // No tint, or another kind of delegate, leaves the strip to Qt.
    const std::optional<QColor> tint = rows ? rows->desiredColor(index) : std::nullopt;
    if (!tint) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    // The row's plain background goes down first, so a translucent tint blends with the same
    // colour as it would on an empty row.
    painter->fillRect(rect, palette().brush(m_drawingAlternate ? QPalette::AlternateBase : QPalette::Base));
    painter->fillRect(rect, *tint);
    // Children and the expanded state belong to column 0, whichever column's index was passed in.
    // Leaf rows get no arrow, nor do top-level rows when the root is not decorated.
    const QModelIndex first = index.siblingAtColumn(0);
    if (!model()->hasChildren(first) || (!rootIsDecorated() && !first.parent().isValid()))
        return;
    QStyleOption branch;
    branch.initFrom(this);
    const int step = indentation();
    // The arrow takes the step nearest the row's content. With a strip from x 0 to 39 and a step
    // of 20, the left-to-right arrow starts at 39 + 1 - 20 = 20 and ends at 39; right-to-left it
    // starts at the strip's left edge.
    branch.rect = isRightToLeft() ? QRect(rect.left(), rect.top(), step, rect.height())
                                  : QRect(rect.right() + 1 - step, rect.top(), step, rect.height());
    branch.state = QStyle::State_Item | QStyle::State_Children;
    if (isExpanded(first))
        branch.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
}

void ContentOutlineView::setDragHandlers(DragHandlers handlers)
{
    m_drag = std::move(handlers);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Gives the drop target as a parent and a child position, where -1 means onto the item itself. For
// row 3 drawn from y 60 to 79, a pointer at 60 or 61 gives its parent with position 3, one at 78
// or 79 gives position 4, and anything between gives row 3 with -1. Below the last row the target
// is the root, an invalid index with -1.
std::pair<QModelIndex, int> ContentOutlineView::dropProposal(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {QModelIndex(), -1};
    // A few pixels at a row's top and bottom edge are the gap between rows.
    constexpr int gap = 2;
    const QRect rect = visualRect(index);
    const QModelIndex row = index.siblingAtColumn(0);
    if (position.y() < rect.top() + gap)
        return {row.parent(), row.row()};
    if (position.y() > rect.bottom() - gap)
        return {row.parent(), row.row() + 1};
    return {row, -1};
}

// The handler runs the whole drag. Qt's own version is not called, so without a handler no drag
// starts.
void ContentOutlineView::startDrag(Qt::DropActions)
{
    if (m_drag.startDrag)
        m_drag.startDrag();
}

void ContentOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is allowed everywhere; each move says whether the place under the pointer takes the drop.
    event->acceptProposedAction();
}

void ContentOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto [item, childIndex] = dropProposal(event->position().toPoint());
    const Qt::DropAction action =
        m_drag.validateDrop
            ? m_drag.validateDrop(event->mimeData(), event->possibleActions(), item, childIndex)
            : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The handler may choose another action than the proposed one, so its choice is set before the
    // event is accepted.
    event->setDropAction(action);
    event->accept();
}

void ContentOutlineView::dropEvent(QDropEvent* event)
{
    // Worked out again from the drop's own position, by the same rule as during the move, so the
    // handler gets its target in the same form.
    const auto [item, childIndex] = dropProposal(event->position().toPoint());
    if (m_drag.acceptDrop && m_drag.acceptDrop(event->mimeData(), item, childIndex))
        event->accept();
    else
        event->ignore();
}

void ContentOutlineView::setRowModel(Gui::TreeViewItemModel* model)
{
    m_rows = model;
    setModel(model);
    // Connected after the view's own handlers, so the rows are laid out again when the top row is put back.
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        // During a re-sort the top row is not held, so the view does not follow it to its new
        // place. restoreTopRow then finds no held row and does nothing.
        if (!m_rows->isResorting())
            holdTopRow();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, &ContentOutlineView::restoreTopRow);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ContentOutlineView::holdTopRow);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ContentOutlineView::restoreTopRow);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_topRow = QPersistentModelIndex(); });
}

void ContentOutlineView::holdTopRow()
{
    // Cleared first, so an empty view leaves no row from an earlier call behind.
    m_topRow = QPersistentModelIndex();
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return;
    m_topRow = QPersistentModelIndex(top.siblingAtColumn(0));
    // Zero or negative: the row may be partly scrolled off the top edge.
    m_topRowOffset = visualRect(m_topRow).top();
}

void ContentOutlineView::restoreTopRow()
{
    // Also ends here when the held row was removed meanwhile, as its persistent index has become
    // invalid.
    if (!m_topRow.isValid())
        return;
    const QModelIndex top = m_topRow;
    // Each hold serves one restore, so a later layout change cannot scroll to an outdated row.
    m_topRow = QPersistentModelIndex();
    // If the row stood at -5 and two rows of 20 pixels came in above it, it is now at 35 and has
    // moved by 40. Scrolling per pixel adds 40 to the scroll bar; scrolling per item adds 40 / 20
    // = 2.
    const int moved = visualRect(top).top() - m_topRowOffset;
    if (moved == 0)
        return;
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
    } else {
        // A row that is no longer visible has an empty rectangle, and the lower bound of 1 keeps
        // the division below from dividing by zero.
        const int rowHeight = std::max(1, visualRect(top).height());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + moved / rowHeight);
    }
}

void ContentOutlineView::timeFirstRows(const QString& folder)
{
    m_firstRowsOf = folder;
    // A valid clock is the sign that a measurement is pending. Starting it again for another
    // folder replaces one that never finished.
    m_firstRowsClock.start();
}

void ContentOutlineView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // Paints without rows are passed over, so the time runs until the first paint that has some.
    // Invalidating the clock then limits the log to one line per folder.
    if (m_firstRowsClock.isValid() && model() && model()->rowCount() > 0) {
        NorvikLog(3, "First rows of {} painted {} ms after it was opened", m_firstRowsOf.toStdString(),
                  m_firstRowsClock.elapsed());
        m_firstRowsClock.invalidate();
    }
}

// Calls Qt's handlers directly, so the key equivalents in keyPressEvent do not see these keys.
void ContentOutlineView::sendEventForKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QTreeView::keyPressEvent(&press);
    QTreeView::keyReleaseEvent(&release);
}

void ContentOutlineView::keyPressEvent(QKeyEvent* event)
{
    // The hook sees the key before Qt does; when it returns true the key is used up and moves no
    // selection.
    if (m_keyEquivalents && m_keyEquivalents(*event))
        return;
    QTreeView::keyPressEvent(event);
}

void ContentOutlineView::focusInEvent(QFocusEvent* event)
{
    // The view makes the first row current when none is.
    QTreeView::focusInEvent(event);
    // Only moving in by keyboard selects a row. A click chooses its own row, and focus that
    // returns for another reason leaves the selection as it was.
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        return;
    if (!selectionModel() || selectionModel()->hasSelection())
        return;
    QModelIndex row = currentIndex();
    if (!row.isValid() && model())
        row = model()->index(0, 0);
    if (!row.isValid())
        return;
    // The first row may already be current without being selected, so it is selected here
    // explicitly.
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ContentOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // The index is invalid when the click fell below the last row, so receivers have to check it.
    Q_EMIT doubleClickedRow(indexAt(event->position().toPoint()));
}

void ContentOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT contextMenuRequestedAt(event->globalPos(), indexAt(event->pos()));
}

// Collects quickly typed keys into one prefix: "r" and then "e" within the keyboard interval looks
// for "re", while after a longer pause "e" starts afresh. The search begins at the first row each
// time, not at the current one, and leaves the selection alone when no name matches.
void ContentOutlineView::keyboardSearch(const QString& search)
{
    if (!m_rows || search.isEmpty())
        return;
    if (!m_lastTyped.isValid() || m_lastTyped.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_lastTyped.restart();
    m_typed += search;
    // The names are in the outline column, wherever it stands.
    const auto column = m_rows->columnAt(std::max(0, treePosition()));
    if (!column)
        return;
    // Rows in display order, expanded children included.
    for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index)) {
        const QString text = column->stringForDavObject(m_rows->davObjectForIndex(index)).trimmed();
        if (text.startsWith(m_typed, Qt::CaseInsensitive)) {
            setCurrentIndex(index);
            scrollTo(index);
            return;
        }
    }
}

// A top-level row has level 0, its children 1, and so on.
int ContentOutlineView::rowLevel(const QModelIndex& index) const
{
    int level = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++level;
    return level;
}

// Measures each row that expansion makes reachable, including those scrolled out of view, so the
// cost grows with the number of rows. Without rows only the margin is returned. A cell with an
// icon gets the icon's width and 4 pixels more. The outline column also gets one indentation step
// beyond the row's level, for the strip in front of top-level rows: a row at level 2 adds three
// steps.
int ContentOutlineView::sizeHintForColumn(int column) const
{
    int widest = 0;
    if (model()) {
        const QFontMetrics metrics(font());
        const int iconWidth = iconSize().isValid() ? iconSize().width() : 16;
        for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index)) {
            const QModelIndex cell = index.siblingAtColumn(column);
            int width = metrics.horizontalAdvance(cell.data(Qt::DisplayRole).toString());
            if (!cell.data(Qt::DecorationRole).isNull())
                width += iconWidth + 4;
            // The indentation stands in the outline column, which need not be the first.
            if (column == std::max(0, treePosition()))
                width += Indentation * (rowLevel(index) + 1);
            widest = std::max(widest, width);
        }
    }
    return SizeToFitMargin + widest;
}

} // namespace VelLox::App
