#pragma once

#include "app/search/CriteriaCompareControl.h"
#include "app/search/SearchCriteriaDataView.h"

#include <QDate>
#include <QDateEdit>
#include <QObject>
#include <QPointer>

namespace VelLox::App {

// The date criterion: an operator and a day of the local calendar, written as "yyyyMMdd". The day is hidden
// for the operators that take no value ("This Week" and the like) but still written.
class DateCriteriaView : public QObject, public CriteriaCompareDelegate, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    DateCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                     Platform::NotificationCenter* center);
    ~DateCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override;
    bool isValid() const override { return !stringValue()->isEmpty(); }

    void onCriteriaCompareChange(CriteriaCompareControl*) override { updateControls(); }
    void updateControls();
    void onDateEdit();

    CriteriaCompareControl& compareControl() { return m_compareControl; }
    QDateEdit* dateEdit() const { return m_dateEdit; }
    QWidget* view() const { return m_view; }

    // A stored "yyyyMMdd" day; the local today when it is no such day.
    static QDate dayOf(const std::string& value);

private:
    QWidget* m_view;
    Platform::NotificationCenter* m_center;
    CriteriaCompareControl m_compareControl;
    QPointer<QDateEdit> m_dateEdit;
};

} // namespace VelLox::App
