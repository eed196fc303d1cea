/*
 * Reads an application's desktop entry and turns its Exec value into a program and arguments.
 * Loading keeps the Exec text as it stands; each request for a command line splits it first and
 * replaces the field codes afterwards, argument by argument. Because of that order, a target or
 * name with blanks in it stays one argument.
 */
#include "platform/DesktopEntry.h"

#include "platform/KeyFile.h"

#include <QtCore/QUrl>

namespace VelLox::Platform {

namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");

// A target as the field code wants it: %f and %F local paths, %u and %U addresses.
QString targetFor(QChar code, const QString& target)
{
    const QUrl url(target);
    const bool isAddress = url.isValid() && url.scheme().size() > 1;
    if (code == QLatin1Char('f') || code == QLatin1Char('F'))
        return isAddress ? url.toLocalFile() : target;
    return isAddress ? target : QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::load(const QString& path, const QString& id)
{
    const auto file = KeyFile::read(path);
    if (!file)
        return std::nullopt;
    const auto& keys = file->value(entryGroup);
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("Exec")).isEmpty())
        return std::nullopt;
    DesktopEntry entry;
    entry.m_application = {id, keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Exec")), path};
    entry.m_icon = keys.value(QStringLiteral("Icon"));
    entry.m_mimeTypes = KeyFile::list(keys.value(QStringLiteral("MimeType")));
    entry.m_terminal = keys.value(QStringLiteral("Terminal")) == QLatin1String("true");
    return entry;
}

// One pass over the text. A quote may open or close in the middle of an argument, so a"b c"d e
// gives "ab cd", marked quoted as a whole, and "e".
std::optional<QList<DesktopEntry::Argument>> DesktopEntry::splitExec(const QString& exec)
{
    QList<Argument> arguments;
    QString current;
    bool inArgument = false, inQuotes = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                // Steps over the escaped character too, so an escaped quote does not end the
                // quoting. Before other characters the backslash is kept.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append({current, quoted});
            current.clear();
            inArgument = quoted = false;
        } else if (c == QLatin1Char('"')) {
            // Opening a quote already begins an argument, so "" gives an empty argument instead of
            // none.
            inArgument = inQuotes = quoted = true;
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        arguments.append({current, quoted});
    return arguments;
}

QStringList DesktopEntry::commandLine(const QStringList& targets) const
{
    const auto arguments = splitExec(m_application.exec);
    if (!arguments || arguments->isEmpty())
        return {};
    QStringList result;
    for (const Argument& argument : *arguments) {
        const QString& text = argument.text;
        // Field codes stand alone; inside quotes only "%%" has a meaning.
        if (!argument.quoted && text.size() == 2 && text[0] == QLatin1Char('%')) {
            const QChar code = text[1];
            if (code == QLatin1Char('F') || code == QLatin1Char('U')) {
                for (const QString& target : targets)
                    result.append(targetFor(code, target));
            } else if ((code == QLatin1Char('f') || code == QLatin1Char('u')) && !targets.isEmpty()) {
                result.append(targetFor(code, targets.first()));
            } else if (code == QLatin1Char('i') && !m_icon.isEmpty()) {
                result.append({QStringLiteral("--icon"), m_icon});
            } else if (code == QLatin1Char('c')) {
                result.append(m_application.name);
            } else if (code == QLatin1Char('k')) {
                result.append(m_application.desktopFile);
            } else if (code == QLatin1Char('%')) {
                result.append(QStringLiteral("%"));
            }
            // A code that has nothing to insert, such as %f without targets or %i without an icon,
            // leaves no argument, not even an empty one.
            continue;
        }
        result.append(QString(text).replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    return result;
}

} // namespace VelLox::Platform
