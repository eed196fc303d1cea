/*
 * Turns away both the right press and the context menu request, which arrive as separate events,
 * unless the field may use them.
 */
#include "guilib/widgets/NSTextFieldCustomRightMouseDown.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace VelLox::Gui {

void NSTextFieldCustomRightMouseDown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && !m_canUseRightMouseButton) {
        // Ignored, the event goes on to the parent.
        event->ignore();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void NSTextFieldCustomRightMouseDown::contextMenuEvent(QContextMenuEvent* event)
{
    // The event's reason is not checked, so a menu request from the keyboard goes to the parent
    // too.
    if (!m_canUseRightMouseButton) {
        event->ignore();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

} // namespace VelLox::Gui
