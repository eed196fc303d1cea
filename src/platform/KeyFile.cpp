/*
 * Parses key files in two steps. read goes through the file line by line, files each pair under
 * the latest group header and resolves the simple escapes with unescape. Values stay single
 * strings; list splits one on request, which is why unescape leaves "\;" intact for it.
 */
#include "platform/KeyFile.h"

#include <QtCore/QFile>

namespace VelLox::Platform {

namespace {

QString unescape(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case '\\':
            result += QLatin1Char('\\');
            break;
        default: // "\;" and others are the list splitter's business
            result += QLatin1Char('\\');
            result += value[i];
        }
    }
    return result;
}

} // namespace

std::optional<QMap<QString, KeyFile::Group>> KeyFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QString, Group> groups;
    Group* group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated header finds the existing group again, so its keys merge. Later
            // insertions into the map do not move the group pointed to.
            group = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips pairs before the first header, lines without '=' and lines with nothing before it.
        if (!group || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimming comes before unescaping, so a blank written as "\s" at either end survives.
        if (!group->contains(key)) // the first of repeated keys holds
            group->insert(key, unescape(QStringView(line).mid(equals + 1).trimmed()));
    }
    return groups;
}

QStringList KeyFile::list(const QString& value)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char(';')) {
            current += QLatin1Char(';');
            ++i;
        } else if (value[i] == QLatin1Char(';')) {
            items.append(current);
            current.clear();
        } else {
            current += value[i];
        }
    }
    if (!current.isEmpty())
        items.append(current);
    // Empty items are dropped wherever they stand: "a;;b;" gives "a" and "b".
    items.removeAll(QString());
    return items;
}

} // namespace VelLox::Platform
