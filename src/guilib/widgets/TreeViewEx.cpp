#include "guilib/widgets/TreeViewEx.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace VelLox::Gui {

void TreeViewEx::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex row = indexAt(event->pos());
    if (row.isValid() && selectionModel() && !selectionModel()->isSelected(row))
        selectionModel()->setCurrentIndex(row,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!m_menu) {
        event->ignore();
        return;
    }
    event->accept();
    // Not exec(): the menu's actions run after this handler has returned.
    m_menu->popup(event->globalPos());
}

} // namespace VelLox::Gui
