/*
 * Ties the focus policy to the enabled state and reports mouse presses to a stored callback.
 */
#include "guilib/widgets/NSButtonEx.h"

#include <QEvent>

namespace VelLox::Gui {

NSButtonEx::NSButtonEx(QWidget* parent) : QPushButton(parent) {}

NSButtonEx::NSButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void NSButtonEx::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    QPushButton::changeEvent(event);
}

void NSButtonEx::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    // Comes with the press of any mouse button, before a click is complete.
    if (m_notify)
        m_notify();
}

} // namespace VelLox::Gui
