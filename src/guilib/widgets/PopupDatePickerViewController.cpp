/*
 * Wraps a calendar widget in a small margin for use as popup content.
 */
#include "guilib/widgets/PopupDatePickerViewController.h"

#include <QtCore/QLocale>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::Gui {

PopupDatePickerViewController::PopupDatePickerViewController(QWidget* parent)
    : QWidget(parent), m_datePicker(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("PopupDatePickerViewController"));
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    // Read once, from the application's default locale at construction.
    m_datePicker->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    // Leaves out the column of week numbers that QCalendarWidget shows by default.
    m_datePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_datePicker->setGridVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_datePicker);
}

} // namespace VelLox::Gui
