#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QDateEdit>

#include <functional>

class QCalendarWidget;
class QFrame;

namespace VelLox::Gui {

class PopupDatePickerViewController;

// A date field, "YYYY-MM-DD" in GMT, that may also be empty, with a calendar that a click on the field
// opens below it and a second click closes; picking a day sets the date and closes the calendar. The
// user of the control is told of typed and picked dates through a target and an action; the target is
// held weakly, so once it is gone nobody is called. Main thread.
class DatePickerWithPopup : public QDateEdit
{
    Q_OBJECT

public:
    using Action = std::function<void(DatePickerWithPopup* sender)>;

    explicit DatePickerWithPopup(QWidget* parent = nullptr);
    // Placed at `frame` in its parent.
    DatePickerWithPopup(const QRect& frame, QWidget* parent);
    ~DatePickerWithPopup() override;

    // The day a stored date value names: "2025-01-20", its eight digits "20250120", or either followed by a
    // time; null when it names none.
    static QDate dateOfValue(const QString& value);
    // A null date empties the control: it shows no date, and dateValue() is null.
    void setDateValue(const QDate& date);
    QDate dateValue() const;
    bool isEmpty() const { return m_empty; }
    // What "today" is (an empty control's calendar starts there); the GMT day of the clock's now.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    void setTarget(QObject* target) { m_realTarget = target; }
    QObject* target() const { return m_realTarget; }
    void setAction(Action action) { m_realAction = std::move(action); }
    const Action& action() const { return m_realAction; }

    // The open calendar and its controller; null while it is closed.
    QFrame* popover() const;
    PopupDatePickerViewController* dateController() const;

    // A day picked in the calendar.
    void onPopupDatePicker(QCalendarWidget* calendar);
    // Opens the calendar when it is closed, closes it when it is open.
    void togglePopover();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void onDateChanged();
    void sendAction();
    void closePopover();
    QDate today() const;
    void setDateQuietly(const QDate& date);
    void startFromToday();

    QPointer<QFrame> m_popover;
    QPointer<PopupDatePickerViewController> m_dateController;
    QPointer<QObject> m_realTarget;
    Action m_realAction;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    bool m_empty = false;
    bool m_settingDate = false;
};

} // namespace VelLox::Gui
