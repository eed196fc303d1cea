#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace VelLox::Gui {

// A table cell of text after a 16-point icon (tag definitions, templates, import profiles, reports): one
// painter for the whole column. A row may name its own icon as its decoration (the picker's outlines set
// one per row, with a Selected form for the selected row); it takes the place of the column's. Main
// thread.
class IconTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int IconSide = 16;
    // The text moves right by the icon and a gap when the cell draws no background.
    static constexpr int TextShift = IconSide + 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    const QIcon& icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }

    // Where the icon goes in a cell frame: inset by 1, moved down by half the room above 17 points.
    static QRect iconRect(const QRect& frame);
    // A drawing rectangle taller than one line of `lineHeight` is cut to it and centred vertically.
    static QRect drawingRectForBounds(const QRect& bounds, int lineHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Room for the icon beside the text, and a row tall enough for the icon uncut.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A click is measured against the cell as painted, so the tick box takes the mouse where it is drawn.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    // The icon is drawn here, not by the standard item painting.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QIcon iconFor(const QModelIndex& index) const;
    // The option the standard painting gets: moved right past the icon, cut to one line.
    QStyleOptionViewItem textOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QIcon m_icon;
    bool m_drawsBackground = false;
};

} // namespace VelLox::Gui
