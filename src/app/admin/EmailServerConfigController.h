#pragma once

#include "app/admin/OCEmailConfig.h"
#include "platform/Services.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

class EmailConfigBaseMonitor;

// The administrator's sheet for the server's outgoing-mail (SMTP) settings: reads them when it opens,
// asks the server to send a test message with the settings shown, and stores changed settings. Made once
// and kept by the shell; every run starts afresh. Main thread; the three requests run on the connection's
// worker and their monitors hand the outcomes back here.
class EmailServerConfigController : public QDialog
{
    Q_OBJECT

public:
    // Encryption pop-up tags, in the pop-up's order, and the codes they stand for.
    enum PopupTag { TagNone = 0, TagDefault = 1, TagSSL = 2, TagStartTLS = 3 };

    // `shell`: the main window, which keeps the dialog for its lifetime.
    explicit EmailServerConfigController(const Platform::Services& services, QWidget* shell = nullptr);
    ~EmailServerConfigController() override;

    // Opens the sheet on `window` and fetches the settings; Cancel is the only control until they arrive.
    void runWithConnection(Gui::GuiDavClient* connection, QWidget* window);

    // Outcomes, delivered by the monitors.
    void onReceiveConfig(const OCEmailConfig& config);
    void onError(const QString& text);
    void onTestSuccess(const QString& text);
    void onTestFail(const QString& text);
    // An error text (possibly empty) on failure, nothing on success.
    void onModifyComplete(const std::optional<QString>& error);
    // Whether `monitor` is still the one held for its kind of request.
    bool holdsMonitor(const EmailConfigBaseMonitor* monitor) const;

    void setControls(const OCEmailConfig& config);
    // Texts trimmed as validated, except the password, which is taken as typed.
    OCEmailConfig getEmailConfig() const;
    void setStatusMessage(const QString& text);
    void setErrorMessage(const QString& text);

    void onTestConnection();
    void onApply();
    void onCancel();
    void onHelp();

    bool controlsAreValid();
    void setErrorMarker(QWidget* control);
    void setButtons();
    // The whole text: local part, "@", a domain whose last label has two or more letters or is an
    // internationalised ("xn--") label.
    static bool isValidEmailAddress(const QString& address);
    static int encryptionToPopupID(int encryption);
    static int encryptionFromPopupID(int tag);

    const std::optional<OCEmailConfig>& serverConfig() const { return m_serverConfig; }

    QPushButton* testButton() const { return m_testButton; }
    QPushButton* setButton() const { return m_setButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QCheckBox* emailsEnabledButton() const { return m_emailsEnabledButton; }
    QLineEdit* serverEdit() const { return m_serverEdit; }
    QComboBox* portEdit() const { return m_portEdit; }
    QComboBox* encryptionPopup() const { return m_encryptionPopup; }
    QCheckBox* userAuthenticationButton() const { return m_userAuthenticationButton; }
    QLineEdit* usernameEdit() const { return m_usernameEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QLineEdit* fromEmailEdit() const { return m_fromEmailEdit; }
    QLineEdit* fromNameEdit() const { return m_fromNameEdit; }
    QCheckBox* showEmailsButton() const { return m_showEmailsButton; }
    QLineEdit* toTestEmailEdit() const { return m_toTestEmailEdit; }
    QLabel* testErrorBox() const { return m_testErrorBox; }
    QLabel* errorIndicator() const { return m_errorIndicator; }
    // The control the marker was last placed beside, null while it is hidden.
    QWidget* markedControl() const;

private:
    void buildWindow();
    void endSheet(int code);
    template <typename Monitor, typename Task>
    void queue(std::shared_ptr<EmailConfigBaseMonitor>& slot, const std::shared_ptr<Task>& task);

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    std::optional<OCEmailConfig> m_serverConfig;
    std::shared_ptr<EmailConfigBaseMonitor> m_getEmailConfigMonitor;
    std::shared_ptr<EmailConfigBaseMonitor> m_modifyEmailConfigMonitor;
    std::shared_ptr<EmailConfigBaseMonitor> m_testEmailConfigMonitor;
    QPointer<QWidget> m_marked;

    QPushButton* m_testButton = nullptr;
    QPushButton* m_setButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QCheckBox* m_emailsEnabledButton = nullptr;
    QLineEdit* m_serverEdit = nullptr;
    QComboBox* m_portEdit = nullptr;
    QComboBox* m_encryptionPopup = nullptr;
    QCheckBox* m_userAuthenticationButton = nullptr;
    QLineEdit* m_usernameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_fromEmailEdit = nullptr;
    QLineEdit* m_fromNameEdit = nullptr;
    QCheckBox* m_showEmailsButton = nullptr;
    QLineEdit* m_toTestEmailEdit = nullptr;
    QLabel* m_testErrorBox = nullptr;
    QLabel* m_errorIndicator = nullptr;
};

} // namespace VelLox::App
