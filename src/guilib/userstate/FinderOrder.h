#pragma once

#include <QtCore/QString>

namespace VelLox::Gui {

// The order file managers show names in: letters without regard to case, runs of digits by their value
// ("file 9" before "file 10"), in the user's language (English when the process runs in the C locale,
// whose collation is plain code-point order).
int localizedStandardCompare(const QString& first, const QString& second);

} // namespace VelLox::Gui
