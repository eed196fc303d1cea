/*
 * Edits a search criterion made of an operator and one calendar day, with both controls placed in
 * the same parent view. The constructor loads stored criteria, later edits of the day go out as
 * change notifications, and criteriaData() reads both controls back. As delegate of the operator
 * control, the view shows or hides the date picker whenever the operator changes.
 */
#include "app/search/DateCriteriaView.h"

#include "app/search/ControlBuilder.h"
#include "app/search/SearchChangeNotification.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/bridge/NorvikLog.h"

#include <QDateEdit>

namespace VelLox::App {

namespace {

const QString DayFormat = QStringLiteral("yyyyMMdd");

} // namespace

QDate DateCriteriaView::dayOf(const std::string& value)
{
    // Read here rather than through the core, whose fallback is the UTC today: a day off for part of the day.
    const QString text = QString::fromStdString(value);
    // Eight characters alone do not make a day: "20240230" has the right length but is invalid, so
    // the current date is returned.
    const QDate day = text.size() == 8 ? QDate::fromString(text, DayFormat) : QDate();
    return day.isValid() ? day : QDate::currentDate();
}

DateCriteriaView::DateCriteriaView(QWidget* view,
                                   const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                   Platform::NotificationCenter* center)
    : m_view(view), m_center(center), m_compareControl(view, center)
{
    m_compareControl.addDateItems();
    m_compareControl.setDelegate(this);
    m_dateEdit = ControlBuilder::makeDatePicker();
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    SearchCriteriaDataView::place(view, m_dateEdit);
    if (criteria) {
        m_dateEdit->setDate(dayOf(criteria->getValue()));
        m_compareControl.selectCompareCondition(criteria->getCondition());
    } else {
        m_dateEdit->setDate(QDate::currentDate());
    }
    // Connected after the stored day is set, so loading sends no change notification.
    connect(m_dateEdit, &QDateEdit::dateChanged, this, [this] { onDateEdit(); });
    updateControls();
}

DateCriteriaView::~DateCriteriaView()
{
    removeFromSuperview();
}

void DateCriteriaView::updateControls()
{
    const auto condition = m_compareControl.condition();
    // With no operator selected the picker stays visible.
    if (m_dateEdit)
        m_dateEdit->setVisible(!condition || condition->parameterCount() != 0);
}

void DateCriteriaView::onDateEdit()
{
    NorvikLog(3, "onDateEdit");
    SearchChangeNotification::send(m_center, m_dateEdit);
}

void DateCriteriaView::removeFromSuperview()
{
    // The QPointer turns null here, so the destructor may delete again after an earlier removal.
    delete m_dateEdit.data();
    m_compareControl.removeFromSuperview();
}

std::optional<QString> DateCriteriaView::stringValue() const
{
    // The optional is engaged even after removal, then with an empty string; isValid() and
    // criteriaData() rely on that when they dereference it.
    return m_dateEdit ? m_dateEdit->date().toString(DayFormat) : QString();
}

std::shared_ptr<DavClient::SearchCriteriaData> DateCriteriaView::criteriaData() const
{
    const auto condition = m_compareControl.condition();
    return DavClient::DateSearchCriteriaData::create(condition ? condition->condition() : nullptr,
                                                     stringValue()->toStdString());
}

} // namespace VelLox::App
