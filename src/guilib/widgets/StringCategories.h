#pragma once

#include <QString>

namespace VelLox::Gui {

// Without leading and trailing spaces and tabs; line breaks stay.
QString trim(const QString& text);
bool isEmpty(const QString& text);
// Empty once trimmed: a lone line break is not blank.
bool isBlank(const QString& text);
// Each listed character (in the listed order, one UTF-16 unit at a time) preceded by `escape`.
QString stringEscaping(const QString& text, const QString& characters, const QString& escape);
// Backslashes first, then double quotes, each preceded by a backslash.
QString stringByEscapingForAppleScript(const QString& text);

} // namespace VelLox::Gui
