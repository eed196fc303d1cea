/*
 * Wraps a date picker in a table cell, frameless and at the left with the rest of the width empty;
 * the owner sets the date and reacts to it through datePicker().
 */
#include "guilib/tags/TableCellViewWithDatePicker.h"

#include "guilib/widgets/DatePickerWithPopup.h"

#include <QtWidgets/QHBoxLayout>

namespace VelLox::Gui {

namespace {
constexpr int PickerWidth = 130;
} // namespace

TableCellViewWithDatePicker::TableCellViewWithDatePicker(QWidget* parent)
    : QWidget(parent), m_datePicker(new DatePickerWithPopup(this))
{
    setObjectName(QStringLiteral("tag_datevalue"));
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setFrame(false);
    m_datePicker->setMinimumWidth(PickerWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->addWidget(m_datePicker, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch(1);
}

int TableCellViewWithDatePicker::fittingHeight()
{
    // Measuring a temporary cell includes the layout's margins of 1 above and below.
    TableCellViewWithDatePicker cell;
    return cell.sizeHint().height();
}

} // namespace VelLox::Gui
