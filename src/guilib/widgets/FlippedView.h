#pragma once

#include <QWidget>

namespace VelLox::Gui {

// A plain widget: Qt's y already grows downwards from the top edge, so subviews placed at small y show at
// the top (the popover's rows, the detail pane's tag views). Main thread.
class FlippedView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    bool isFlipped() const { return true; }
};

} // namespace VelLox::Gui
