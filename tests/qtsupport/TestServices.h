#pragma once

#include "platform/Services.h"

#include <memory>

class QTemporaryDir;

namespace VelLox::Platform {
class IniUserDefaults;
class QtMainThread;
class QtNotificationCenter;
class ModalGate;
} // namespace VelLox::Platform

namespace VelLox::Test {

class DirectDrag;
class DrivenFileEvents;
class FakeOpenFiles;
class MemoryKeychain;
class MemoryPasteboard;
class RecordingAutomation;
class RecordingHelp;
class RecordingNotifications;
class RecordingPreview;
class RecordingProcesses;
class RecordingWorkspace;
class ScriptedAlerts;
class ScriptedFileDialogs;

// Every platform service for a test: the real main thread, modal gate and notification centre, user
// defaults in a file of their own (fresh for each TestServices), and test implementations of the rest that
// a test steers and inspects. Make one per test (its fixture), on the
// main thread, after the QApplication (the Qt test main makes that).
class TestServices
{
public:
    TestServices();
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    // What classes under test take in their constructors.
    Platform::Services services() const;

    Platform::QtMainThread& mainThread() { return *m_mainThread; }
    Platform::ModalGate& modalGate() { return *m_modalGate; }
    Platform::QtNotificationCenter& notificationCenter() { return *m_notificationCenter; }
    ScriptedAlerts& alerts() { return *m_alerts; }
    ScriptedFileDialogs& fileDialogs() { return *m_fileDialogs; }
    Platform::IniUserDefaults& userDefaults() { return *m_userDefaults; }
    RecordingWorkspace& workspace() { return *m_workspace; }
    RecordingProcesses& processes() { return *m_processes; }
    MemoryKeychain& keychain() { return *m_keychain; }
    RecordingHelp& help() { return *m_help; }
    RecordingAutomation& automation() { return *m_automation; }
    DrivenFileEvents& fileEvents() { return *m_fileEvents; }
    RecordingPreview& preview() { return *m_preview; }
    FakeOpenFiles& openFiles() { return *m_openFiles; }
    MemoryPasteboard& pasteboard() { return *m_pasteboard; }
    DirectDrag& drag() { return *m_drag; }
    RecordingNotifications& notifications() { return *m_notifications; }

    // A preview of the test's own (the real one, to look at) in place of the recording one; call before
    // anything takes the services.
    void usePreview(Platform::Preview* preview) { m_previewInUse = preview; }

    // Set by whoever makes the threaded notification centre on these services.
    Platform::ThreadedNotificationCenter* threadedNotificationCenter = nullptr;

private:
    std::unique_ptr<Platform::QtMainThread> m_mainThread;
    std::unique_ptr<Platform::ModalGate> m_modalGate;
    std::unique_ptr<Platform::QtNotificationCenter> m_notificationCenter;
    std::unique_ptr<ScriptedAlerts> m_alerts;
    std::unique_ptr<ScriptedFileDialogs> m_fileDialogs;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Platform::IniUserDefaults> m_userDefaults;
    std::unique_ptr<RecordingWorkspace> m_workspace;
    std::unique_ptr<RecordingProcesses> m_processes;
    std::unique_ptr<MemoryKeychain> m_keychain;
    std::unique_ptr<RecordingHelp> m_help;
    std::unique_ptr<RecordingAutomation> m_automation;
    std::unique_ptr<DrivenFileEvents> m_fileEvents;
    std::unique_ptr<RecordingPreview> m_preview;
    Platform::Preview* m_previewInUse = nullptr;
    std::unique_ptr<FakeOpenFiles> m_openFiles;
    std::unique_ptr<MemoryPasteboard> m_pasteboard;
    std::unique_ptr<DirectDrag> m_drag;
    std::unique_ptr<RecordingNotifications> m_notifications;
};

} // namespace VelLox::Test
