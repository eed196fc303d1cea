/*
 * Asks for the current password and a new one typed twice, and keeps OK disabled until the entries
 * pass. Each edit of a field runs updateButtons, which asks isValid, and that also puts the reason
 * on OK as its tool tip. The caller reads the two passwords through the getters after the run,
 * since the fields are emptied at the start of a run and not at its end.
 */
#include "app/admin/ChangePasswordController.h"

#include "app/admin/AdminChecks.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace VelLox::App {

ChangePasswordController::ChangePasswordController(QWidget* parent) : AdminSheet(parent)
{
    setObjectName(QStringLiteral("ChangePasswordController"));
    setWindowTitle(tr("Change Password"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Type your current password, then the new password twice."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    const auto secure = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(240);
        connect(edit, &QLineEdit::textChanged, this, [this] { updateButtons(); });
        return edit;
    };
    m_userCurrentPasswordEdit = secure(QStringLiteral("userCurrentPasswordEdit"));
    m_userPasswordEdit = secure(QStringLiteral("userPasswordEdit"));
    m_userPasswordVerifyEdit = secure(QStringLiteral("userPasswordVerifyEdit"));
    form->addRow(tr("Current password:"), m_userCurrentPasswordEdit);
    form->addRow(tr("New password:"), m_userPasswordEdit);
    form->addRow(tr("Verify new password:"), m_userPasswordVerifyEdit);
    layout->addLayout(form);
    addButtons(layout);
    // Must follow addButtons: it ends in isValid, which uses m_okButton. Inside a constructor the
    // virtual call reaches this class's own version.
    setupControls();
}

// The new rule is not applied to the fields at once; it counts from the next edit or the next
// setupControls, so set it before the run.
void ChangePasswordController::setPasswordRegex(const QString& regex, const QString& warning)
{
    m_regex = regex;
    m_regexWarning = warning;
}

QString ChangePasswordController::password() const
{
    return m_userPasswordEdit->text();
}

QString ChangePasswordController::currentPassword() const
{
    return m_userCurrentPasswordEdit->text();
}

void ChangePasswordController::setupControls()
{
    m_userPasswordEdit->clear();
    m_userPasswordVerifyEdit->clear();
    m_userCurrentPasswordEdit->clear();
    m_userCurrentPasswordEdit->setFocus();
    // Clearing a field that is already empty sends no textChanged, so OK is brought up to date
    // here in any case.
    updateButtons();
}

// The first reason found wins, and an empty one means valid. With "abc" in all three fields the
// first three checks pass and the fourth reports that the new password equals the current one. The
// server's rule comes last and is skipped when it is empty.
bool ChangePasswordController::isValid()
{
    const QString typed = password();
    QString reason;
    if (typed.isEmpty())
        reason = tr("Please enter a password");
    else if (typed != m_userPasswordVerifyEdit->text())
        reason = tr("Passwords do not match");
    else if (currentPassword().isEmpty())
        reason = tr("Current-Password is missing");
    else if (typed == currentPassword())
        reason = tr("New-Password cannot be the same as Current-Password");
    else if (!m_regex.isEmpty() && !AdminChecks::matchesWhole(m_regex, typed))
        reason = m_regexWarning.isEmpty() ? tr("Password is not strong enough")
                                          : tr("Password is not strong enough:\r%1").arg(m_regexWarning);
    m_okButton->setToolTip(reason);
    return reason.isEmpty();
}

void ChangePasswordController::updateButtons()
{
    m_okButton->setEnabled(isValid());
}

} // namespace VelLox::App
