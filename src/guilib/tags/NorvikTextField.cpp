/*
 * Shows the menu last handed to setMenu when a context menu is asked for, and the standard
 * text-edit menu while there is none.
 */
#include "guilib/tags/NorvikTextField.h"

#include "guilib/bridge/NorvikLog.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

namespace VelLox::Gui {

void NorvikTextField::setMenu(QMenu* menu)
{
    // Held through a QPointer, so a menu deleted elsewhere reads as null and the standard menu
    // comes back.
    m_myMenu = menu;
}

QMenu* NorvikTextField::menu() const
{
    return m_myMenu;
}

QMenu* NorvikTextField::menuForEvent(QContextMenuEvent*)
{
    NorvikLog(3, "menuForEvent in NorvikTextField");
    return m_myMenu;
}

void NorvikTextField::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QPlainTextEdit::contextMenuEvent(event);
}

} // namespace VelLox::Gui
