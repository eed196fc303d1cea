/*
 * Builds the set of services a test runs on and hands them out as plain pointers. Nearly all stay
 * owned here, so whatever took them must be done with them before this object goes. The preview
 * given to usePreview() and the threaded notification centre come from outside and are not deleted
 * here; services() reads both at each call, so they must be set before the call that should
 * include them.
 */
#include "qtsupport/TestServices.h"

#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/DirectDrag.h"
#include "qtsupport/DrivenFileEvents.h"
#include "qtsupport/FakeOpenFiles.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingNotifications.h"
#include "qtsupport/RecordingPreview.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/ScriptedFileDialogs.h"

#include <QtCore/QTemporaryDir>

namespace VelLox::Test {

// Members are made in the order the header declares them, whatever the order here. The main thread
// must stay declared before the services that take a reference to it, and the folder before the
// user defaults, whose path comes from it. Destruction runs in reverse, so the user defaults go
// before the folder is removed.
TestServices::TestServices()
    : m_mainThread(std::make_unique<Platform::QtMainThread>()),
      m_modalGate(std::make_unique<Platform::ModalGate>()),
      m_notificationCenter(std::make_unique<Platform::QtNotificationCenter>(*m_mainThread)),
      m_alerts(std::make_unique<ScriptedAlerts>(*m_mainThread)),
      m_fileDialogs(std::make_unique<ScriptedFileDialogs>(*m_mainThread)),
      m_folder(std::make_unique<QTemporaryDir>()),
      m_userDefaults(std::make_unique<Platform::IniUserDefaults>(
          *m_mainThread, m_folder->filePath(QStringLiteral("VelLoxClient.conf")))),
      m_workspace(std::make_unique<RecordingWorkspace>()),
      m_processes(std::make_unique<RecordingProcesses>()), m_keychain(std::make_unique<MemoryKeychain>()),
      m_help(std::make_unique<RecordingHelp>()),
      m_automation(std::make_unique<RecordingAutomation>(*m_mainThread)),
      m_fileEvents(std::make_unique<DrivenFileEvents>()), m_preview(std::make_unique<RecordingPreview>()),
      m_openFiles(std::make_unique<FakeOpenFiles>()), m_pasteboard(std::make_unique<MemoryPasteboard>()),
      m_drag(std::make_unique<DirectDrag>()), m_notifications(std::make_unique<RecordingNotifications>())
{
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those.
TestServices::~TestServices() = default;

Platform::Services TestServices::services() const
{
    Platform::Preview* preview = m_previewInUse ? m_previewInUse : m_preview.get();
    // Filled by position: the order must follow the members of Platform::Services.
    return {m_mainThread.get(),         m_modalGate.get(), m_notificationCenter.get(),
            threadedNotificationCenter, m_alerts.get(),    m_fileDialogs.get(),
            m_userDefaults.get(),       m_workspace.get(), m_processes.get(),
            m_keychain.get(),           m_help.get(),      m_automation.get(),
            m_fileEvents.get(),         preview,           m_openFiles.get(),
            m_pasteboard.get(),         m_drag.get(),      m_notifications.get()};
}

} // namespace VelLox::Test
