#pragma once

#include "platform/Services.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

namespace VelLox::DavClient {
class ISecretStore;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::Platform {
class WebView;
}

namespace VelLox::App {

class ConnectOperation;
class ServerList;

// How the sheet reaches single sign-on: the web view of the sign-in page (none: single sign-on is not
// offered by this process), and the port of the lookup service, which only tests give (the service listens
// on the scheme's default port).
struct SignOnSettings
{
    std::function<std::unique_ptr<Platform::WebView>()> makeWebView;
    std::optional<int> lookupPort;
};

// The login sheet: adds, edits, removes and logs in to a saved server. Validates the fields as the user
// types, saves the entry on Connect and runs the connect sequence, closing on success, connecting again
// once the user trusts a certificate and turning to one-time-code entry when the server asks for a code.
// One instance for the life of the main window, shown again for every login. Main thread.
class ConnectDialogController : public QDialog
{
    Q_OBJECT

public:
    // The stored kinds of authentication, the tags of the kind menu.
    enum AuthKind : int { None = 0, Kerberos = 1, Internal = 2, ADFS = 3, TOTP = 4 };
    using Completion = std::function<void(ConnectDialogController& controller, int returnCode)>;

    // `mainWindow`: the window the sheet is attached to (null: the application's first window).
    // `secretStore`: where remembered passwords go; null or unavailable leaves the remember box disabled.
    ConnectDialogController(const Platform::Services& services, ServerList& serverList,
                            std::shared_ptr<DavClient::ISecretStore> secretStore, QWidget* mainWindow,
                            SignOnSettings signOn = {});
    ~ConnectDialogController() override;

    // Opens the sheet for the saved server, or for a new entry when null; connects at once when the
    // preferences say so and the entry is complete. `completion` gets 1 after a login, 0 otherwise.
    void showWindowWithServer(std::shared_ptr<Gui::GuiDavClient> server, Completion completion);
    // The sheet again for a server that refused the password it was signed in with: the reason above the
    // fields, the password field empty and holding the keys, and no connect before the user asks for it.
    void showWindowForNewPassword(std::shared_ptr<Gui::GuiDavClient> server, const QString& reason,
                                  Completion completion);
    QString reason() const;
    // How long a login may go without news from the server before the sheet says it has not answered.
    void setStallNotice(std::chrono::milliseconds after);
    static constexpr std::chrono::milliseconds s_stallNotice{4000};
    // The bar's steps over the whole login.
    static constexpr int s_progressSteps = 1000;
    std::shared_ptr<Gui::GuiDavClient> server() const { return m_server; }

    // Actions.
    void onConnect();
    void onCancel();
    void onRemove();
    void onHelp();
    void onDefPortTick();
    void onSSLTick();
    void onAdvancedTick();
    void onTextChange();

    // The fields.
    QString host() const;
    QString connectionName() const;
    int authenticationType() const;
    void setAuthenticationType(int kind);
    int port() const;
    QString login() const;
    QString password() const;
    bool secureMode() const;
    bool allowsInsecure() const;
    QString totpCode() const;
    bool totpIsValid() const;
    bool isOKTA() const { return authenticationType() == Kerberos; }
    bool isADFS() const { return authenticationType() == ADFS; }
    int defPort() const;
    static bool isValidHost(const QString& host);

    // Results of the connect sequence.
    void onConnectComplete(const std::shared_ptr<Gui::GuiDavClient>& server, int result);
    void onProgress(const QString& text, double fraction);

    void runningMode();
    void interactiveMode();
    void updateButtons();

    // Single sign-on: the lookup request (one at a time), its answer or failure, the sign-in page's
    // navigations and loads.
    void callWebService(const QString& call, const QString& login);
    void lookupFinished(const QByteArray& data);
    void lookupFailed(const QString& description);
    bool decideNavigation(const QUrl& url);
    bool lookupOutstanding() const { return !m_lastCall.isEmpty(); }
    void pageLoaded(bool ok);
    // The sign-in page, once shown.
    Platform::WebView* webView() const { return m_webView.get(); }
    bool isEnlarged() const { return m_additionalWidth > 0 || m_additionalHeight > 0; }

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void advancedVisible(bool visible);
    bool canRemember() const;
    void endSheet(int returnCode);
    QWidget* sheetParent() const;
    void showSignInPage(const QMap<QString, QString>& attributes);
    void shrinkBack();
    void followRedirect(const QUrl& url);
    void startConnecting();
    // The problem alert with a Details button that shows `details`.
    void problemAlert(const QString& title, const QString& message, const QString& details);

    Platform::Services m_services;
    ServerList& m_serverList;
    std::shared_ptr<DavClient::ISecretStore> m_secretStore;
    QPointer<QWidget> m_mainWindow;
    // The field that takes the keyboard once the window manager activates the sheet.
    QPointer<QWidget> m_firstField;

    QStackedWidget* m_tabView = nullptr;
    QLineEdit* m_hostField = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_authTypeMenu = nullptr;
    QLabel* m_loginLabel = nullptr;
    QLineEdit* m_loginField = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_portField = nullptr;
    QCheckBox* m_defaultPortBox = nullptr;
    QCheckBox* m_sslBox = nullptr;
    QCheckBox* m_insecureBox = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_progressText = nullptr;
    // Why the sheet asks again; hidden on a plain login.
    QLabel* m_reasonText = nullptr;
    // Restarted by every step of the login; when it fires the server has not answered for a while.
    QTimer* m_stallTimer = nullptr;
    QString m_stepText;
    QCheckBox* m_advancedBox = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    QWidget* m_advancedArea = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QFormLayout* m_fields = nullptr;
    QLabel* m_totpArea = nullptr;
    QLineEdit* m_totpField = nullptr;

    std::shared_ptr<Gui::GuiDavClient> m_server;
    std::shared_ptr<ConnectOperation> m_connectOperation;
    // The certificate the entry trusts (the entry's, or the one just trusted).
    QString m_certificateFingerprint;
    bool m_isInitializing = false;
    bool m_askingNewPassword = false;
    Completion m_completeHandler;

    SignOnSettings m_signOn;
    QNetworkAccessManager* m_network = nullptr;
    QWidget* m_webPage = nullptr;
    std::unique_ptr<Platform::WebView> m_webView;
    int m_signInPressed = 0;
    int m_additionalWidth = 0;
    int m_additionalHeight = 0;
    QString m_lastCall;
    // A Connect waits on the lookup's answer; its sign-in page may hand in a code. Both end with Cancel:
    // what arrives after it (a late answer, a page's redirect from a kept session) starts nothing.
    bool m_lookupAwaited = false;
    bool m_signInLive = false;
    // Kept from the last lookup.
    QString m_redirectURI;
    QString m_clientid;
    QString m_nocodeMessage;
    // The OKTA state of the page shown; the redirect must carry it back.
    QString m_oktaState;
};

} // namespace VelLox::App
