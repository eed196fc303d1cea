#pragma once

#include "platform/Services.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace VelLox::Gui {

// Whether local files are held open for writing by running applications, so that a working copy is not
// checked in, uploaded over or released while an editor still has it. Nothing is cached: every question
// takes a fresh look, so callers ask once per user decision. Paths compare as exact strings.
class OpenFileMonitor
{
public:
    // `services.openFiles` must be set; the main thread serves events through its main-thread service.
    explicit OpenFileMonitor(const Platform::Services& services) : m_services(services) {}

    // Held open by any application (file managers included), or an office lock file beside it.
    static bool isOpen(const Platform::Services& services, const QString& path);
    // Each given path held open by an application other than a file manager → that application's name.
    static QMap<QString, QString> areOpen(const Platform::Services& services, const QStringList& paths);

    QMap<QString, QString> refreshLSOF() const;
    // Whether the process name is that of a file manager (the rule that leaves them out of areOpen).
    static bool isFileManager(const QString& name);

private:
    Platform::Services m_services;
};

} // namespace VelLox::Gui
