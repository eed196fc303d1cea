/*
 * Paints the background and selection behind the cell widgets of the tag table, then a dividing
 * line over them when the line is switched on.
 */
#include "guilib/tags/TagTableRowView.h"

#include "guilib/bridge/VelLoxStyle.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace VelLox::Gui {

TagTableRowView::TagTableRowView(QObject* parent)
    : QStyledItemDelegate(parent), m_lineColor(VelLoxStyle::panelDividerColor())
{
}

void TagTableRowView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    // The cells' own widgets show the text: only the background and selection are drawn here.
    QStyleOptionViewItem background(option);
    // This fills in text and icon from the model, so both are cleared afterwards, not before.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // QRect's bottom is top + height - 1, so the line lies inside the cell: a cell at 0 with
    // height 25 gets it at 24.
    if (m_hasLine)
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                          m_lineColor);
}

} // namespace VelLox::Gui
