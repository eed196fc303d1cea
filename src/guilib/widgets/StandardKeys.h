#pragma once

#include <QKeySequence>

namespace VelLox::Gui {

// The desktop's key for a standard command, or the one Linux applications use where the desktop's
// keyboard scheme binds none: a Windows-like scheme (the default of some platform themes) has no key for
// Quit or Preferences, and the client would then have none at all.
QKeySequence standardKey(QKeySequence::StandardKey key);

} // namespace VelLox::Gui
