#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <utility>

class QMimeData;

namespace VelLox::Gui {
class TreeViewItemModel;
} // namespace VelLox::Gui

namespace VelLox::App {

// The content pane's list: an outline of the row model with sortable, resizable columns. Its owner sees
// each key press first (Quick Look, new tab, deselect all, open and go up); typing selects by the first
// column's text; a column's size-to-fit measures every row's text and indentation. Main thread.
class ContentOutlineView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int Indentation = 14;
    // Room added to the widest cell of a column when it is sized to fit.
    static constexpr int SizeToFitMargin = 8;

    explicit ContentOutlineView(QWidget* parent = nullptr);

    // Rows come from this model (also set as the view's model).
    void setRowModel(Gui::TreeViewItemModel* model);
    // A synthetic press and release of one key, handled as the keyboard's would be (the navigation
    // buttons move the selection this way).
    void sendEventForKey(int key);

    // Key presses the outline does not use go here first; true when handled.
    void setKeyEquivalentHandler(std::function<bool(const QKeyEvent&)> handler)
    {
        m_keyEquivalents = std::move(handler);
    }

    // What a drag from the list or a drop onto it does; the owner decides.
    struct DragHandlers
    {
        // A drag of the selected rows begins.
        std::function<void()> startDrag;
        // The action a drop at this proposal would take (Qt::IgnoreAction: none).
        std::function<Qt::DropAction(const QMimeData* data, Qt::DropActions possible, const QModelIndex& item,
                                     int childIndex)>
            validateDrop;
        // True when the drop was taken.
        std::function<bool(const QMimeData* data, const QModelIndex& item, int childIndex)> acceptDrop;
    };
    void setDragHandlers(DragHandlers handlers);
    // Where a drop at `position` (viewport coordinates) is proposed: on a row (child index -1), or between
    // rows among the children of a row (invalid: the first level) at a child index; empty space proposes the
    // first level with child index -1.
    std::pair<QModelIndex, int> dropProposal(const QPoint& position) const;

    // Logs, at detail level, how long after now the first rows of `folder` are painted (a folder opened by
    // a click or Return).
    void timeFirstRows(const QString& folder);

    void keyboardSearch(const QString& search) override;
    int sizeHintForColumn(int column) const override;

Q_SIGNALS:
    void doubleClickedRow(const QModelIndex& index);
    // `clicked` is the row under the mouse, invalid when none.
    void contextMenuRequestedAt(const QPoint& globalPosition, const QModelIndex& clicked);

protected:
    // A tinted row wears its tint the full width, under the outline column's indentation too.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tabbing into a list with nothing selected selects the row with the focus frame, so the count and
    // Return act on the row the person sees.
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int rowLevel(const QModelIndex& index) const;
    // Rows that arrive or move with the data keep the row at the top of the list where it is on screen, so
    // that a click during a long listing lands on the row the person aimed at.
    void holdTopRow();
    void restoreTopRow();

    Gui::TreeViewItemModel* m_rows = nullptr;
    std::function<bool(const QKeyEvent&)> m_keyEquivalents;
    DragHandlers m_drag;
    QString m_typed;
    QElapsedTimer m_lastTyped;
    // Whether the row being drawn is an alternate one: its indentation strip is drawn on that background.
    mutable bool m_drawingAlternate = false;
    QPersistentModelIndex m_topRow;
    int m_topRowOffset = 0;
    QElapsedTimer m_firstRowsClock;
    QString m_firstRowsOf;
};

} // namespace VelLox::App
