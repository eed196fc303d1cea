#pragma once

#include "app/share/DavObjectLocator.h"
#include "davlib/VelloxShare.h"
#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <memory>

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace VelLox::DavClient {
class DavClientException;
}

namespace VelLox::Gui {

class GuiActionController;
class GuiDavClient;

// The share sheet: creates a share link for one object, or shows, changes, opens or deletes an existing
// one. A window-modal dialog on the controller's main window that ends with one of the codes below. The
// share requests and the object look-up run in the background; everything here runs on the main thread.
class CreateShareDialogController : public QDialog
{
    Q_OBJECT

public:
    // How far back the expiry fields reach: a past day is taken in, and refused with a word.
    static constexpr int s_pastYearsShown = 20;

    // Refused while a create, update or delete is under way.
    void reject() override;
    // End codes.
    enum : int { Cancelled = 0, Created = 1, Deleted = 2, Shown = 3, Updated = 4 };

    static CreateShareDialogController* createWithController(GuiActionController* controller,
                                                             const GuiDavObjectPtr& sharedObject);
    CreateShareDialogController(GuiActionController* controller, const GuiDavObjectPtr& sharedObject);
    ~CreateShareDialogController() override;

    // Posted on the default notification centre after a creation, with 1 under "object".
    static QString notificationName();

    void setEditMode(bool editMode);
    bool editMode() const { return m_editMode; }
    // Into both the edited and the original record; clears the change flags.
    void setShare(const WebDAV::VelloxShare& share);
    WebDAV::VelloxShare share() const { return m_share; }
    const WebDAV::VelloxShare& originalShare() const { return m_originalShare; }
    void setSharedObject(const GuiDavObjectPtr& object);
    GuiDavObjectPtr sharedObject() const { return m_sharedObject; }
    QString rawPassword() const;
    bool hasChanged() const { return m_hasChanged; }
    bool passwordChanged() const { return m_passwordChanged; }
    DavObjectLocator* locator() const { return m_locator; }
    // The day the expiry falls on (local time).
    QDate endDate() const { return m_endDate; }
    // The form is valid (names, recipient, password rule).
    bool isValid() const;

    // Shows the sheet over the controller's main window and returns at once.
    void begin();

    void onCreate();
    void onCancel();
    void onShow();
    void onDelete();
    void onEmailLink();
    void onCopyLink();
    void onHelp();
    void onPasswordEnable();
    void onNewVersionsEnable();
    void onHistoryEnable();
    void onAddNewEnable();
    void datePickerButtonAction();
    // A day the user picked; one before today counts as today.
    void pickDate(const QDate& day);
    void controlTextDidChange(QWidget* field);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void opening();
    void applyMode();
    void applyHeading();
    void applyDisplayNameAndEnabling();
    void applyTickEnabling();
    void applyExpiryTexts();
    void applyPasswordTexts();
    void applyStatus();
    void validate();
    bool isDocument() const;
    void gatherForm();
    void startLookup();
    void runCreate();
    void runUpdate();
    void runDelete();
    void copyUrlToClipboard();
    void showError(const DavClient::DavClientException& error, const QString& title);
    void addSpinner(QPushButton* button);
    void removeSpinner(QPushButton* button);
    void fitWindow();
    void endWith(int code);

    Platform::Services m_services;
    bool m_editMode = false;
    bool m_hasChanged = false;
    bool m_passwordChanged = false;
    bool m_opened = false;
    QPointer<GuiActionController> m_controller;
    GuiDavObjectPtr m_sharedObject;
    QPointer<GuiDavClient> m_client;
    WebDAV::VelloxShare m_share;
    WebDAV::VelloxShare m_originalShare;
    QPointer<DavObjectLocator> m_locator;
    QDate m_endDate;
    // The user picked a day since the record was loaded: only then does an edit send a new expiry.
    bool m_expiryPicked = false;
    // The day last picked lay in the past and was refused: the expiry line says why until the next pick.
    bool m_pastRefused = false;

    QLabel* m_titleTextField = nullptr;
    QLabel* m_displaynameTextField = nullptr;
    QLabel* m_typeTextField = nullptr;
    QFrame* m_statusView = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_shareNameTextField = nullptr;
    QLineEdit* m_recipientTextField = nullptr;
    QDateEdit* m_expiryDateEdit = nullptr;
    QCalendarWidget* m_expiryCalendar = nullptr;
    QToolButton* m_datePickerButton = nullptr;
    QLabel* m_expiryInfoLabel = nullptr;
    QLabel* m_expiryInfoDetail = nullptr;
    QCheckBox* m_canUpdateTick = nullptr;
    QCheckBox* m_versionHistoryTick = nullptr;
    QCheckBox* m_canAddNewTick = nullptr;
    QCheckBox* m_passwordEnableTick = nullptr;
    QLineEdit* m_passwordTextField = nullptr;
    QLabel* m_passwordInfoLabel = nullptr;
    QFrame* m_linkView = nullptr;
    QLineEdit* m_linkText = nullptr;
    QToolButton* m_linkEmailButton = nullptr;
    QToolButton* m_linkCopyButton = nullptr;
    QPushButton* m_createButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    // Create, update or delete tasks under way: the sheet stays until they have answered.
    int m_running = 0;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_showButton = nullptr;
    QToolButton* m_helpButton = nullptr;
};

} // namespace VelLox::Gui
