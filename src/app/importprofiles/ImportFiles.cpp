/*
 * Supports the folder side of an import: listing files in file manager order, splitting titles,
 * and cleaning up a local file after it was imported. newFiles lists a folder, sorts the names
 * with finderLess and drops hidden, known and, unless wanted, read-only files. applyAction turns
 * an action code into a trash, move, chmod or unlink call and reports the result as data, so the
 * caller shows the alert. Its backup move goes through moveNoReplace, which tries a rename first
 * and falls back to copyToNewFile plus removal of the source. The backup path passed to
 * applyAction must already have gone through backupFolder.
 */
#include "app/importprofiles/ImportFiles.h"

#include "app/importprofiles/ImportProfileData.h"
#include "common/FileName.h"
#include "common/System.h"
#include "guilib/bridge/NorvikLog.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace VelLox::App::ImportFiles {

QString expandHome(const QString& text)
{
    if (text == QLatin1String("~"))
        return QDir::homePath();
    // Dropping only the "~" keeps the slash as separator. Text such as "~bob/x" matches neither
    // test and comes back unchanged.
    if (text.startsWith(QLatin1String("~/")))
        return QDir::homePath() + text.mid(1);
    return text;
}

// With the date 5 March 2024, "~/old/@{date}" becomes the home folder followed by
// "/old/2024-03-05". An invalid date formats as empty text, so the placeholder just disappears.
QString backupFolder(const QString& text, const QDate& date)
{
    QString folder = expandHome(text);
    folder.replace(QLatin1String("@{date}"), date.toString(QStringLiteral("yyyy-MM-dd")));
    return folder;
}

TitleParts splitTitle(const QString& title)
{
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString extension = title.mid(dot + 1);
        // The last test demands a name before the dot: ".pdf" has an extension of 3 and a size of
        // 4, and 3 < 3 fails, so the whole title stays the name. "a.tar.gz" splits at the last dot
        // into "a.tar" and ".gz".
        if (!extension.isEmpty() && extension.size() <= 9 && extension.size() < title.size() - 1)
            return {title.left(dot), QLatin1Char('.') + extension};
    }
    return {title, {}};
}

bool finderLess(const QString& a, const QString& b)
{
    // Runs of digits compare by value, everything else by case-folded character; ties fall back to the
    // exact text so the order is total.
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < x.size() && j < y.size()) {
        if (x[i].isDigit() && y[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < x.size() && x[ei].isDigit())
                ++ei;
            while (ej < y.size() && y[ej].isDigit())
                ++ej;
            QStringView nx = QStringView(x).mid(i, ei - i);
            QStringView ny = QStringView(y).mid(j, ej - j);
            // Leading zeros go, but one digit always stays, so "0" and "000" compare as equal
            // numbers.
            while (nx.size() > 1 && nx.front() == u'0')
                nx = nx.mid(1);
            while (ny.size() > 1 && ny.front() == u'0')
                ny = ny.mid(1);
            // Without leading zeros the longer run is the larger number, so "scan2" sorts before
            // "scan10" (1 digit against 2). No run is converted to an integer, so long ones cannot
            // overflow.
            if (nx.size() != ny.size())
                return nx.size() < ny.size();
            if (const int order = nx.compare(ny); order != 0)
                return order < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (x[i] != y[j])
            return x[i] < y[j];
        ++i;
        ++j;
    }
    // Compares what is left, not the full lengths, because equal numbers may differ in length:
    // "a01" and "a1" both have nothing left here and go on to the exact comparison. Otherwise the
    // text that is a prefix of the other comes first.
    if (x.size() - i != y.size() - j)
        return x.size() - i < y.size() - j;
    return a < b;
}

QStringList newFiles(const QString& folder, bool showReadOnly, const QStringList& known)
{
    // The keys are whole case-folded paths, so `known` must spell the folder just as `folder` does
    // for a match.
    QSet<QString> seen;
    for (const QString& path : known)
        seen.insert(path.toCaseFolded());
    QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), finderLess);
    QStringList paths;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        // Asks the system whether this process may write the file, which also covers the files
        // that ActionKeep made read-only.
        if (!showReadOnly && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
            continue;
        const QString key = path.toCaseFolded();
        if (seen.contains(key))
            continue;
        // Of two names that differ only in case, only the first in sort order is listed:
        // "Scan.pdf" hides "scan.pdf".
        seen.insert(key);
        paths.append(path);
    }
    return paths;
}

// A missing file gives the default stamp. It equals the stamp of another missing file but never
// that of an existing one, since `exists` takes part in the comparison.
FileStamp FileStamp::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

