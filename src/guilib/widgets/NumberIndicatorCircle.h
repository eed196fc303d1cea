#pragma once

#include "guilib/widgets/NumberIndicatorProperties.h"

#include <QWidget>

namespace VelLox::Gui {

// A count in a circle; digits wider than the circle's font size shrink the font so they fit. Main thread.
class NumberIndicatorCircle : public QWidget, public NumberIndicatorProperties
{
    Q_OBJECT

public:
    explicit NumberIndicatorCircle(QWidget* parent = nullptr);

    void setCount(std::int64_t count);

    // The font the digits are drawn in for a circle of radius r: r × 1.414 − 1, scaled down by the
    // digits' width where they are wider than that.
    QFont fontForRadius(double r) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace VelLox::Gui
