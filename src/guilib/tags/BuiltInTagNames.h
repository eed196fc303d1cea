#pragma once

#include <QString>

namespace VelLox::Gui {

// The names a person reads for the properties every document carries, where the server defines no tag
// for them: no window shows a raw property name such as "DAV:/comment".
namespace BuiltInTagNames {

// The title of a built-in property by its qualified name ("DAV:/comment"); null for any other name.
QString title(const QString& tagName);
// The title of a built-in property, else the local name in words (never the namespace).
QString titleOrName(const QString& tagName);

} // namespace BuiltInTagNames
} // namespace VelLox::Gui