namespace {

// Must be called straight after the failed system call, before another call can overwrite errno.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A copy into a file that must not exist yet; on any failure the partial copy is removed.
bool copyToNewFile(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    // O_EXCL makes the existence check and the creation one step, so a file that appears meanwhile
    // is not overwritten. Mode 0600 keeps the content private until the source's permissions are
    // copied at the end.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Returns without removing `to`, because a file already there belongs to someone else.
    if (fd < 0) {
        *error = reason();
        return false;
    }
    QFile target;
    bool ok = target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    while (ok && !source.atEnd()) {
        // Reads up to 1 MiB at a time. An empty block before the end counts as a failure, which
        // also keeps the loop from spinning. An empty source skips the loop and gives an empty
        // copy.
        const QByteArray block = source.read(1 << 20);
        ok = !block.isEmpty() && target.write(block) == block.size();
    }
    // The data must reach the disk before success is reported, because moveNoReplace then deletes
    // the source.
    ok = ok && source.error() == QFileDevice::NoError && target.flush() && ::fsync(fd) == 0;
    if (!ok)
        *error = target.error() != QFileDevice::NoError ? target.errorString() : source.errorString();
    target.close();
    if (!ok) {
        QFile::remove(to);
        return false;
    }
    QFile::setPermissions(to, QFile::permissions(from));
    return true;
}

} // namespace

bool moveNoReplace(const QString& from, const QString& to, QString* error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a move across file systems or a rename variant that is not supported here goes on to
    // the copy. Any other error, such as an existing target, ends the move.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) {
        *error = reason();
        return false;
    }
    if (!copyToNewFile(from, to, error))
        return false;
    // If the source cannot be removed, the copy is taken back so the file does not end up in both
    // places. The reason is saved first, as the removal may change errno.
    if (::unlink(source.constData()) != 0) {
        *error = reason();
        QFile::remove(to);
        return false;
    }
    return true;
}

ActionResult applyAction(int action, const QString& file, const QString& backup,
                         Platform::Workspace& workspace)
{
    ActionResult result;
    // Each case sets leavesList before it acts, and this resets it, so a file whose action failed
    // stays in the list.
    const auto fail = [&](const QString& title, const QString& message) {
        result.ok = false;
        result.leavesList = false;
        result.alertTitle = title;
        result.alertMessage = message;
    };
    switch (action) {
    case ImportProfileData::ActionNone:
        break;
    case ImportProfileData::ActionTrash:
        NorvikLog(3, "AfterImport...move to trash: {}", file);
        result.leavesList = true;
        // Success is believed only once the file is really gone from its old path.
        if (!workspace.moveToTrash(file) || QFileInfo::exists(file)) {
            NorvikLog(9, "Error in move {} to trash", file);
            fail(QStringLiteral("Error in cleanup"), QStringLiteral("Unable to move %1 to trash").arg(file));
        }
        break;
    case ImportProfileData::ActionMove: {
        NorvikLog(3, "AfterImport...move to backup: {}", backup);
        result.leavesList = true;
        // mkpath also succeeds when the folder already exists, so repeated moves into one dated
        // folder work.
        if (!QDir().mkpath(backup)) {
            NorvikLog(9, "Error in createDirectoryAtPath of:{} : {}", backup,
                      QStringLiteral("cannot create"));
            fail(QStringLiteral("Error in cleanup"),
                 QStringLiteral("Unable to create the backup folder %1").arg(backup));
            break;
        }
        QString error;
        // The file keeps its name, so a file of that name already in the backup folder makes the
        // move fail with an alert.
        const QString target = QDir(backup).filePath(QFileInfo(file).fileName());
        if (!moveNoReplace(file, target, &error)) {
            NorvikLog(9, "Error in move of file:{} : {}", file, error);
            fail(QStringLiteral("Error in cleanup"),
                 QStringLiteral("Unable to move %1 to %2 : %3").arg(file, backup, error));
        }
        break;
    }
    case ImportProfileData::ActionKeep:
        NorvikLog(3, "AfterImport...readonly: {}", file);
        result.leavesList = true;
        // Read permission for the owner only; newFiles then leaves the file out unless read-only
        // files are asked for.
        System::setAttributes(FileName(QFile::encodeName(file).toStdString()), 0400);
        break;
    case ImportProfileData::ActionDelete:
        NorvikLog(3, "AfterImport...delete: {}", file);
        result.leavesList = true;
        if (::unlink(QFile::encodeName(file).constData()) != 0) {
            const QString why = reason();
            NorvikLog(9, "Error in delete of file:{} : {}", file, why);
            fail(QStringLiteral("Error in cleanup"),
                 QStringLiteral("Unable to delete %1 : %2").arg(file, why));
        }
        break;
    // An unknown code is only logged: the result stays ok and the file stays listed.
    default:
        NorvikLog(9, "AfterImport...invalid value: {}", action);
        break;
    }
    return result;
}

} // namespace VelLox::App::ImportFiles
