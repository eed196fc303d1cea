/*
 * Asks the platform's key bindings first and falls back to Ctrl+Q and Ctrl+comma; other commands
 * without a binding yield an empty sequence.
 */
#include "guilib/widgets/StandardKeys.h"

namespace VelLox::Gui {

QKeySequence standardKey(QKeySequence::StandardKey key)
{
    const QKeySequence desktop(key);
    if (!desktop.isEmpty())
        return desktop;
    switch (key) {
    case QKeySequence::Quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case QKeySequence::Preferences:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    default:
        return desktop;
    }
}

} // namespace VelLox::Gui
