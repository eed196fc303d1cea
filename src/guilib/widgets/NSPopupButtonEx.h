#pragma once

#include <QComboBox>

namespace VelLox::Gui {

// A pop-up button that takes keyboard focus only while enabled. Main thread.
class NSPopupButtonEx : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    bool canBecomeKeyView() const { return isEnabled(); }
    bool acceptsFirstResponder() const { return isEnabled(); }
    bool refusesFirstResponder() const { return false; }

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace VelLox::Gui
