#pragma once

namespace VelLox::Platform {

class Alerts;
class Automation;
class Drag;
class FileDialogs;
class FileEvents;
class Help;
class Keychain;
class MainThread;
class ModalGate;
class NotificationCenter;
class Notifications;
class OpenFiles;
class Pasteboard;
class Preview;
class Processes;
class ThreadedNotificationCenter;
class UserDefaults;
class Workspace;

// The platform services an interface class needs, handed to its constructor. Not owning: the application
// (QtServices) or the test (TestServices) keeps them alive longer than every user. A class keeps the
// pointers it uses; a null one is a service this process does not offer.
struct Services
{
    MainThread* mainThread = nullptr;
    ModalGate* modalGate = nullptr;
    NotificationCenter* notificationCenter = nullptr;
    ThreadedNotificationCenter* threadedNotificationCenter = nullptr;
    Alerts* alerts = nullptr;
    FileDialogs* fileDialogs = nullptr;
    UserDefaults* userDefaults = nullptr;
    Workspace* workspace = nullptr;
    Processes* processes = nullptr;
    Keychain* keychain = nullptr;
    Help* help = nullptr;
    Automation* automation = nullptr;
    FileEvents* fileEvents = nullptr;
    Preview* preview = nullptr;
    OpenFiles* openFiles = nullptr;
    Pasteboard* pasteboard = nullptr;
    Drag* drag = nullptr;
    Notifications* notifications = nullptr;
};

} // namespace VelLox::Platform
