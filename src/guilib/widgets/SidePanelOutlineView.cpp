#include "guilib/widgets/SidePanelOutlineView.h"

#include "guilib/bridge/NorvikLog.h"

namespace VelLox::Gui {

void SidePanelOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    NorvikLog(3, "{}", "draggingExited:");
    if (m_owner)
        m_owner->sidePanelDraggingExited(this, event);
    QTreeView::dragLeaveEvent(event);
}

} // namespace VelLox::Gui
