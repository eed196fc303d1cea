#pragma once

#include <QDateEdit>

namespace VelLox::Gui {

// A date field with a calendar that drops down from it; the tag pickers add the rest. Main thread.
class DatePickerWithPopup : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePickerWithPopup(QWidget* parent = nullptr);
    // Placed at `frame` in its parent.
    DatePickerWithPopup(const QRect& frame, QWidget* parent);

    void setDateValue(const QDate& date) { setDate(date); }
    QDate dateValue() const { return date(); }
};

} // namespace VelLox::Gui
