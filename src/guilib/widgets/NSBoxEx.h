#pragma once

#include <QFrame>

namespace VelLox::Gui {

// A box with a grey gradient over its frame, lighter at the top. Main thread.
class NSBoxEx : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace VelLox::Gui
