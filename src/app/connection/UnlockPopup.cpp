/*
 * Asks for a password over the locked application and ends only through one of its two buttons.
 * Each change of the entry hides the error and lets updateButtons decide whether OK can be
 * pressed. OK passes the entry to the check given by setValidatePassword: a refusal keeps the
 * dialog open for another try, an acceptance ends it with 1. Log Out ends it with 0 without
 * looking at the entry.
 */
#include "app/connection/UnlockPopup.h"

#include "platform/AlertBuilder.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::App {

UnlockPopup::UnlockPopup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnlockPopup"));
    setWindowTitle(tr("VelLox is locked"));
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(440);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(
        Platform::AlertBuilder::icon(Platform::AlertStyle::Warning, 48, qApp->devicePixelRatio()));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* heading = new QLabel(tr("Enter your password to go on working"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    texts->addWidget(heading);
    m_informationTextField = new QLabel(this);
    m_informationTextField->setObjectName(QStringLiteral("informationTextField"));
    m_informationTextField->setWordWrap(true);
    texts->addWidget(m_informationTextField);
    m_passwordTextField = new QLineEdit(this);
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setPlaceholderText(tr("Password"));
    texts->addWidget(m_passwordTextField);
    m_errorText = new QLabel(this);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    QPalette red = m_errorText->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_errorText->setPalette(red);
    texts->addWidget(m_errorText);
    top->addLayout(texts, 1);
    outer->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new QPushButton(tr("Log Out"), this);
    m_cancelButton->setObjectName(QStringLiteral("logoutButton"));
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    outer->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &UnlockPopup::onOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &UnlockPopup::onLogout);
    // Clearing the field in onOK comes through here as well, so the error text has to be shown
    // after the clearing, not before.
    connect(m_passwordTextField, &QLineEdit::textChanged, this, [this] {
        m_errorText->setVisible(false);
        updateButtons();
    });

    // The filter sits on the field because a key press reaches the focused widget before the
    // dialog.
    m_passwordTextField->installEventFilter(this);
    m_passwordTextField->clear();
    m_errorText->setVisible(false);
    // Clearing an empty field emits no textChanged, so the starting state is set here directly.
    updateButtons();
}

bool UnlockPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_passwordTextField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true swallows the key before the line edit sees it. Shift and Ctrl pass, so
        // capitals and editing keys still work.
        if (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void UnlockPopup::setInformation(const QString& information)
{
    m_information = information;
    m_informationTextField->setText(information);
}

void UnlockPopup::updateButtons()
{
    // A disabled default button also ignores Enter, so an empty entry never reaches the password
    // check.
    m_okButton->setEnabled(!m_passwordTextField->text().isEmpty());
}

void UnlockPopup::onOK()
{
    if (m_validatePassword && !m_validatePassword(m_passwordTextField->text())) {
        m_passwordTextField->clear();
        m_errorText->setText(tr("Incorrect password! Try again..."));
        m_errorText->setVisible(true);
        // The window grows for the error line; kept at its size, the wrapped explanation above lost lines.
        layout()->activate();
        // The window only ever grows here, at an unchanged width. Without a height that depends on
        // the width the result is -1, and nothing is resized.
        if (const int needed = heightForWidth(width()); needed > height())
            resize(width(), needed);
        updateButtons();
        return;
    }
    // Ends the dialog through done() because reject() is overridden to do nothing. Escape and the
    // window's close button go through reject() and so leave the lock up.
    done(1);
}

void UnlockPopup::onLogout()
{
    done(0);
}

} // namespace VelLox::App
