#pragma once

#include "app/mailimport/EmailImportPasswordData.h"
#include "app/mailimport/ReportAnswerMonitor.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class EmailImportPasswords;

// The monitor of one connection test of the passwords dialog.
class EMPReportMonitor : public ReportAnswerMonitor<EmailImportPasswords>
{
public:
    using ReportAnswerMonitor::ReportAnswerMonitor;
};

// The account list: the process-wide rows, one per table row.
class EmailImportPasswordsModel : public QAbstractTableModel
{
public:
    enum Column { KeyColumn, ServerColumn, AccountColumn, EnabledColumn, ResetColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reloadData();
};

// The window in which a user changes the user name, password and enabled state of the e-mail accounts the
// server imports for them: it lists the account documents, checks one out for editing, tests the values
// through the server, and at the end writes the edited documents and checks the Email folder in, leaves
// them checked out or undoes the check-outs. The menu command downloads the manager's `itemsToDownLoad`
// first, then calls `run`. Main thread only, but for the report monitor.
class EmailImportPasswords : public QDialog
{
    Q_OBJECT

public:
    explicit EmailImportPasswords(const Platform::Services& services);
    ~EmailImportPasswords() override;

    // Binds the dialog; the window becomes the parent the dialog is modal to.
    void initWithConnection(Gui::GuiDavClient* connection, QWidget* window,
                            Gui::GuiActionController* controller);
    bool isSupported() const { return true; }
    // Reads the accounts, shows the dialog and serves events until it has closed.
    void run();
    // `run` without the wait: false when there was nothing to show (the user was told).
    bool prepareRun();
    bool isRunning() const { return m_running; }

    // The buttons of a row, acting on the selected row.
    void onSetPassword();
    void onWhy();
    void checkout();
    void onCheckoutComplete();
    void onNowCheckedOut();
    // The edit form.
    void onTest();
    void onSaveReset();
    void onCancelReset();
    // Starts the test; its outcome arrives through the monitor, so the answer is always false.
    bool checkConnection(const QString& action);
    void doOK();
    void onDataReturned(const QString& answer);
    void onError(const DavClient::DavClientException& error);
    // Closing.
    void onSave();
    void onCancel();
    void exitNow();
    void onHelp();

    // Replaces the rows with those of the account documents in the local mirror; the number of them that
    // were checked out to the user already.
    int readFiles();
    // Writes the rows marked as checked out in this run into their local copies. False, after telling the
    // user, when one could not be written: the copies written before it stay written.
    bool flushChanges();

    // The process-wide state: one dialog runs at a time. A reset for tests.
    static std::vector<EmailImportPasswordDataPtr>& connections();
    static int checkedOutBeforeThisRun();
    static int checkedOutThisRun();
    static QString onDataReturnedAction();
    static std::shared_ptr<EMPReportMonitor> empReportMonitor();
    static void resetProcessWideState();

    bool isReadOnly() const { return m_readOnly; }
    Gui::GuiDavFolderPtr emailSyncFolder() const { return m_emailSyncFolder; }
    // The row being edited (or checked out for editing).
    EmailImportPasswordDataPtr editedRow() const { return m_editRow; }
    bool isEditing() const;
    QTableView* connectionsTable() const { return m_connectionsTable; }
    EmailImportPasswordsModel* model() const { return m_model; }
    QLineEdit* txtOwner() const { return m_txtOwner; }
    QLineEdit* txtKey() const { return m_txtKey; }
    QLineEdit* txtServer() const { return m_txtServer; }
    QLineEdit* txtUsername() const { return m_txtUsername; }
    QLineEdit* txtPasssword() const { return m_txtPasssword; }
    QCheckBox* btnIsEnabled() const { return m_btnIsEnabled; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* testButton() const { return m_testButton; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* undoButton() const { return m_undoButton; }
    QProgressBar* busyIndicator() const { return m_busyIndicator; }
    QLabel* busyLabel() const { return m_busyLabel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape: back to the list from the edit form (unless a test runs), else the close button.
    void reject() override;
    // Return on the list presses the current row's button (and goes no further, to no default button).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    // Unmarks the rows and undoes the check-outs this run made of them, then runs `then`.
    void releaseUnchanged(const std::vector<EmailImportPasswordDataPtr>& rows, const std::function<void()>& then);
    // What the check-in of this run's changes says.
    static QString checkInComment();
    void onRowButton(const QModelIndex& index);
    EmailImportPasswordDataPtr singleSelectedRow();
    void setBusy(bool busy, const QString& label = {});
    void setEditControlsEnabled(bool enabled);
    void showList();
    void alert(const QString& message, const QString& title = {},
               Platform::AlertStyle style = Platform::AlertStyle::Warning);
    // The folders holding the listed account documents.
    QList<Gui::GuiDavObjectPtr> accountFolders() const;
    QString localEmailFolder() const;
    void protectLocalEmailFolder() const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    QPointer<QWidget> m_modalWindow;
    QPointer<Gui::GuiActionController> m_controller;
    bool m_readOnly = false;
    bool m_running = false;
    Gui::GuiDavFolderPtr m_emailSyncFolder;
    EmailImportPasswordDataPtr m_editRow;

    QStackedWidget* m_tabView = nullptr;
    QTableView* m_connectionsTable = nullptr;
    EmailImportPasswordsModel* m_model = nullptr;
    QLineEdit* m_txtOwner = nullptr;
    QLineEdit* m_txtKey = nullptr;
    QLineEdit* m_txtServer = nullptr;
    QLineEdit* m_txtUsername = nullptr;
    QLineEdit* m_txtPasssword = nullptr;
    QPushButton* m_saveButton = nullptr;
    QCheckBox* m_btnIsEnabled = nullptr;
    QProgressBar* m_busyIndicator = nullptr;
    QLabel* m_busyLabel = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_undoButton = nullptr;
};

} // namespace VelLox::App
