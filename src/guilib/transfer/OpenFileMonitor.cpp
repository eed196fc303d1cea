#include "guilib/transfer/OpenFileMonitor.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/ServingEvents.h"
#include "platform/OpenFiles.h"
#include "platform/Services.h"

#include <exception>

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
    QMap<QString, QString> open;
    // The look reads every process's descriptors, over a second on a busy machine: the main thread serves
    // its events meanwhile, though no user input, as the look is part of a question to the user.
    try {
        runServingEvents(
            m_services, [&] { open = m_services.openFiles->snapshot(); }, false);
    } catch (const std::exception& error) {
        NorvikLog(3, "Open files not known: {}", error.what());
    }
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        NorvikLog(3, "File: {}, holder={}", it.key(), it.value());
    return open;
}

bool OpenFileMonitor::isOpen(const Platform::Services& services, const QString& path)
{
    if (!services.openFiles)
        return false;
    const OpenFileMonitor monitor(services);
    return monitor.refreshLSOF().contains(path) || !services.openFiles->lockHolder(path).isEmpty();
}

QMap<QString, QString> OpenFileMonitor::areOpen(const Platform::Services& services, const QStringList& paths)
{
    QMap<QString, QString> open;
    if (!services.openFiles || paths.isEmpty())
        return open;
    const OpenFileMonitor monitor(services);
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
