/*
 * Finds the applications for a MIME type or URL scheme from desktop entries and mimeapps.list
 * files, and starts them detached. openFile() and openUrl() go through open(), which takes the
 * first entry entriesFor() ranks; openFileWith() skips the ranking and goes straight to start().
 * Nothing found is cached: each query reads the folders and lists again, so a newly installed
 * application or changed default counts at once, at the cost of disk access per call.
 */
#include "platform/XdgWorkspace.h"

#include "platform/DesktopEntry.h"
#include "platform/KeyFile.h"
#include "platform/PlatformLog.h"
#include "platform/Processes.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace VelLox::Platform {

namespace {

// The call blocks the calling thread, so this bounds how long the window can stand still before
// the folder is opened instead.
const int fileManagerReplyLimitMs = 2000;

QString environmentOr(const char* name, const QString& fallback)
{
    // A variable set to nothing counts as unset.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// $XDG_DATA_HOME/applications first, then those of $XDG_DATA_DIRS.
QStringList applicationFolders()
{
    QStringList folders{environmentOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    // An empty part, as in "/a::/b", would otherwise become "/applications" at the root.
    folders += environmentOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (QString& folder : folders)
        folder += QStringLiteral("/applications");
    return folders;
}

// Most important first: the user's configuration, then the system's, then the data folders.
QStringList mimeAppsLists()
{
    // With no variable set the order is ~/.config, /etc/xdg, ~/.local/share/applications,
    // /usr/local/share/applications, /usr/share/applications.
    QStringList configFolders{
        environmentOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    configFolders += environmentOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))
                         .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList lists;
    for (const QString& folder : configFolders + applicationFolders())
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    return lists;
}

// The entry with that desktop file id ("vendor-app.desktop" may live at vendor/app.desktop).
std::optional<DesktopEntry> findEntry(const QString& id)
{
    for (const QString& folder : applicationFolders()) {
        // Turns dashes into slashes from the left, one per round: "a-b-c.desktop" is tried as
        // a-b-c.desktop, a/b-c.desktop and a/b/c.desktop before the next folder has its turn.
        QString relative = id;
        for (;;) {
            const QString path = folder + QLatin1Char('/') + relative;
            // The first file that exists decides, whatever load() makes of it; later folders are
            // not asked.
            if (QFileInfo::exists(path))
                return DesktopEntry::load(path, id);
            const qsizetype dash = relative.indexOf(QLatin1Char('-'));
            if (dash < 0)
                break;
            relative[dash] = QLatin1Char('/');
        }
    }
    return std::nullopt;
}

// Every installed entry once (the first folder holding an id wins), in folder order.
QList<DesktopEntry> installedEntries()
{
    QList<DesktopEntry> entries;
    QStringList seen;
    for (const QString& folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The reverse of findEntry(): vendor/app.desktop below the folder gets the id
            // "vendor-app.desktop".
            QString id = path.mid(folder.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // Noted before loading, so an entry that does not load still hides those with the same
            // id in later folders.
            seen.append(id);
            if (auto entry = DesktopEntry::load(path, id))
                entries.append(*entry);
        }
    }
    return entries;
}

QStringList typeAndAncestors(const QString& mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // The name as given comes first, so handlers of the exact type rank before those of its
    // ancestors. A name the MIME database does not know stands alone.
    QStringList names{mimeType};
    if (type.isValid())
        names += type.allAncestors();
    return names;
}

// The desktop's terminal, which a terminal program (a text editor such as vim) needs to show anything.
QString terminalEmulator()
{
    return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
}

QString mimeTypeOfFile(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

} // namespace

const QStringList XdgWorkspace::defaultPackageExtensions{QStringLiteral("app"),   QStringLiteral("bundle"),
                                                         QStringLiteral("key"),   QStringLiteral("numbers"),
                                                         QStringLiteral("pages"), QStringLiteral("rtfd")};

XdgWorkspace::XdgWorkspace(Processes& processes, QStringList packageExtensions)
    : m_processes(processes), m_packageExtensions(std::move(packageExtensions))
{
}

QList<DesktopEntry> XdgWorkspace::entriesFor(const QString& mimeType) const
{
    // Filled in order of preference, as callers take the first as the default: for each type from
    // exact to general its defaults, then its added associations, and after all types the entries
    // that merely declare one. A default set for text/plain thus ranks before an unlisted
    // application that declares text/html itself.
    QList<DesktopEntry> result;
    QStringList removed;
    // Without a terminal a terminal program opens nothing a person could see: it is no choice.
    const bool terminal = !terminalEmulator().isEmpty();
    // Holds `result` and `removed` by reference, so each call sees what has gathered so far. An id
    // added twice keeps its earlier, better place.
    const auto add = [&result, &removed, terminal](const std::optional<DesktopEntry>& entry) {
        if (!entry || removed.contains(entry->application().id) || (entry->terminal() && !terminal))
            return;
        for (const DesktopEntry& known : result) {
            if (known.application().id == entry->application().id)
                return;
        }
        result.append(*entry);
    };
    const QStringList types = typeAndAncestors(mimeType);
    QList<QMap<QString, KeyFile::Group>> lists;
    for (const QString& path : mimeAppsLists()) {
        if (auto list = KeyFile::read(path))
            lists.append(*list);
    }
    for (const QString& type : types) {
        // Gathered from all lists before anything of this type is added, since add() does not take
        // back an entry already in the result. Ids removed for one type stay barred for the
        // ancestors that follow.
        for (const auto& list : lists)
            removed += KeyFile::list(list.value(QStringLiteral("Removed Associations")).value(type));
        for (const auto& list : lists) {
            for (const QString& id :
                 KeyFile::list(list.value(QStringLiteral("Default Applications")).value(type)))
                add(findEntry(id));
        }
        for (const auto& list : lists) {
            for (const QString& id :
                 KeyFile::list(list.value(QStringLiteral("Added Associations")).value(type)))
                add(findEntry(id));
        }
    }
    // Scanned once, outside the loop over types, because it reads every entry from disk.
    const QList<DesktopEntry> installed = installedEntries();
    for (const QString& type : types) {
        for (const DesktopEntry& entry : installed) {
            if (entry.mimeTypes().contains(type))
                add(entry);
        }
    }
    return result;
}

bool XdgWorkspace::openFile(const QString& path)
{
    // An absolute path, so the application finds the file whatever its working directory is.
    return open(mimeTypeOfFile(path), QFileInfo(path).absoluteFilePath());
}

bool XdgWorkspace::openUrl(const QUrl& url)
{
    if (url.isLocalFile()) // keeps its fragment: a help page opens at its anchor
        return open(mimeTypeOfFile(url.toLocalFile()), url.toString(QUrl::FullyEncoded));
    // An https address, for example, is looked up as "x-scheme-handler/https", the type under
    // which applications declare a scheme.
    return open(QStringLiteral("x-scheme-handler/") + url.scheme(), url.toString(QUrl::FullyEncoded));
}

bool XdgWorkspace::openFileWith(const QString& path, const DesktopApplication& application)
{
    // DesktopApplication carries only descriptive fields, so the entry is loaded again to get its
    // command line and terminal flag.
    const auto entry = DesktopEntry::load(application.desktopFile, application.id);
    return entry && start(*entry, QFileInfo(path).absoluteFilePath());
}

std::optional<DesktopApplication> XdgWorkspace::defaultApplication(const QString& path) const
{
    const QList<DesktopEntry> entries = entriesFor(mimeTypeOfFile(path));
    if (entries.isEmpty())
        return std::nullopt;
    return entries.first().application();
}

QList<DesktopApplication> XdgWorkspace::applicationsForFile(const QString& path) const
{
    QList<DesktopApplication> applications;
    for (const DesktopEntry& entry : entriesFor(mimeTypeOfFile(path)))
        applications.append(entry.application());
    return applications;
}

bool XdgWorkspace::hasApplication(const QString& desktopId) const
{
    return findEntry(desktopId).has_value();
}

bool XdgWorkspace::revealInFileManager(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id, which is left empty here.
        call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
        // A missing service or an expired limit comes back as an error message, not a reply, and
        // leads on to opening the parent folder.
        if (bus.call(call, QDBus::Block, fileManagerReplyLimitMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool XdgWorkspace::isPackage(const QString& path) const
{
    const QFileInfo info(path);
    // suffix() is the part after the last dot: a folder "Plan.v2.PAGES" is tested as "PAGES" and
    // matches "pages". A plain file with that name is no package.
    return info.isDir() && m_packageExtensions.contains(info.suffix(), Qt::CaseInsensitive);
}

bool XdgWorkspace::moveToTrash(const QString& path)
{
    return QFile::moveToTrash(path);
}

bool XdgWorkspace::open(const QString& mimeType, const QString& target)
{
    const QList<DesktopEntry> entries = entriesFor(mimeType);
    if (entries.isEmpty()) {
        qCWarning(platformLog) << "No application opens" << mimeType;
        return false;
    }
    // Only the first entry is tried; if it does not start, the next is not.
    return start(entries.first(), target);
}

bool XdgWorkspace::start(const DesktopEntry& entry, const QString& target)
{
    QStringList command = entry.commandLine({target});
    if (command.isEmpty()) {
        qCWarning(platformLog) << "Unusable Exec line in" << entry.application().desktopFile;
        return false;
    }
    if (entry.terminal()) {
        // entriesFor() already leaves out terminal programs when there is no terminal, but
        // openFileWith() arrives here without that test.
        const QString terminal = terminalEmulator();
        if (terminal.isEmpty()) {
            qCWarning(platformLog) << "No terminal for" << entry.application().desktopFile;
            return false;
        }
        // The terminal runs what follows -e: vim with /tmp/a.txt becomes x-terminal-emulator -e
        // vim /tmp/a.txt.
        command = QStringList{terminal, QStringLiteral("-e")} + command;
    }
    ProcessRequest request;
    // Takes the program off the list before the rest is copied as arguments; the other way round,
    // the program would get its own name as first argument.
    request.program = command.takeFirst();
    request.arguments = command;
    return m_processes.startDetached(request);
}

} // namespace VelLox::Platform
