/*
 * Sets the focus policy anew at each enabled change, replacing one the owner chose.
 */
#include "guilib/widgets/NSPopupButtonEx.h"

#include <QEvent>

namespace VelLox::Gui {

void NSPopupButtonEx::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    QComboBox::changeEvent(event);
}

} // namespace VelLox::Gui
