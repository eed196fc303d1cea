/*
 * Paints the outline's rows by hand: background, icon, elided name and, for inactive users, a
 * second icon at the right edge. The highlight comes from comparing the row's item with the
 * window's selectedItem while painting, so a change there shows only once the view repaints.
 * sizeHint widens the row by the space that paint takes for the two icons, so the two must change
 * together.
 */
#include "app/admin/GroupUserDialogTreeView.h"

#include "app/admin/GroupUserDialog.h"
#include "app/admin/GroupUserImages.h"
#include "app/admin/GroupUserTreeModel.h"

#include <QPainter>

namespace VelLox::App {

namespace {

constexpr int IconSize = 16;
constexpr int Gap = 5;
constexpr int RowHeight = 22;

} // namespace

GroupUserDialogTreeView::GroupUserDialogTreeView(const GroupUserDialog& window, QObject* parent)
    : QStyledItemDelegate(parent), m_window(window)
{
}

const QColor& GroupUserDialogTreeView::highlightColour()
{
    static const QColor colour(0x2f, 0x6f, 0xd6);
    return colour;
}

const QColor& GroupUserDialogTreeView::inactiveColour()
{
    static const QColor colour(0x8c, 0x8c, 0x8c);
    return colour;
}

QSize GroupUserDialogTreeView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), RowHeight));
    size.setWidth(size.width() + 2 * (IconSize + Gap));
    return size;
}

void GroupUserDialogTreeView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // The cast is unchecked: the view must show a GroupUserTreeModel directly, since an index from
    // a proxy model would carry another class here.
    const auto* model = static_cast<const GroupUserTreeModel*>(index.model());
    const GroupUserDialog::Item item{model->nodeAt(index), model->userAt(index)};
    const bool highlighted = item && item == m_window.selectedItem();
    const bool inactive = index.data(GroupUserTreeModel::InactiveRole).toBool();

    painter->save();
    if (highlighted)
        painter->fillRect(option.rect, highlightColour());
    QIcon icon;
    if (item.node)
        icon = item.node->iconWhenSelected(highlighted);
    else
        icon = inactive ? GroupUserImages::inactiveUserIconWhenSelected(highlighted)
                        : GroupUserImages::userIconWhenSelected(highlighted);
    const QRect iconRect(option.rect.left() + Gap, option.rect.center().y() - IconSize / 2 + 1, IconSize, IconSize);
    icon.paint(painter, iconRect);

    // The right end stays free for active users as well, so rows of equal width cut their names at
    // the same place. In a row from x 0 to 199 the text gets 26 to 173 and the indicator 179 to
    // 194.
    QRect textRect = option.rect.adjusted(IconSize + 2 * Gap, 0, -(IconSize + 2 * Gap), 0);
    // Inactive is tested first, so the name stays grey even on the highlight.
    painter->setPen(inactive ? inactiveColour() : highlighted ? QColor(Qt::white) : QColor(Qt::black));
    painter->setFont(option.font);
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);

    if (inactive) {
        const QRect indicator(option.rect.right() - Gap - IconSize + 1, iconRect.top(), IconSize, IconSize);
        GroupUserImages::inactiveUserIndicatorWhenSelected(highlighted).paint(painter, indicator);
    }
    painter->restore();
}

} // namespace VelLox::App
