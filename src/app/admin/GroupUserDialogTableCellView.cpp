/*
 * Draws each row as the base delegate's text plus one push button at the right end, and turns a
 * left click on that button into a callback with the row number. Painting and hit testing both
 * take the button's place from addRemoveButtonRect, so the area that reacts is the area that is
 * drawn. Whether a row's button is live is asked from m_enabled at both moments; no state is kept
 * per row.
 */
#include "app/admin/GroupUserDialogTableCellView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace VelLox::App {

namespace {

constexpr int ButtonSize = 18;
constexpr int ButtonMargin = 4;

} // namespace

GroupUserDialogTableCellView::GroupUserDialogTableCellView(Kind kind, std::function<bool(int)> enabled,
                                                           std::function<void(int)> pressed, QObject* parent)
    : QStyledItemDelegate(parent), m_kind(kind), m_enabled(std::move(enabled)), m_pressed(std::move(pressed))
{
}

QRect GroupUserDialogTableCellView::addRemoveButtonRect(const QRect& row)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a row from x 0 to 199 and y 0 to
    // 23 this gives x 178 to 195 and y 3 to 20, so four pixels stay free on the right.
    return QRect(row.right() - ButtonMargin - ButtonSize + 1, row.center().y() - ButtonSize / 2 + 1, ButtonSize,
                 ButtonSize);
}

void GroupUserDialogTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // In that same row the text ends at 173, which leaves four pixels before the button.
    text.rect.setRight(option.rect.right() - ButtonSize - 2 * ButtonMargin);
    QStyledItemDelegate::paint(painter, text, index);

    QStyleOptionButton button;
    button.rect = addRemoveButtonRect(option.rect);
    button.text = m_kind == Kind::Add ? QStringLiteral("+") : QStringLiteral("\u2212");
    button.state = QStyle::State_Raised;
    button.palette = option.palette;
    if (m_enabled(index.row()))
        button.state |= QStyle::State_Enabled;
    else
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

QSize GroupUserDialogTableCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), ButtonSize + 6));
    size.setWidth(size.width() + ButtonSize + 2 * ButtonMargin);
    return size;
}

bool GroupUserDialogTableCellView::editorEvent(QEvent* event, QAbstractItemModel* model,
                                               const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            addRemoveButtonRect(option.rect).contains(mouse->position().toPoint())) {
            // After the view is done with the click: the press rebuilds the list.
            if (m_enabled(index.row()))
                QMetaObject::invokeMethod(
                    this, [pressed = m_pressed, row = index.row()] { pressed(row); }, Qt::QueuedConnection);
            // A click on a disabled button is swallowed too, so the base class does not see it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace VelLox::App
