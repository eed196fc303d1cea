#pragma once

#include <QPushButton>

#include <functional>

namespace VelLox::Gui {

// A push button that takes keyboard focus only while enabled and tells a notifier after each press.
// Main thread.
class NSButtonEx : public QPushButton
{
    Q_OBJECT

public:
    explicit NSButtonEx(QWidget* parent = nullptr);
    explicit NSButtonEx(const QString& text, QWidget* parent = nullptr);

    bool canBecomeKeyView() const { return isEnabled(); }
    bool acceptsFirstResponder() const { return isEnabled(); }
    bool refusesFirstResponder() const { return false; }
    // Called after the button's own press handling.
    void setNotifier(std::function<void()> notify) { m_notify = std::move(notify); }

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_notify;
};

} // namespace VelLox::Gui
