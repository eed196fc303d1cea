#pragma once

#include "platform/Services.h"

#include <QtCore/QString>

#include <memory>

namespace VelLox::Platform {

class BundledHelp;
class DesktopNotifications;
class QtAutomation;
class QtDrag;
class IniUserDefaults;
class InotifyFileEvents;
class QtAlerts;
class QtFileDialogs;
class QtMainThread;
class QtNotificationCenter;
class QtPasteboard;
class ProcOpenFiles;
class QtPreview;
class QtProcesses;
class SecretServiceKeychain;
class ThreadedNotificationCenter;
class XdgWorkspace;

// The application's platform services. Made once on the main thread after the QApplication, and kept
// until every user of the services has gone.
class QtServices
{
public:
    // The help book of the executable in that folder: "help" beside it, where the build puts the book, or
    // "../share/vellox/help", where it is installed; the first when neither holds a book.
    static QString helpBookFolderFor(const QString& executableFolder);
    // The book of this executable.
    static QString defaultHelpBookFolder();

    explicit QtServices(const QString& helpBookFolder = defaultHelpBookFolder());
    ~QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    Services services() const;

private:
    std::unique_ptr<QtMainThread> m_mainThread;
    std::unique_ptr<ModalGate> m_modalGate;
    std::unique_ptr<QtNotificationCenter> m_notificationCenter;
    std::unique_ptr<ThreadedNotificationCenter> m_threadedNotificationCenter;
    std::unique_ptr<QtAlerts> m_alerts;
    std::unique_ptr<QtFileDialogs> m_fileDialogs;
    std::unique_ptr<IniUserDefaults> m_userDefaults;
    std::unique_ptr<QtProcesses> m_processes;
    std::unique_ptr<XdgWorkspace> m_workspace;
    std::unique_ptr<SecretServiceKeychain> m_keychain;
    std::unique_ptr<BundledHelp> m_help;
    std::unique_ptr<QtAutomation> m_automation;
    std::unique_ptr<InotifyFileEvents> m_fileEvents;
    std::unique_ptr<QtPreview> m_preview;
    std::unique_ptr<ProcOpenFiles> m_openFiles;
    std::unique_ptr<QtPasteboard> m_pasteboard;
    std::unique_ptr<QtDrag> m_drag;
    std::unique_ptr<DesktopNotifications> m_notifications;
};

} // namespace VelLox::Platform
