#pragma once

#include <memory>

class QDialog;
class QString;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// What the heartbeat and the inactivity lock change in the main window, and no more. The main window
// implements it. Main thread.
class SessionWindow
{
public:
    virtual ~SessionWindow() = default;

    // The connection the window works with; null when none.
    virtual std::shared_ptr<Gui::GuiDavClient> selectedServer() const = 0;
    // The "reconnecting" banner over the tabs; showing it hides the tab bar and tab view, hiding it shows
    // them again.
    virtual bool isReconnectingVisible() const = 0;
    virtual void setReconnectingVisible(bool visible) = 0;
    // The logo over the tabs (hides tab bar, tabs and banner; enables the toolbar), or the tabs again.
    virtual void showLogo(bool show) = 0;
    // The inactivity lock is up: the window shows nothing of the session (its title names no folder, its
    // status bar is hidden) until it comes down.
    virtual void setLocked(bool) {}
    // The master switch of every validated command; the window validates its toolbar afterwards.
    virtual void setToolbarEnabled(bool enabled) = 0;
    // The connection colour of the status bar.
    virtual void updateServerStatusIndicator(bool connected) = 0;
    // The window's ordered disconnect of the server (logo, tabs, managers, selected server cleared).
    virtual void disconnectServer(const std::shared_ptr<Gui::GuiDavClient>& server) = 0;
    // The heartbeat reached the server again after being offline: what the window read for the session
    // before (the master-document chooser) is read again.
    virtual void connectionRenewed() = 0;
    // The server refused the signed-in user's password: the login sheet asks for it again over the window,
    // saying why; the tabs come back as they were once it is given.
    virtual void askForNewPassword(const std::shared_ptr<Gui::GuiDavClient>& server, const QString& reason) = 0;
    // The user trusted the certificate the server now presents: the server's saved entry keeps it, so the
    // next login does not ask again.
    virtual void rememberTrustedCertificate(const std::shared_ptr<Gui::GuiDavClient>& server,
                                            const QString& fingerprint) = 0;
    // Shows an application-modal sheet on the window without waiting; the dialog reports its end through
    // its `finished` signal.
    virtual void beginSheet(QDialog& sheet) = 0;
};

} // namespace VelLox::App
