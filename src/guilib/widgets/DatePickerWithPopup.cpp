#include "guilib/widgets/DatePickerWithPopup.h"

#include "guilib/widgets/PopupDatePickerViewController.h"
#include "guilib/widgets/TypedDates.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::Gui {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// The value an empty control holds: the lowest date the field takes, shown as blank.
QDate emptyDate()
{
    return QDate(100, 1, 1);
}

// The calendar's window: a click on the field that opened it only closes it, and is not passed on to the
// field, which would open it again.
class CalendarPopover : public QFrame
{
public:
    CalendarPopover(DatePickerWithPopup* field) : QFrame(field, Qt::Popup), m_field(field)
    {
        setObjectName(QStringLiteral("datePickerPopover"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_field && !rect().contains(event->position().toPoint()) &&
            m_field->rect().contains(m_field->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(event);
    }

private:
    QPointer<DatePickerWithPopup> m_field;
};

} // namespace

DatePickerWithPopup::DatePickerWithPopup(QWidget* parent) : QDateEdit(parent)
{
    setObjectName(QStringLiteral("DatePickerWithPopup"));
    setCalendarPopup(true);
    setDisplayFormat(DateFormat);
    setTimeSpec(Qt::UTC);
    setMinimumDate(emptyDate());
    setSpecialValueText(QStringLiteral(" "));
    setDateQuietly(today());
    lineEdit()->installEventFilter(this);
    takeTypedDates(this);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_settingDate)
            onDateChanged();
    });
}

DatePickerWithPopup::DatePickerWithPopup(const QRect& frame, QWidget* parent) : DatePickerWithPopup(parent)
{
    setGeometry(frame);
}

DatePickerWithPopup::~DatePickerWithPopup()
{
    delete m_popover;
}

QFrame* DatePickerWithPopup::popover() const
{
    return m_popover;
}

PopupDatePickerViewController* DatePickerWithPopup::dateController() const
{
    return m_dateController;
}

QDate DatePickerWithPopup::today() const
{
    return m_clock().toUTC().date();
}

void DatePickerWithPopup::setDateQuietly(const QDate& date)
{
    m_settingDate = true;
    setDate(date);
    m_settingDate = false;
}

QDate DatePickerWithPopup::dateOfValue(const QString& value)
{
    const QString text = value.trimmed();
    const bool dashed = text.size() >= 10 && text.at(4) == QLatin1Char('-');
    const QString day = text.left(dashed ? 10 : 8);
    const QString form = dashed ? DateFormat : QStringLiteral("yyyyMMdd");
    const QDate date = QDate::fromString(day, form);
    // fromString takes one-digit fields too: the day is read only when it is written in full.
    if (!date.isValid() || date.toString(form) != day)
        return {};
    return date;
}

void DatePickerWithPopup::setDateValue(const QDate& date)
{
    m_empty = !date.isValid() || date <= emptyDate();
    setDateQuietly(m_empty ? emptyDate() : date);
}

QDate DatePickerWithPopup::dateValue() const
{
    return m_empty ? QDate() : date();
}

void DatePickerWithPopup::mousePressEvent(QMouseEvent* event)
{
    // The frame and arrow: the field's own drop-down would open a second calendar, so it is not asked.
    event->accept();
    togglePopover();
}

bool DatePickerWithPopup::eventFilter(QObject* watched, QEvent* event)
{
    // Typing while the calendar is open types into the field, as it does once the calendar is closed.
    if (event->type() == QEvent::KeyPress && watched != lineEdit() && m_popover) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() == 1 && text.front().isPrint() && !text.front().isSpace() &&
            !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            closePopover();
            setFocus(Qt::OtherFocusReason);
            // What is typed over the calendar is a whole date, wherever the click left the cursor.
            lineEdit()->selectAll();
            QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), text);
            QCoreApplication::sendEvent(this, &typed);
            return true;
        }
    }
    // A click on the text: the text takes it (placing the cursor) and the calendar toggles.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        togglePopover();
    return QDateEdit::eventFilter(watched, event);
}

void DatePickerWithPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        togglePopover();
        return;
    }
    // Typing or stepping in an empty field starts from today.
    const bool step = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                      event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    if (m_empty && (step || (!event->text().isEmpty() && event->text().at(0).isPrint())))
        startFromToday();
    QDateEdit::keyPressEvent(event);
}

void DatePickerWithPopup::wheelEvent(QWheelEvent* event)
{
    if (m_empty)
        startFromToday();
    QDateEdit::wheelEvent(event);
}

void DatePickerWithPopup::startFromToday()
{
    m_empty = false;
    setDateQuietly(today());
}

void DatePickerWithPopup::togglePopover()
{
    if (m_popover) {
        closePopover();
        return;
    }
    auto* popover = new CalendarPopover(this);
    m_dateController = new PopupDatePickerViewController(popover);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dateController);
    QCalendarWidget* calendar = m_dateController->datePicker();
    // Digits go on to the field (see the popover), not into the calendar's own small year editor.
    calendar->setDateEditEnabled(false);
    calendar->setSelectedDate(m_empty ? today() : date());
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar] { onPopupDatePicker(calendar); });
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar] { onPopupDatePicker(calendar); });
    for (QWidget* part : popover->findChildren<QWidget*>())
        part->installEventFilter(this);
    m_popover = popover;
    popover->adjustSize();
    popover->move(mapToGlobal(QPoint(0, height())));
    popover->show();
}

void DatePickerWithPopup::closePopover()
{
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
    m_dateController = nullptr;
}

void DatePickerWithPopup::onDateChanged()
{
    if (m_dateController)
        m_dateController->datePicker()->setSelectedDate(date());
    m_empty = false;
    sendAction();
}

void DatePickerWithPopup::onPopupDatePicker(QCalendarWidget* calendar)
{
    // A double click reports the day twice; the first closes the calendar.
    if (!m_popover)
        return;
    clearFocus();
    setDateValue(calendar->selectedDate());
    sendAction();
    closePopover();
}

void DatePickerWithPopup::sendAction()
{
    if (m_realTarget && m_realAction)
        m_realAction(this);
}

} // namespace VelLox::Gui
