/*
 * Wraps a combo box in a table cell, at the left and as wide as its contents; the owner fills it
 * through popup().
 */
#include "guilib/tags/TableCellViewWithChoice.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>

namespace VelLox::Gui {

TableCellViewWithChoice::TableCellViewWithChoice(QWidget* parent)
    : QWidget(parent), m_popup(new QComboBox(this))
{
    setObjectName(QStringLiteral("tag_choicevalue"));
    m_popup->setObjectName(QStringLiteral("popup"));
    m_popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->addWidget(m_popup, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch(1);
}

int TableCellViewWithChoice::fittingHeight()
{
    // A throwaway cell is measured, so the height follows the current style and font.
    TableCellViewWithChoice cell;
    return cell.sizeHint().height();
}

} // namespace VelLox::Gui
