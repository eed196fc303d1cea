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

void SidePanelOutlineView::keyPressEvent(QKeyEvent* event)
{
    const QScopedValueRollback<bool> handling(m_handlingKey, true);
    QTreeView::keyPressEvent(event);
}

} // namespace VelLox::Gui
