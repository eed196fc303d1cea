/*
 * Runs a one-line text prompt in two forms and reports its end through a completion handler and a
 * notification. The buttons and reject() lead to end(), which branches on m_form. A sheet finishes
 * through QDialog::done() and sheetDidEnd, which calls the handler and then posts. The child form
 * posts first, and its own observer removes the overlay and calls the handler. The text is checked
 * on each change and again when either form starts.
 */
#include "guilib/tags/GetNameDialogController.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/tags/BlockingOverlayView.h"
#include "guilib/tags/VelLoxPropertyValidator.h"
#include "platform/NotificationCenter.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace VelLox::Gui {

const QString GetNameDialogDidEndNotification = QStringLiteral("GetNameDialogDidEndNotification");

namespace {

const QString ResultKey = QStringLiteral("result");
constexpr int MinimumWidth = 380;

} // namespace

GetNameDialogController* GetNameDialogController::create(const Platform::Services& services)
{
    return new GetNameDialogController(services);
}

GetNameDialogController::GetNameDialogController(const Platform::Services& services)
    : m_services(services), m_nameEdit(new QLineEdit(this)), m_titleText(new QLabel(this)),
      m_reasonText(new QLabel(this)), m_okButton(new QPushButton(tr("OK"), this)),
      m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("GetNameDialog"));
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_titleText->setObjectName(QStringLiteral("titleText"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_titleText->setWordWrap(true);
    m_reasonText->setObjectName(QStringLiteral("reasonText"));
    m_reasonText->setWordWrap(true);
    m_reasonText->hide();
    // This validator limits what can be typed; m_validator is separate and only decides whether OK
    // is enabled.
    m_nameEdit->setValidator(new VelLoxPropertyValidator(m_nameEdit));
    m_okButton->setDefault(true);
    // Otherwise Cancel would become the default button when focused, and Enter would cancel.
    m_cancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleText);
    layout->addWidget(m_nameEdit);
    layout->addWidget(m_reasonText);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(MinimumWidth);

    connect(m_okButton, &QPushButton::clicked, this, &GetNameDialogController::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &GetNameDialogController::onCancel);
    // textChanged also fires for text set by code, so setStringValue needs no check of its own.
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
        NorvikLog(3, "textDidChange");
        updateOkButton();
    });
    // Serves the sheet form only; sheetDidEnd returns at once for the other.
    connect(this, &QDialog::finished, this, &GetNameDialogController::sheetDidEnd);
    NorvikLog(3, "windowDidLoad");
    m_nameEdit->setFocus();
}

GetNameDialogController::~GetNameDialogController()
{
    if (m_services.notificationCenter)
        m_services.notificationCenter->removeObserver(this);
    // The overlay is a child of the covered window, not of this dialog, so it would stay behind.
    // If that window has already deleted it, the QPointer is null and the delete does nothing.
    delete m_blockingOverlay;
}

void GetNameDialogController::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void GetNameDialogController::setPrompt(const QString& prompt)
{
    m_titleText->setText(prompt);
}

void GetNameDialogController::setStringValue(const QString& text)
{
    m_nameEdit->setText(text);
}

QString GetNameDialogController::stringValue() const
{
    return m_nameEdit->text();
}

void GetNameDialogController::setTooltip(const QString& tooltip)
{
    m_nameEdit->setToolTip(tooltip);
}

void GetNameDialogController::setRange(unsigned location, unsigned length)
{
    m_nameEdit->selectAll();
    m_nameEdit->setSelection(int(location), int(length));
}

void GetNameDialogController::setValidator(ValidatorCallback::Validator validator)
{
    m_validator.setValidator(std::move(validator));
}

void GetNameDialogController::setRefusalReason(std::function<QString(const QString&)> reason)
{
    m_refusalReason = std::move(reason);
    updateOkButton();
}

void GetNameDialogController::updateOkButton()
{
    const bool valid = m_validator.isValid(m_nameEdit->text());
    m_okButton->setEnabled(valid);
    // The reason is asked for only when the text is refused, and an empty answer hides the label.
    const QString reason = !valid && m_refusalReason ? m_refusalReason(m_nameEdit->text()) : QString();
    m_reasonText->setText(reason);
    m_reasonText->setVisible(!reason.isEmpty());
}

