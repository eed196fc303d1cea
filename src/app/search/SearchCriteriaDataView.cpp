/*
 * Puts the controls of value editors side by side in a row's criteria area, whose layout is made
 * on first use and ends in a stretch.
 */
#include "app/search/SearchCriteriaDataView.h"

#include <QHBoxLayout>
#include <QWidget>

namespace VelLox::App {

QBoxLayout* SearchCriteriaDataView::areaLayout(QWidget* area)
{
    if (auto* layout = qobject_cast<QBoxLayout*>(area->layout()))
        return layout;
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addStretch(1);
    return layout;
}

void SearchCriteriaDataView::place(QWidget* area, QWidget* control, int stretch)
{
    QBoxLayout* layout = areaLayout(area);
    control->setParent(area);
    // A stretching control takes the closing stretch's room.
    if (stretch > 0 && layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem())
        layout->setStretch(layout->count() - 1, 0);
    // The stretch stays last: when it is alone the count is 1, so the first control goes to index
    // 0 and the next to 1.
    layout->insertWidget(layout->count() - 1, control, stretch, Qt::AlignVCenter);
    control->show();
}

} // namespace VelLox::App
