#pragma once

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VelLox::Gui {

enum class LocalNameMatch { None, Similar, Exact };

// How a name on disk stands for a server object whose working copy is saved as `safeName` (the server's
// bytes made safe as one component): the very name, or the same in another Unicode normalisation or letter
// case, as another program may save it and as the server ignores case. The file monitor and the check-in
// walk hold a working copy to its document by this one rule; an exact name wins over a similar one.
inline LocalNameMatch matchLocalName(const QString& safeName, const QString& local)
{
    if (safeName == local)
        return LocalNameMatch::Exact;
    return safeName.normalized(QString::NormalizationForm_C)
                       .compare(local.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive) == 0
               ? LocalNameMatch::Similar
               : LocalNameMatch::None;
}

// The entry of the local folder that stands for `safeName` by the rule above: the very name when it is
// there, else a similar one (the first in name order, so the answer does not hang on the directory's
// order); empty when none is.
inline QString localEntryNamed(const QString& folder, const QString& safeName)
{
    if (safeName.isEmpty() || QFileInfo::exists(folder + QLatin1Char('/') + safeName))
        return safeName;
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort(Qt::CaseSensitive);
    for (const QString& entry : entries)
        if (matchLocalName(safeName, entry) != LocalNameMatch::None)
            return entry;
    return {};
}

// The path on disk that stands for `path` (made of the server's spellings), each missing component taken
// by the rule above from what its folder holds; `path` itself where nothing stands for it.
inline QString localPathOnDisk(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    if (folder == path || folder.isEmpty())
        return path;
    const QString parent = localPathOnDisk(folder);
    const QString entry = localEntryNamed(parent, info.fileName());
    const QString resolved = parent + QLatin1Char('/') + (entry.isEmpty() ? info.fileName() : entry);
    return QFileInfo::exists(resolved) ? resolved : path;
}

} // namespace VelLox::Gui
