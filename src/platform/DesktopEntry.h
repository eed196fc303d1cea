#pragma once

#include "platform/Workspace.h"

#include <QtCore/QStringList>

#include <optional>

namespace VelLox::Platform {

// A desktop entry (.desktop file) of an application, read by us, and the command line its Exec key gives
// for files or addresses, split by the Desktop Entry rules: never handed to a shell.
class DesktopEntry
{
public:
    // The entry of type Application at `path` with id `id`; none when unreadable, of another type, or
    // hidden.
    static std::optional<DesktopEntry> load(const QString& path, const QString& id);

    // The arguments of an Exec value: split at unquoted blanks; a double-quoted argument keeps its blanks and
    // loses its backslash before '"', '`', '$' and '\'. None when a quote is left open.
    struct Argument
    {
        QString text;
        bool quoted;
    };
    static std::optional<QList<Argument>> splitExec(const QString& exec);

    // The program and arguments that open `targets` (local paths, or addresses for %u and %U): a field code
    // becomes whole arguments (%F and %U one per target, %f and %u the first target, %i the icon, %c the
    // name, %k this file), "%%" becomes '%', deprecated codes go. Empty when the Exec value is unusable.
    QStringList commandLine(const QStringList& targets) const;

    const DesktopApplication& application() const { return m_application; }
    const QStringList& mimeTypes() const { return m_mimeTypes; }
    // The program reads and writes a terminal (Terminal=true): started without one, it ends at once.
    bool terminal() const { return m_terminal; }

private:
    DesktopApplication m_application;
    QString m_icon;
    QStringList m_mimeTypes;
    bool m_terminal = false;
};

} // namespace VelLox::Platform
