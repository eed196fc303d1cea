#pragma once

#include "guilib/tags/BlockingOverlayView.h"
#include "guilib/tags/ValidatorCallback.h"
#include "platform/Services.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace VelLox::Platform {
struct Notification;
}

namespace VelLox::Gui {

// Posted when the name dialog ends, the dialog as object, the response code under "result".
extern const QString GetNameDialogDidEndNotification;

// Asks for one line of text. Two forms: a window-modal sheet on a window, or a child window over a dimmed
// parent (the key window, else the main window) that only the overlay blocks. Either way the completion
// handler is called once with 1 (OK) or 0 (Cancel), after which stringValue() gives the text. Characters
// XML 1.0 does not allow never enter the field. Main thread.
//
// Owned by its caller until started; a started dialog is a child of its parent window, which then deletes
// it with itself unless the caller does so first.
class GetNameDialogController : public QDialog
{
    Q_OBJECT

public:
    using CompletionHandler = std::function<void(int response)>;

    // Uses the services' notification centre.
    static GetNameDialogController* create(const Platform::Services& services);
    explicit GetNameDialogController(const Platform::Services& services);
    ~GetNameDialogController() override;

    void setTitle(const QString& title);
    void setPrompt(const QString& prompt);
    void setStringValue(const QString& text);
    QString stringValue() const;
    void setTooltip(const QString& tooltip);
    // Selects that part of the text (the rename command selects a file name up to its extension).
    void setRange(unsigned location, unsigned length);
    // OK is enabled only while the validator accepts the text; without one it always is.
    void setValidator(ValidatorCallback::Validator validator);
    // While OK is disabled, the text under the field says why the name is refused (nothing when empty).
    void setRefusalReason(std::function<QString(const QString& text)> reason);
    QLabel* reasonText() const { return m_reasonText; }

    void beginSheetModalForWindow(QWidget* window, CompletionHandler handler);
    // The dialog keeps whatever place the caller gave it; it does not move itself.
    void runModalWithCompletionHandler(CompletionHandler handler);

    BlockingOverlayView* blockingOverlay() const { return m_blockingOverlay; }
    QWidget* parentWindow() const { return m_parentWindow; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLabel* titleText() const { return m_titleText; }
    QPushButton* okButton() const { return m_okButton; }

    void onOk();
    void onCancel();
    // Escape and the window's close button are Cancel.
    void reject() override;

private:
    enum class Form { None, Sheet, Child };

    void updateOkButton();
    void end(int code);
    void sheetDidEnd(int code);
    void dialogDidEndNotification(const Platform::Notification& notification);
    void postDidEnd(int code);
    static QWidget* keyOrMainWindow();

    Platform::Services m_services;
    QLineEdit* m_nameEdit;
    QLabel* m_titleText;
    QLabel* m_reasonText;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    ValidatorCallback m_validator;
    std::function<QString(const QString&)> m_refusalReason;
    CompletionHandler m_completionHandler;
    QPointer<BlockingOverlayView> m_blockingOverlay;
    QPointer<QWidget> m_parentWindow;
    Form m_form = Form::None;
};

} // namespace VelLox::Gui
