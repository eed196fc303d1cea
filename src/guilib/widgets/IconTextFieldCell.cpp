/*
 * Paints a cell in two steps: the icon by its own code, the text by the standard delegate in a
 * narrowed rectangle. textOption makes that rectangle for both painting and mouse handling, so the
 * two stay in step. initStyleOption takes the decoration away from the standard delegate, which
 * leaves the icon to this class alone.
 */
#include "guilib/widgets/IconTextFieldCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace VelLox::Gui {

namespace {

constexpr int kIconRoom = 17;

} // namespace

QRect IconTextFieldCell::iconRect(const QRect& frame)
{
    const QRect inset = frame.adjusted(1, 1, -1, -1);
    // A frame 30 high has an inset height of 28, so the icon moves down by floor(5.5) = 5. In a
    // frame below 19 the result is negative and the icon moves up.
    const int down = int(std::floor((inset.height() - kIconRoom) * 0.5));
    return {inset.x(), inset.y() + down, IconSide, IconSide};
}

QRect IconTextFieldCell::drawingRectForBounds(const QRect& bounds, int lineHeight)
{
    if (bounds.height() <= lineHeight)
        return bounds;
    // With bounds 40 high and a line of 18, the rectangle starts 11 lower.
    const int difference = bounds.height() - lineHeight;
    return {bounds.x(), bounds.y() + difference / 2, bounds.width(), lineHeight};
}

QIcon IconTextFieldCell::iconFor(const QModelIndex& index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    // A row without a usable decoration falls back to the column's icon. A decoration that holds a
    // null icon still counts, so that row shows none.
    return decoration.canConvert<QIcon>() ? decoration.value<QIcon>() : m_icon;
}

QStyleOptionViewItem IconTextFieldCell::textOption(const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    QStyleOptionViewItem text = option;
    if (!iconFor(index).isNull() && !m_drawsBackground)
        text.rect.adjust(TextShift, 0, 0, 0);
    // The 2 extra leave one pixel above and below the line.
    text.rect = drawingRectForBounds(text.rect, option.fontMetrics.height() + 2);
    return text;
}

void IconTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The row's highlight spans the icon too, not only the text beside it.
    if (option.state & QStyle::State_Selected) {
        // Painted first, since the icon and the text go on top of it.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        row.text.clear();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, option.widget);
    }
    const QIcon icon = iconFor(index);
    if (!icon.isNull()) {
        const bool selected = option.state & QStyle::State_Selected;
        icon.paint(painter, iconRect(option.rect), Qt::AlignCenter,
                   selected ? QIcon::Selected : QIcon::Normal);
    }
    QStyledItemDelegate::paint(painter, textOption(option, index), index);
}

QSize IconTextFieldCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base size leaves the icon out, because initStyleOption removed it; its room is added
    // below.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!iconFor(index).isNull()) {
        if (!m_drawsBackground)
            size.rwidth() += TextShift;
        // The icon's 17 points of room and the inset of 1 above and below it.
        size.setHeight(std::max(size.height(), kIconRoom + 3));
    }
    return size;
}

bool IconTextFieldCell::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Passing the unshifted option would test clicks beside the drawn tick box.
    return QStyledItemDelegate::editorEvent(event, model, textOption(option, index), index);
}

void IconTextFieldCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Left in place, the decoration would be drawn a second time next to the text.
    option->icon = QIcon();
    option->features &= ~QStyleOptionViewItem::HasDecoration;
}

} // namespace VelLox::Gui
