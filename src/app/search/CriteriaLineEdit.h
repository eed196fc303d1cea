#pragma once

#include <QLineEdit>

namespace VelLox::App {

// The text field of the criteria editors: Return or Enter is reported by `returnKey` and goes no further
// (no default button, no other handler sees it, nor a window-wide key held by another pane).
class CriteriaLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void returnKey();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace VelLox::App
