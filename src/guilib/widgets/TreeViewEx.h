#pragma once

#include <QMenu>
#include <QPointer>
#include <QTreeView>

namespace VelLox::Gui {

// An outline whose context menu acts on the row under the mouse: a row outside the selection becomes the
// only selected row before the menu opens; a click on a selected row keeps the selection, one on no row
// leaves it as it was. Main thread.
class TreeViewEx : public QTreeView
{
    Q_OBJECT

public:
    using QTreeView::QTreeView;
    // Not owned. Without a menu the view has none.
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* menu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> m_menu;
};

} // namespace VelLox::Gui
