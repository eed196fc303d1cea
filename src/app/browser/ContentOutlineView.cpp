#include "app/browser/ContentOutlineView.h"

#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/prefs/PreferenceController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace VelLox::App {

ContentOutlineView::ContentOutlineView(QWidget* parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIndentation(Indentation);
    setAlternatingRowColors(Gui::PreferenceController::alternateRowStyle());
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // The pane sorts: a header click only moves the indicator, which the pane follows.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
}

void ContentOutlineView::setRowModel(Gui::TreeViewItemModel* model)
{
    m_rows = model;
    setModel(model);
}

void ContentOutlineView::sendEventForKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QTreeView::keyPressEvent(&press);
    QTreeView::keyReleaseEvent(&release);
}

void ContentOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (m_keyEquivalents && m_keyEquivalents(*event))
        return;
    QTreeView::keyPressEvent(event);
}

void ContentOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    Q_EMIT doubleClickedRow(indexAt(event->position().toPoint()));
}

void ContentOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT contextMenuRequestedAt(event->globalPos(), indexAt(event->pos()));
}

void ContentOutlineView::keyboardSearch(const QString& search)
{
    if (!m_rows || search.isEmpty())
        return;
    if (!m_lastTyped.isValid() || m_lastTyped.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_lastTyped.restart();
    m_typed += search;
    const auto column = m_rows->columnAt(0);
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

int ContentOutlineView::rowLevel(const QModelIndex& index) const
{
    int level = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++level;
    return level;
}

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
            if (column == 0)
                width += Indentation * (rowLevel(index) + 1);
            widest = std::max(widest, width);
        }
    }
    return SizeToFitMargin + widest;
}

} // namespace VelLox::App
