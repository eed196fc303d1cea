#pragma once

#include <QtWidgets/QWidget>

class QCalendarWidget;

namespace VelLox::Gui {

// The content of the date picker's calendar: a month calendar whose weeks begin on the locale's first day.
class PopupDatePickerViewController : public QWidget
{
    Q_OBJECT

public:
    explicit PopupDatePickerViewController(QWidget* parent = nullptr);

    QCalendarWidget* datePicker() const { return m_datePicker; }
    void setDatePicker(QCalendarWidget* picker) { m_datePicker = picker; }

private:
    QCalendarWidget* m_datePicker;
};

} // namespace VelLox::Gui
