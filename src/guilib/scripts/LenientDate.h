#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace VelLox::Gui {

// Reads the date forms client-script rules accept, in the C locale, local time unless the text gives a
// zone: "2024-03-01", "2024-03-01T10:00:00" (with "Z" or an offset), "Fri, 01 Mar 2024 10:00:00 GMT",
// "1 March 2024", "1 Mar 2024", "March 1, 2024", "Mar 1, 2024", "01.03.2024", "2024/03/01", each date
// optionally followed by "HH:mm" or "HH:mm:ss"; and "now", "today", "yesterday", "tomorrow" (any case).
class LenientDate
{
public:
    static std::optional<QDateTime> read(const QString& text);
};

} // namespace VelLox::Gui
