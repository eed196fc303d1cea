#include "guilib/widgets/DatePickerWithPopup.h"

namespace VelLox::Gui {

DatePickerWithPopup::DatePickerWithPopup(QWidget* parent) : QDateEdit(QDate::currentDate(), parent)
{
    setCalendarPopup(true);
}

DatePickerWithPopup::DatePickerWithPopup(const QRect& frame, QWidget* parent) : DatePickerWithPopup(parent)
{
    setGeometry(frame);
}

} // namespace VelLox::Gui
