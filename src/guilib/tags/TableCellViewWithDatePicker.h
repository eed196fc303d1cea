#pragma once

#include <QtWidgets/QWidget>

namespace VelLox::Gui {

class DatePickerWithPopup;

// The Value cell of a date row: a date picker that may be empty.
class TableCellViewWithDatePicker : public QWidget
{
    Q_OBJECT

public:
    explicit TableCellViewWithDatePicker(QWidget* parent = nullptr);

    DatePickerWithPopup* datePicker() const { return m_datePicker; }
    // The height a date row needs.
    static int fittingHeight();

private:
    DatePickerWithPopup* m_datePicker;
};

} // namespace VelLox::Gui
