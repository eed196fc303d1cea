#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QStyledItemDelegate>

namespace VelLox::Gui {

// Draws the tag table's rows: the standard background, then a 1-point line along each row's lower edge.
class TagTableRowView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TagTableRowView(QObject* parent = nullptr);

    bool hasLine() const { return m_hasLine; }
    void setHasLine(bool hasLine) { m_hasLine = hasLine; }
    const QColor& lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color) { m_lineColor = color; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool m_hasLine = true;
    QColor m_lineColor;
};

} // namespace VelLox::Gui
