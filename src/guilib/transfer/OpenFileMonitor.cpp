#include "guilib/transfer/OpenFileMonitor.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/OpenFiles.h"
#include "platform/Services.h"

namespace VelLox::Gui {

namespace {

// The process names of the file managers of the usual desktops.
const QStringList& fileManagers()
{
    static const QStringList names = {
        QStringLiteral("nautilus"),   QStringLiteral("nemo"),      QStringLiteral("caja"),
        QStringLiteral("dolphin"),    QStringLiteral("thunar"),    QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"), QStringLiteral("konqueror"), QStringLiteral("spacefm"),
    };
    return names;
}

} // namespace

bool OpenFileMonitor::isFileManager(const QString& name)
{
    return fileManagers().contains(name);
}

QMap<QString, QString> OpenFileMonitor::refreshLSOF() const
{
    QMap<QString, QString> open = m_openFiles.snapshot();
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        NorvikLog(3, "File: {}, holder={}", it.key(), it.value());
    return open;
}

bool OpenFileMonitor::isOpen(const Platform::Services& services, const QString& path)
{
    if (!services.openFiles)
        return false;
    const OpenFileMonitor monitor(*services.openFiles);
    return monitor.refreshLSOF().contains(path) || !services.openFiles->lockHolder(path).isEmpty();
}

QMap<QString, QString> OpenFileMonitor::areOpen(const Platform::Services& services, const QStringList& paths)
{
    QMap<QString, QString> open;
    if (!services.openFiles || paths.isEmpty())
        return open;
    const OpenFileMonitor monitor(*services.openFiles);
    const QMap<QString, QString> snapshot = monitor.refreshLSOF();
    for (const QString& path : paths) {
        QString holder = snapshot.value(path);
        if (holder.isEmpty())
            holder = services.openFiles->lockHolder(path);
        if (!holder.isEmpty() && !isFileManager(holder))
            open.insert(path, holder);
    }
    return open;
}

} // namespace VelLox::Gui
