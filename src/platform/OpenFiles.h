#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

namespace VelLox::Platform {

// Files other processes hold open for writing. Any thread: every call takes a fresh look.
class OpenFiles
{
public:
    virtual ~OpenFiles() = default;

    // Absolute path (as the system reports it, links resolved) → the short name of the process holding it
    // open other than read-only; when several hold one path, the last one looked at.
    virtual QMap<QString, QString> snapshot() const = 0;
    // The application an office lock file beside the file names as editing it, or empty when there is no
    // lock file: office suites keep no descriptor open on the document they edit.
    virtual QString lockHolder(const QString& path) const = 0;
};

} // namespace VelLox::Platform
