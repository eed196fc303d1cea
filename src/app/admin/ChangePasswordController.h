#pragma once

#include <QDialog>

namespace VelLox::Platform {
class ModalGate;
}

class QLineEdit;
class QPushButton;

namespace VelLox::App {

// The change-password sheet of the main window: current password, new password and the new password
// again; OK only when the new one passes the server's rule and the other checks, the reason shown as
// OK's tool tip. Reused for every run; each run starts empty. Main thread.
class ChangePasswordController : public QDialog
{
    Q_OBJECT

public:
    explicit ChangePasswordController(QWidget* parent = nullptr);

    void setPasswordRegex(const QString& regex, const QString& warning);
    // Runs the sheet on `parent`'s window in a modal loop; true when OK ended it.
    bool runModal(QWidget* parent, Platform::ModalGate* gate);
    QString password() const;
    QString currentPassword() const;

    void setupControls();
    bool isValid();
    void updateButtons();
    void onOK() { done(1); }
    void onCancel() { done(0); }

    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLineEdit* userPasswordEdit() const { return m_userPasswordEdit; }
    QLineEdit* userPasswordVerifyEdit() const { return m_userPasswordVerifyEdit; }
    QLineEdit* userCurrentPasswordEdit() const { return m_userCurrentPasswordEdit; }

private:
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLineEdit* m_userPasswordEdit = nullptr;
    QLineEdit* m_userPasswordVerifyEdit = nullptr;
    QLineEdit* m_userCurrentPasswordEdit = nullptr;
    QString m_regex;
    QString m_regexWarning;
};

} // namespace VelLox::App
