#pragma once

#include "app/admin/AdminSheet.h"

class QLineEdit;

namespace VelLox::App {

// The change-password sheet of the main window: current password, new password and the new password
// again; OK only when the new one passes the server's rule and the other checks, the reason shown as
// OK's tool tip. Reused for every run; each run starts empty. Main thread.
class ChangePasswordController : public AdminSheet
{
    Q_OBJECT

public:
    explicit ChangePasswordController(QWidget* parent = nullptr);

    void setPasswordRegex(const QString& regex, const QString& warning);
    QString password() const;
    QString currentPassword() const;

    void setupControls() override;
    bool isValid();
    void updateButtons();

    QLineEdit* userPasswordEdit() const { return m_userPasswordEdit; }
    QLineEdit* userPasswordVerifyEdit() const { return m_userPasswordVerifyEdit; }
    QLineEdit* userCurrentPasswordEdit() const { return m_userCurrentPasswordEdit; }

private:
    QLineEdit* m_userPasswordEdit = nullptr;
    QLineEdit* m_userPasswordVerifyEdit = nullptr;
    QLineEdit* m_userCurrentPasswordEdit = nullptr;
    QString m_regex;
    QString m_regexWarning;
};

} // namespace VelLox::App
