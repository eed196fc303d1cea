#include "guilib/widgets/SidePanelOutlineView.h"

#include "guilib/bridge/NorvikLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace VelLox::Gui {

void SidePanelOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    NorvikLog(3, "{}", "draggingExited:");
    if (m_owner)
        m_owner->sidePanelDraggingExited(this, event);
    QTreeView::dragLeaveEvent(event);
}

void SidePanelOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Selecting a row shows its folder in the tab: a right-click only asks for the row's menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    clearMenuRow();
    QTreeView::mousePressEvent(event);
}

void SidePanelOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    // Nor does its release count as a click on the row an earlier left press left behind.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void SidePanelOutlineView::setMenuRow(const QModelIndex& row)
{
    m_menuRow = row.siblingAtColumn(0);
    viewport()->update();
}

void SidePanelOutlineView::clearMenuRow()
{
    if (!m_menuRow.isValid())
        return;
    m_menuRow = QPersistentModelIndex();
    viewport()->update();
}

void SidePanelOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!m_menuRow.isValid())
        return QTreeView::drawRow(painter, option, index);
    QStyleOptionViewItem shown = option;
    if (index.siblingAtColumn(0) == m_menuRow) {
        shown.state |= QStyle::State_Selected;
    } else if (selectionModel() && selectionModel()->isSelected(index)) {
        // The tree marks its selected rows itself; in the plain colours they read as not highlighted.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            shown.palette.setColor(group, QPalette::Highlight, shown.palette.color(group, QPalette::Base));
            shown.palette.setColor(group, QPalette::HighlightedText,
                                   shown.palette.color(group, QPalette::Text));
        }
    }
    QTreeView::drawRow(painter, shown, index);
}

void SidePanelOutlineView::keyPressEvent(QKeyEvent* event)
{
    clearMenuRow();
    const QScopedValueRollback<bool> handling(m_handlingKey, true);
    QTreeView::keyPressEvent(event);
}

} // namespace VelLox::Gui
