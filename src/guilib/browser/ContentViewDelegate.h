#pragma once

#include <QStyledItemDelegate>

namespace VelLox::Gui {

class TreeViewItemModel;

// Paints the rows of a content outline from the column objects: one painter reused for every cell of a
// column, never a widget per row. Rows are all one height (the view sets uniform row heights); the graph
// column draws the version chain from the row's place in the list. Main thread.
class ContentViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int DefaultRowHeight = 20;

    explicit ContentViewDelegate(TreeViewItemModel* model, QObject* parent = nullptr);

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height) { m_rowHeight = height; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cut cell shows its whole text as a tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    // The option a cell is painted with: the column's text and image for the row, cut in the middle.
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    TreeViewItemModel* m_model;
    int m_rowHeight = DefaultRowHeight;
};

} // namespace VelLox::Gui
