#pragma once

#include <QLineEdit>

namespace VelLox::Gui {

// A text field that leaves right clicks to its parent (the sidebar's rows show their own menu) unless
// told to use them itself. Main thread.
class NSTextFieldCustomRightMouseDown : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    bool canUseRightMouseButton() const { return m_canUseRightMouseButton; }
    void setCanUseRightMouseButton(bool can) { m_canUseRightMouseButton = can; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_canUseRightMouseButton = false;
};

} // namespace VelLox::Gui
