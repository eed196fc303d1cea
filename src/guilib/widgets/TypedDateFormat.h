#pragma once

#include <QString>

class QLocale;

namespace VelLox::Gui {

// The locale's short date format with its day and month always two digits wide. A date field with a
// range cannot be typed into with one-digit sections: the first digit of a day ("2" of "20") is a day
// outside the range, and the field throws it away.
QString typedDateFormat(const QLocale& locale);

// The same conversion of any date format; quoted text is kept as it is.
QString typedDateFormat(const QString& format);

} // namespace VelLox::Gui
