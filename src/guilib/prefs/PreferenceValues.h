#pragma once

#include <QVariant>

#include <optional>

namespace VelLox::Gui::PreferenceValues {

// Settings come back from the INI file as text ("true", "12"), from the registered defaults as typed
// values; these read both alike.

// A number; "true" and "false" read as 1 and 0; anything else as 0.
qint64 toInteger(const QVariant& value);
// YES for true, "true", "yes" and any number other than 0 (also as text); NO otherwise.
bool toBoolean(const QVariant& value);
// A number, or nullopt when the value is absent or not a number.
std::optional<qint64> toNumber(const QVariant& value);
// A text; QSettings reads an unquoted text with commas as a list, which is joined again.
QString toText(const QVariant& value);
// A list of texts: a single text is a list of one; an absent value an empty list.
QStringList toStringList(const QVariant& value);

} // namespace VelLox::Gui::PreferenceValues
