#pragma once

#include "platform/OpenFiles.h"

namespace VelLox::Platform {

// Reads /proc/<pid>/fd and fdinfo of the user's own processes (others' cannot be read), and looks for
// ".~lock.<name>#" beside a file.
class ProcOpenFiles : public OpenFiles
{
public:
    // `procRoot`: the process file system, replaced in tests.
    explicit ProcOpenFiles(QString procRoot = QStringLiteral("/proc"));

    QMap<QString, QString> snapshot() const override;
    QString lockHolder(const QString& path) const override;

    // The short name of a process: its comm, empty when it has ended.
    QString processName(const QString& pid) const;

private:
    QString m_procRoot;
};

} // namespace VelLox::Platform
