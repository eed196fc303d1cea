#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace VelLox::App {

// A row of the chooser's lists: the text and one button (add on the available side, remove on the chosen
// side) at the right end, enabled as the data source allows for that row.
class GroupUserDialogTableCellView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Kind { Add, Remove };
    GroupUserDialogTableCellView(Kind kind, std::function<bool(int)> enabled, std::function<void(int)> pressed,
                                 QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where the row's button sits within the row.
    static QRect addRemoveButtonRect(const QRect& row);

private:
    Kind m_kind;
    std::function<bool(int)> m_enabled;
    std::function<void(int)> m_pressed;
};

} // namespace VelLox::App
