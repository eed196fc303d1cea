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

protected:
    // The icon is drawn here, not by the standard item painting.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QIcon m_icon;
    bool m_drawsBackground = false;
};

} // namespace VelLox::Gui
