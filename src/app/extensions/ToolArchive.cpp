/*
 * Turns a zip file into a folder on disk whose name is the SHA-256 of the zip's bytes, so a second
 * request for the same bytes finds the folder and returns before the archive is opened. Both
 * public entry points end in unpackInto, which hashes, extracts into a staging folder through
 * extract, then renames. Cancellation is an atomic flag polled between chunks and entries, and a
 * failure or a cancel comes back as an empty optional. The event-serving variant reads the flag
 * again after the work has ended.
 */
#include "app/extensions/ToolArchive.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/scripts/ServerProgramRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>

namespace VelLox::Gui {

namespace {

// Discards instead of closing, because the archive is only read and zip_discard never writes
// anything back. It also closes the descriptor that the archive took over.
struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

constexpr zip_uint8_t UnixSystem = 3;
constexpr qint64 ChunkSize = 64 * 1024;

// A null flag means the caller offers no way to cancel.
bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

bool isLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // The upper 16 bits of the attributes hold a Unix st_mode only when the entry was made on a
    // Unix system, so other systems' entries are never taken for links.
    return system == UnixSystem && S_ISLNK((attributes >> 16) & 0xFFFF);
}

// Permission bits for an extracted file. A stored mode of 0100755 becomes 0755 and then 0700, so
// the owner can still run it; an entry without Unix attributes gets 0644 and no execute bit.
mode_t unixMode(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != UnixSystem)
        return 0644;
    // No set-user-id, set-group-id or sticky bit, and nothing for other users.
    return ((attributes >> 16) & 0777) & ~mode_t(0077);
}

bool safeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // Compares whole path steps: "bin/../x" is refused, while "notes..txt" passes.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Writes the entries below `into` in archive order and stops at the first failure. What was
// already written stays there, so the caller has to remove the folder.
bool extract(zip_t* archive, const QString& into, const std::atomic<bool>* cancel,
             const ToolArchive::Progress& progress)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const int total = static_cast<int>(std::min<zip_int64_t>(count, INT_MAX));
    for (zip_int64_t i = 0; i < count; ++i) {
        if (isCancelled(cancel))
            return false;
        const auto index = static_cast<zip_uint64_t>(i);
        // A name that cannot be read arrives as null, becomes an empty string and is refused by
        // safeName.
        const QString name = QString::fromUtf8(zip_get_name(archive, index, 0));
        if (!safeName(name) || isLink(archive, index)) {
            NorvikLog(9, "Refused the archive entry {}", name);
            return false;
        }
        const QString target = into + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            // An archive may list "bin/tool" without an entry for "bin/", so the parent folder is
            // made here. If that fails, opening the file below fails too.
            QDir().mkpath(QFileInfo(target).path());
            std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(zip_fopen_index(archive, index, 0),
                                                                    zip_fclose);
            QFile out(target);
            if (!entry || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            char buffer[ChunkSize];
            zip_int64_t read = 0;
            // zip_fread returns 0 at the end of the entry and a negative number on an error, which
            // is why the sign is checked after the loop.
            while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
                if (out.write(buffer, read) != read || isCancelled(cancel))
                    return false;
            }
            if (read < 0)
                return false;
            out.close();
            ::chmod(QFile::encodeName(target).constData(), unixMode(archive, index));
        }
        // Folder entries count as well: three entries report 1, 2 and 3 of 3.
        if (progress)
            progress(static_cast<int>(std::min<zip_int64_t>(i + 1, INT_MAX)), total);
    }
    return true;
}

} // namespace

QString ToolArchive::toolsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/extension-tools");
}

std::optional<QString> ToolArchive::unpack(const QString& zip, const std::atomic<bool>* cancel,
                                           const Progress& progress)
{
    return unpackInto(zip, toolsFolder(), cancel, progress);
}

std::optional<QString> ToolArchive::unpackServingEvents(const Platform::Services& services, const QString& zip,
                                                        QWidget* window, bool& cancelled)
{
    const QString tools = toolsFolder();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<QString> folder;
    // The lambda writes `folder` and reads `tools` and `zip` by reference, so these locals must
    // outlive the work; `folder` is read only after runBusy returns.
    ServerProgramRunner(services).runBusy(
        [&](const ServerProgramRunner::BusyProgress& progress) {
            // An exception must not leave the work function; it is logged and `folder` stays
            // empty, which the caller sees as a failure that was not cancelled.
            try {
                folder = unpackInto(zip, tools, cancel.get(), progress);
            } catch (const std::exception& e) {
                NorvikLog(9, "Could not unpack {}: {}", zip, e.what());
            }
        },
        cancel, window, QObject::tr("Unpacking %1...").arg(QFileInfo(zip).fileName()));
    // Cancel pressed as the last entry was written still means the user's "no": the tool does not run.
    cancelled = cancel->load();
    return cancelled ? std::nullopt : folder;
}

std::optional<QString> ToolArchive::unpackInto(const QString& zip, const QString& tools,
                                               const std::atomic<bool>* cancel, const Progress& progress)
{
    QFile file(zip);
    if (!file.open(QIODevice::ReadOnly)) {
        NorvikLog(9, "Could not read {}", zip);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk;
    while (!(chunk = file.read(ChunkSize)).isEmpty()) {
        if (isCancelled(cancel))
            return std::nullopt;
        hash.addData(chunk);
    }
    const QString folder = tools + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex());
    // Relies on the rename below being the only step that creates a folder with this name, so its
    // existence means a finished extraction.
    if (QFileInfo(folder).isDir())
        return folder;
    if (!QDir().mkpath(tools) || ::chmod(QFile::encodeName(tools).constData(), 0700) != 0)
        return std::nullopt;

    // The bytes unpacked are the bytes hashed: the open file, even when the archive is replaced meanwhile.
    int error = 0;
    // The archive takes ownership of the descriptor it is given, so it gets a duplicate and `file`
    // keeps its own. Duplicates share one file offset, which hashing left at the end, hence the
    // seek back to 0.
    const int descriptor = ::dup(file.handle());
    if (descriptor < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(descriptor, 0, &error));
    // When zip_fdopen fails, the descriptor still belongs to the caller.
    if (!archive) {
        ::close(descriptor);
        NorvikLog(9, "{} is no zip archive", zip);
        return std::nullopt;
    }
    // Staging lies under `tools` so that the rename stays within one folder. Its "unpack-" prefix
    // cannot match a hexadecimal checksum, and each early return below deletes it through the
    // destructor.
    QTemporaryDir staging(tools + QStringLiteral("/unpack-XXXXXX"));
    if (!staging.isValid() || !extract(archive.get(), staging.path(), cancel, progress))
        return std::nullopt;
    if (isCancelled(cancel))
        return std::nullopt;
    // The rename fails when another run has put the same checksum in place first; that folder has
    // the same contents, so it is returned and the staging copy is deleted.
    if (!QDir().rename(staging.path(), folder))
        return QFileInfo(folder).isDir() ? std::optional<QString>(folder) : std::nullopt;
    staging.setAutoRemove(false);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

} // namespace VelLox::Gui
