#include "guilib/widgets/IconTextFieldCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace VelLox::Gui {

namespace {

constexpr int kIconRoom = 17;

} // namespace

QRect IconTextFieldCell::iconRect(const QRect& frame)
{
    const QRect inset = frame.adjusted(1, 1, -1, -1);
    const int down = int(std::floor((inset.height() - kIconRoom) * 0.5));
    return {inset.x(), inset.y() + down, IconSide, IconSide};
}

QRect IconTextFieldCell::drawingRectForBounds(const QRect& bounds, int lineHeight)
{
    if (bounds.height() <= lineHeight)
        return bounds;
    const int difference = bounds.height() - lineHeight;
    return {bounds.x(), bounds.y() + difference / 2, bounds.width(), lineHeight};
}

void IconTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem text = option;
    // The row's highlight spans the icon too, not only the text beside it.
    if (option.state & QStyle::State_Selected) {
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        row.text.clear();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, option.widget);
    }
    const QVariant decoration = index.data(Qt::DecorationRole);
    const QIcon icon = decoration.canConvert<QIcon>() ? decoration.value<QIcon>() : m_icon;
    if (!icon.isNull()) {
        const bool selected = option.state & QStyle::State_Selected;
        icon.paint(painter, iconRect(option.rect), Qt::AlignCenter,
                   selected ? QIcon::Selected : QIcon::Normal);
        if (!m_drawsBackground)
            text.rect.adjust(TextShift, 0, 0, 0);
    }
    text.rect = drawingRectForBounds(text.rect, option.fontMetrics.height() + 2);
    QStyledItemDelegate::paint(painter, text, index);
}

void IconTextFieldCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->icon = QIcon();
    option->features &= ~QStyleOptionViewItem::HasDecoration;
}

} // namespace VelLox::Gui
