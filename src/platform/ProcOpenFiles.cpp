/*
 * Finds the files that the user's running processes hold open for writing by walking the process
 * file system, and tells from a lock file whether an office program has a document open. The
 * snapshot goes through the numbered folders, follows their descriptor links and reads the
 * matching fdinfo for the access mode; the process name is looked up once a writable file turns
 * up. Nothing is cached, so a call shows the state at that moment.
 */
#include "platform/ProcOpenFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VelLox::Platform {

namespace {

// The flags line of a descriptor's fdinfo, octal: "flags:\t0100002".
int openFlags(const QString& fdinfo)
{
    QFile file(fdinfo);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file reports size 0: read it whole rather than testing for its end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& entry : lines) {
        const QByteArray line = entry.trimmed();
        if (line.startsWith("flags:")) {
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            // Read in base 8, "0100002" has access mode bits of 2, which is O_RDWR, so the
            // snapshot keeps that file.
            return ok ? flags : -1;
        }
    }
    return -1;
}

// The name of the application behind a lock file: LibreOffice writes "user,host,login,date,profile".
constexpr const char* s_officeName = "soffice";

} // namespace

ProcOpenFiles::ProcOpenFiles(QString procRoot) : m_procRoot(std::move(procRoot)) {}

QString ProcOpenFiles::processName(const QString& pid) const
{
    QFile comm(m_procRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QFileInfo(QString::fromLocal8Bit(comm.readAll().trimmed())).fileName();
}

QMap<QString, QString> ProcOpenFiles::snapshot() const
{
    QMap<QString, QString> open;
    const uid_t me = ::getuid();
    const QDir proc(m_procRoot);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        pid.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString base = m_procRoot + QLatin1Char('/') + pid;
        struct stat info
        {
        };
        // A process that has ended since the listing fails the stat and is skipped like one with
        // another owner.
        if (::stat(QFile::encodeName(base).constData(), &info) != 0 || info.st_uid != me)
            continue;
        const QDir fds(base + QStringLiteral("/fd"));
        const QStringList descriptors = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QString name;
        for (const QString& fd : descriptors) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            // Pipes, sockets and anonymous files have no path; a deleted file's is no longer the user's.
            if (!target.startsWith(QLatin1Char('/')) || target.endsWith(QLatin1String(" (deleted)")))
                continue;
            const int flags = openFlags(base + QStringLiteral("/fdinfo/") + fd);
            // The test for -1 comes first: masked with O_ACCMODE, -1 gives 3, not O_RDONLY, and an
            // unreadable entry would pass as writable.
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
                continue;
            if (name.isEmpty())
                name = processName(pid);
            // The map holds one name for a path, so when two processes write the same file, the
            // one visited later replaces the earlier.
            open.insert(target, name);
        }
    }
    return open;
}

QString ProcOpenFiles::lockHolder(const QString& path) const
{
    const QFileInfo file(path);
    // For "/docs/a.odt" this gives "/docs/.~lock.a.odt#".
    const QString lock =
        file.absolutePath() + QStringLiteral("/.~lock.") + file.fileName() + QLatin1Char('#');
    return QFileInfo::exists(lock) ? QString::fromLatin1(s_officeName) : QString();
}

} // namespace VelLox::Platform
