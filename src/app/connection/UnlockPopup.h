#pragma once

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace VelLox::App {

// The sheet of the inactivity lock: asks for the signed-in user's password. OK ends it with 1 once the
// password check accepts the entry (any number of attempts), Log Out with 0. Application-modal: nothing
// else takes input while it is open. Main thread.
class UnlockPopup : public QDialog
{
    Q_OBJECT

public:
    using PasswordCheck = std::function<bool(const QString& password)>;

    explicit UnlockPopup(QWidget* parent = nullptr);

    void setInformation(const QString& information);
    QString information() const { return m_information; }
    // Absent: any entry is accepted.
    void setValidatePassword(PasswordCheck check) { m_validatePassword = std::move(check); }

    void updateButtons();
    void onOK();
    void onLogout();

protected:
    // Escape neither unlocks nor logs out.
    void reject() override {}
    // A key held with Alt is a menu's key, which the lock holds back: it is not typed into the password.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_informationTextField = nullptr;
    QLineEdit* m_passwordTextField = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_errorText = nullptr;
    QString m_information;
    PasswordCheck m_validatePassword;
};

} // namespace VelLox::App
