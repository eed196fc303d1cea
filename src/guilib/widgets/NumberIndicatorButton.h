#pragma once

#include "guilib/widgets/NumberIndicatorProperties.h"

#include <QPushButton>

namespace VelLox::Gui {

// A count as the title of a flat inline button. Main thread.
class NumberIndicatorButton : public QPushButton, public NumberIndicatorProperties
{
    Q_OBJECT

public:
    explicit NumberIndicatorButton(QWidget* parent = nullptr);

    // Always retitles.
    void setCount(std::int64_t count);
    void setFillColor(const QColor& colour) override;
    void setTextColor(const QColor& colour) override;

    // Resizes; another height fits the font again.
    void setFrameSize(const QSize& size);
    void updateTitle();
    // A font taller than the height less 4 shrinks to that.
    void updateFontSize();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColours();
};

} // namespace VelLox::Gui
