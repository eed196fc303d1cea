/*
 * Creates the concrete platform services once, owns them, and hands them out as a struct of plain
 * pointers. Several services hold references to ones made earlier, so the order of the members in
 * the class fixes both a valid construction and, reversed, a valid destruction. The pointers
 * handed out are good only while this object lives.
 */
#include "platform/QtServices.h"

#include "platform/BundledHelp.h"
#include "platform/DesktopNotifications.h"
#include "platform/IniUserDefaults.h"
#include "platform/InotifyFileEvents.h"
#include "platform/ModalGate.h"
#include "platform/ProcOpenFiles.h"
#include "platform/QtAlerts.h"
#include "platform/QtAutomation.h"
#include "platform/QtDrag.h"
#include "platform/QtFileDialogs.h"
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "platform/QtPasteboard.h"
#include "platform/QtPreview.h"
#include "platform/QtProcesses.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/ThreadedNotificationCenter.h"
#include "platform/XdgWorkspace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>

namespace VelLox::Platform {

// An index.html decides whether a folder holds a book. For "/opt/app/bin" the candidates are
// "/opt/app/bin/help" and then "/opt/app/share/vellox/help". The fallback result may name a folder
// that does not exist.
QString QtServices::helpBookFolderFor(const QString& executableFolder)
{
    const QString beside = executableFolder + QStringLiteral("/help");
    const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/vellox/help"));
    for (const QString& folder : {beside, installed})
        if (QFileInfo(folder + QStringLiteral("/index.html")).isFile())
            return folder;
    return beside;
}

// The application object must exist before this is called, as Qt takes the folder from it.
QString QtServices::defaultHelpBookFolder()
{
    return helpBookFolderFor(QCoreApplication::applicationDirPath());
}

// Members are initialised in the order the class declares them, whatever the order here. The
// workspace needs the processes, and the help needs the workspace, so moving a declaration can
// pass on a reference from an empty pointer.
QtServices::QtServices(const QString& helpBookFolder)
    : m_mainThread(std::make_unique<QtMainThread>()), m_modalGate(std::make_unique<ModalGate>()),
      m_notificationCenter(std::make_unique<QtNotificationCenter>(*m_mainThread)),
      m_threadedNotificationCenter(std::make_unique<ThreadedNotificationCenter>(*m_mainThread, *m_modalGate)),
      m_alerts(std::make_unique<QtAlerts>(*m_modalGate)),
      m_fileDialogs(std::make_unique<QtFileDialogs>(*m_modalGate)),
      m_userDefaults(std::make_unique<IniUserDefaults>(*m_mainThread)),
      m_processes(std::make_unique<QtProcesses>()), m_workspace(std::make_unique<XdgWorkspace>(*m_processes)),
      m_keychain(std::make_unique<SecretServiceKeychain>(*m_mainThread)),
      m_help(std::make_unique<BundledHelp>(*m_workspace, helpBookFolder)),
      m_automation(std::make_unique<QtAutomation>(*m_mainThread, *m_processes)),
      m_fileEvents(std::make_unique<InotifyFileEvents>(*m_mainThread)),
      m_preview(std::make_unique<QtPreview>()), m_openFiles(std::make_unique<ProcOpenFiles>()),
      m_pasteboard(std::make_unique<QtPasteboard>()), m_drag(std::make_unique<QtDrag>()),
      m_notifications(std::make_unique<DesktopNotifications>(QIcon(QStringLiteral(":/vellox/logo"))))
{
}

// Defined here because the unique_ptr members need the complete service types to delete them, and
// the header only declares those.
QtServices::~QtServices() = default;

Services QtServices::services() const
{
    // Filled by position, so this must follow the field order of Services, which differs from the
    // member order here: there the workspace comes before the processes.
    return {m_mainThread.get(),
            m_modalGate.get(),
            m_notificationCenter.get(),
            m_threadedNotificationCenter.get(),
            m_alerts.get(),
            m_fileDialogs.get(),
            m_userDefaults.get(),
            m_workspace.get(),
            m_processes.get(),
            m_keychain.get(),
            m_help.get(),
            m_automation.get(),
            m_fileEvents.get(),
            m_preview.get(),
            m_openFiles.get(),
            m_pasteboard.get(),
            m_drag.get(),
            m_notifications.get()};
}

} // namespace VelLox::Platform