void GetNameDialogController::beginSheetModalForWindow(QWidget* window, CompletionHandler handler)
{
    // setValidator does not refresh the button, so a validator set after the last text change
    // takes effect here.
    updateOkButton();
    m_completionHandler = std::move(handler);
    m_form = Form::Sheet;
    // The Dialog flag keeps this a window of its own; setParent() without flags would embed it in
    // the parent. open() then makes it window-modal and returns without waiting for the answer.
    if (window)
        setParent(window->window(), Qt::Dialog);
    open();
    m_nameEdit->setFocus();
}

QWidget* GetNameDialogController::keyOrMainWindow()
{
    if (QWidget* key = QApplication::activeWindow())
        return key;
    // Reached when no window of the application is active. Without a visible main window the
    // result is null, and the dialog runs with neither parent nor overlay.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget))
            return widget;
    }
    return nullptr;
}

void GetNameDialogController::runModalWithCompletionHandler(CompletionHandler handler)
{
    updateOkButton();
    m_completionHandler = std::move(handler);
    m_form = Form::Child;
    QWidget* parent = keyOrMainWindow();
    // This dialog may itself be the active window, and a widget cannot be its own parent.
    if (parent == this)
        parent = nullptr;
    m_parentWindow = parent;
    if (parent) {
        m_blockingOverlay = new BlockingOverlayView(parent);
        m_blockingOverlay->show();
        // setParent() resets the position, so a place the caller chose is saved and restored.
        // WA_Moved tells whether there was one; if not, placement is left to the system.
        const QPoint place = pos();
        const bool placed = testAttribute(Qt::WA_Moved);
        setParent(parent, Qt::Dialog);
        if (placed)
            move(place);
    }
    // The overlay alone does the blocking here, so the parent window must not be blocked by
    // modality as well.
    setWindowModality(Qt::NonModal);
    if (m_services.notificationCenter) {
        m_services.notificationCenter->addObserver(
            this, GetNameDialogDidEndNotification, this,
            [this](const Platform::Notification& notification) { dialogDidEndNotification(notification); });
    }
    show();
    raise();
    activateWindow();
    m_nameEdit->setFocus();
}

void GetNameDialogController::onOk()
{
    NorvikLog(3, "onOK");
    end(1);
}

void GetNameDialogController::onCancel()
{
    NorvikLog(3, "onCancel");
    end(0);
}

void GetNameDialogController::reject()
{
    onCancel();
}

// Once the dialog has ended, m_form is None and a further OK or Cancel does nothing. The child
// form clears it before the handler runs, so a handler that triggers another end does not cause a
// second round.
void GetNameDialogController::end(int code)
{
    switch (m_form) {
    case Form::None:
        return;
    case Form::Sheet:
        done(code);
        return;
    case Form::Child:
        m_form = Form::None;
        // The child form does not go through done(), so the result code has to be stored by hand.
        setResult(code);
        // Delivered at once: the overlay goes and the handler runs before the window leaves the screen.
        if (m_services.notificationCenter)
            postDidEnd(code);
        else
            dialogDidEndNotification({GetNameDialogDidEndNotification, this, {{ResultKey, code}}});
        hide();
        return;
    }
}

void GetNameDialogController::sheetDidEnd(int code)
{
    if (m_form != Form::Sheet)
        return;
    m_form = Form::None;
    hide();
    // The member is emptied before the call, so the handler cannot run twice. The dialog is still
    // used after the handler returns, so a handler that disposes of it has to do so with
    // deleteLater().
    if (auto handler = std::exchange(m_completionHandler, nullptr))
        handler(code);
    postDidEnd(code);
}

void GetNameDialogController::postDidEnd(int code)
{
    if (m_services.notificationCenter)
        m_services.notificationCenter->post({GetNameDialogDidEndNotification, this, {{ResultKey, code}}});
}

void GetNameDialogController::dialogDidEndNotification(const Platform::Notification& notification)
{
    // Deleting the overlay also clears the QPointer, so the destructor finds nothing left to
    // delete.
    delete m_blockingOverlay;
    if (m_services.notificationCenter)
        m_services.notificationCenter->removeObserver(this, GetNameDialogDidEndNotification, this);
    // A notification without a result counts as 0, the code for Cancel.
    const int code = notification.userInfo.value(ResultKey, 0).toInt();
    if (auto handler = std::exchange(m_completionHandler, nullptr))
        handler(code);
}

} // namespace VelLox::Gui
