/*
 * Builds a pop-up menu on first use and turns its items into calls on the delegate that owns the
 * secret field. The menu is kept for later showings, and its items are validated before each one
 * because the e-mail item depends on the field's text at that moment. The delegate is not owned
 * here and is checked for null before each use.
 */
#include "app/admin/TOTPActionHandler.h"

#include "netlib/TOTPGenerator.h"

#include "guilib/widgets/MenuItems.h"
#include <QLineEdit>
#include <QMenu>

namespace VelLox::App {

TOTPActionHandler::TOTPActionHandler(TOTPActionDelegate* delegate, QObject* parent)
    : QObject(parent), m_delegate(delegate)
{
}

TOTPActionHandler::~TOTPActionHandler()
{
    // The menu has no parent widget, so Qt's ownership does not cover it. It is null when the menu
    // was never asked for, which delete accepts.
    delete m_menu;
}

QMenu* TOTPActionHandler::menu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("totpActionMenu"));
    // Read once, when the menu is built: a later change of this answer neither adds nor removes
    // items.
    const bool creating = m_delegate && m_delegate->isCreatingUser();
    if (!creating) {
        // Each item runs after the menu's own loop and event: they ask and open sheets.
        m_generate = m_menu->addAction(tr("Generate New Secret"));
        Gui::MenuItems::connect(m_generate, this, [this] { onGenerate(); });
        m_generate->setObjectName(QStringLiteral("generateSecretItem"));
    }
    m_useExisting = m_menu->addAction(tr("Enter Existing Secret"));
    Gui::MenuItems::connect(m_useExisting, this, [this] { onUseExisting(); });
    m_useExisting->setObjectName(QStringLiteral("enterSecretItem"));
    if (!creating) {
        m_email = m_menu->addAction(tr("Resend Email with QR Code"));
        Gui::MenuItems::connect(m_email, this, [this] { onEmailQR(); });
        m_email->setObjectName(QStringLiteral("resendEmailItem"));
    }
    connect(m_menu, &QMenu::aboutToShow, this, [this] { validateMenu(); });
    validateMenu();
    return m_menu;
}

void TOTPActionHandler::runAt(const QPoint& point, QWidget* view)
{
    QMenu* shown = menu();
    shown->exec(view ? view->mapToGlobal(point) : point);
}

bool TOTPActionHandler::validateMenuItem(const QAction* item) const
{
    // While creating, m_email stays null, so a null item has to be ruled out before the
    // comparison.
    if (item && item == m_email) {
        const QLineEdit* field = m_delegate ? m_delegate->totpTextField() : nullptr;
        return field && field->text().isEmpty();
    }
    return true;
}

void TOTPActionHandler::validateMenu()
{
    if (!m_menu)
        return;
    for (QAction* item : m_menu->actions())
        item->setEnabled(validateMenuItem(item));
}

void TOTPActionHandler::onGenerate()
{
    if (!m_delegate)
        return;
    if (QLineEdit* field = m_delegate->totpTextField())
        field->setEnabled(false);
    m_delegate->setTotpSecret(QString::fromStdString(Net::TOTPGenerator::generateSecret()));
    validateMenu();
}

void TOTPActionHandler::onUseExisting()
{
    if (!m_delegate)
        return;
    QLineEdit* field = m_delegate->totpTextField();
    if (field)
        field->setEnabled(true);
    m_delegate->setTotpSecret(QString());
    // Comes after the field was enabled, as Qt gives no focus to a disabled widget.
    if (field)
        field->setFocus();
}

void TOTPActionHandler::onEmailQR()
{
    if (m_delegate)
        m_delegate->sendTOTPemail();
}

bool TOTPActionHandler::isValidSecret(const QString& secret)
{
    return !secret.isEmpty() && Net::TOTPGenerator::isValidSecret(secret.toStdString());
}

} // namespace VelLox::App
