/*
 * Finds a free name for a dropped file by trying numbered variants until one is not taken. Nothing
 * is created on disk here; the caller gets only the URL.
 */
#include "guilib/bridge/FileManagerVelLoxUtils.h"

#include "guilib/bridge/NorvikLog.h"

#include <QFile>

#include <sys/stat.h>

namespace VelLox::Gui {

namespace {

// Uses lstat so that a link itself counts, whatever it points to. Any failure of the call reads as
// "not there".
bool existsAt(const QUrl& url)
{
    struct stat status;
    return ::lstat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0;
}

QUrl inFolder(const QUrl& folder, const QString& name)
{
    QString path = folder.toLocalFile();
    if (!path.endsWith(u'/'))
        path += u'/';
    return QUrl::fromLocalFile(path + name);
}

} // namespace

namespace FileManagerVelLoxUtils {

QUrl uniqueFileName(const QString& name, const QUrl& folder)
{
    // Only the last extension is split off, and a leading dot is none: "a.tar.gz" becomes "a.tar
    // 1.gz" and ".profile" becomes ".profile 1".
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot + 1) : QString();
    QUrl candidate = inFolder(folder, name);
    for (qint64 i = 1; existsAt(candidate); ++i) {
        if (i == 1)
            NorvikLog(3, "Dropped item has a filename clash: {}", name);
        // One arg call: a chained one would replace a "%1" inside the name itself.
        const QString numbered = QStringLiteral("%1 %2").arg(base, QString::number(i));
        candidate = inFolder(folder, hasExtension ? numbered + u'.' + extension : numbered);
    }
    if (candidate.fileName() != name)
        NorvikLog(3, "Renamed dropped file from {} to {}", name, candidate.fileName());
    return candidate;
}

} // namespace FileManagerVelLoxUtils

} // namespace VelLox::Gui
