#pragma once

#include <QWidget>

class QVBoxLayout;

namespace VelLox::Gui {

// A vertical stack from the top down without spacing: a palette's sections. Main thread.
class FlippedStackView : public QWidget
{
    Q_OBJECT

public:
    explicit FlippedStackView(QWidget* parent = nullptr);
    // Below every view added so far.
    void addViewInTopGravity(QWidget* view);
    QVBoxLayout* stackLayout() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
};

} // namespace VelLox::Gui
