#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace VelLox::Platform {

// The "key file" format of freedesktop.org (desktop entries, mimeapps.list): [Group] lines and key=value
// lines; values lose the escapes \s \n \t \r \\; localised keys ("Name[de]") are kept apart.
class KeyFile
{
public:
    using Group = QMap<QString, QString>;

    // Groups by name; none when the file cannot be read.
    static std::optional<QMap<QString, Group>> read(const QString& path);
    // A list value: split at ';' (a trailing one ends the list), "\;" kept as ';'.
    static QStringList list(const QString& value);
};

} // namespace VelLox::Platform
