#pragma once

#include <QStyledItemDelegate>

namespace VelLox::App {

class GroupUserDialog;

// A row of the Users-and-Groups outline: the icon, the name and, for an inactive user, the inactive
// indicator. The window's highlighted item is drawn highlighted (white on the accent colour), whatever
// Qt's selection; inactive users are grey.
class GroupUserDialogTreeView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    GroupUserDialogTreeView(const GroupUserDialog& window, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static const QColor& highlightColour();
    static const QColor& inactiveColour();

private:
    const GroupUserDialog& m_window;
};

} // namespace VelLox::App
