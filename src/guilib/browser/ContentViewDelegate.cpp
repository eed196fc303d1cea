/*
 * Draws content rows by asking the model for the column object and that column for its text and
 * image. Ordinary cells and their tool tips both go through cellOption, so the tip is made from
 * the same text and layout as the painted cell. The graph column is drawn apart: the style paints
 * an emptied cell first, then the chain goes on top. The model pointer is used unchecked, so it
 * must outlive the painting.
 */
#include "guilib/browser/ContentViewDelegate.h"

#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/widgets/ExpansionToolTip.h"
#include "guilib/widgets/HistoryDialogGraphCellView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>

namespace VelLox::Gui {

namespace {

const QString kGraphColumn = QStringLiteral("_vellox_graph");

} // namespace

ContentViewDelegate::ContentViewDelegate(TreeViewItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

void ContentViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const auto column = m_model->columnAt(index.column());
    if (!column) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (column->columnid() == kGraphColumn) {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        cell.icon = QIcon();
        // Drawn with text and icon removed so that the selection and row background still appear
        // beneath the graph.
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const int rows = m_model->rowCount(index.parent());
        const int row = index.row();
        // A single row is first and not last: with 1 row the flags are first and only; with 3
        // rows, row 0 is first and row 2 last.
        const bool isLast = rows >= 2 && row == rows - 1;
        HistoryDialogGraphCellView::paintGraph(*painter, option.rect, row == 0 && !isLast, isLast, rows == 1);
        return;
    }
    const QStyleOptionViewItem cell = cellOption(option, index);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QStyleOptionViewItem ContentViewDelegate::cellOption(const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const auto column = m_model->columnAt(index.column());
    if (!column || column->columnid() == kGraphColumn) {
        cell.text.clear();
        return cell;
    }
    // The selected form of a cell may differ (status images): ask the column with the row's state.
    const bool selected = option.state & QStyle::State_Selected;
    const auto object = m_model->davObjectForIndex(index);
    cell.text = column->dataForDavObject(object, Qt::DisplayRole, selected).toString();
    const QVariant image = column->dataForDavObject(object, Qt::DecorationRole, selected);
    cell.icon = image.value<QIcon>();
    // Without this flag the style leaves out the icon even though one is set.
    if (!cell.icon.isNull())
        cell.features |= QStyleOptionViewItem::HasDecoration;
    cell.textElideMode = Qt::ElideMiddle;
    return cell;
}

bool ContentViewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // A cell cut in the middle shows its whole text, as the report table's cells do.
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The option is rebuilt through cellOption because the one passed in lacks the column's text
    // and elide mode.
    return showExpansionToolTip(event, view, cellOption(option, index));
}

QSize ContentViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the width depends on the content; the height is the one set for the whole list.
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight};
}

} // namespace VelLox::Gui
