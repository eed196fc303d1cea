#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

namespace VelLox::Gui {

class SidePanelOutlineView;

// The sidebar's owner hears of a drag leaving the outline before the outline handles it.
class SidePanelOutlineViewOwner
{
public:
    virtual ~SidePanelOutlineViewOwner() = default;
    virtual void sidePanelDraggingExited(SidePanelOutlineView* view, QDragLeaveEvent* event) = 0;
};

// The sidebar's outline. Main thread.
class SidePanelOutlineView : public QTreeView
{
    Q_OBJECT

public:
    using QTreeView::QTreeView;
    // Not owned; the owner outlives the view or clears itself.
    void setOwner(SidePanelOutlineViewOwner* owner) { m_owner = owner; }
    // True while the view handles a key press: a selection it makes then was made by a key.
    bool isHandlingKey() const { return m_handlingKey; }
    // The row a context menu was opened on, outside the selection: it is drawn as the highlighted row, and
    // the selected ones as plain, while the menu and the question of the command chosen from it stand. The
    // selection itself, and so the tab's folder, stays.
    void setMenuRow(const QModelIndex& row);
    void clearMenuRow();
    QModelIndex menuRow() const { return m_menuRow; }

protected:
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    // A right-click opens the row's menu and leaves the selection, and so the tab's folder, as it was.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    SidePanelOutlineViewOwner* m_owner = nullptr;
    bool m_handlingKey = false;
    QPersistentModelIndex m_menuRow;
};

} // namespace VelLox::Gui
