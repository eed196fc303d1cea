#pragma once

#include "app/mailimport/EmailImportConnection.h"
#include "app/mailimport/EmailImportDefaults.h"
#include "app/mailimport/ReportAnswerMonitor.h"
#include "davclient/tasks/MonitoredTask.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/PropertyDefArray.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTabBar;
class QProgressBar;

namespace VelLox::DavClient {
class RunReportTask;
}

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class EmailImportManager;
class FolderOutlineController;
class NSTableViewExController;
struct EmailImportManagerWidgets;

// A pop-up that shows any title it is given: one not among its items is shown as a transient item (an
// account's unknown template "key!!!", a stored value the lists do not offer).
class TitledPopup : public QComboBox
{
public:
    explicit TitledPopup(QWidget* parent = nullptr) : QComboBox(parent) {}
    void setTitle(const QString& title);
    QString title() const { return currentText(); }
    void addItemTitled(const QString& title);
    void removeItemTitled(const QString& title);
    QStringList itemTitles() const;
    void removeAllItems();

private:
    int m_transient = -1;
};

// The panel operations of the e-mail import window that the account, template, mailbox and rule editors
// implement. The manager calls them where its own operations need them.
class EmailImportEditorPanels
{
public:
    virtual ~EmailImportEditorPanels() = default;
    virtual void onAddConnection() = 0;
    virtual void onRemoveTemplate() = 0;
    virtual void onRemoveRuleSetOrMailbox() = 0;
    virtual void onEditOrView(QObject* sender) = 0;
    virtual void onChangeSchedule(TitledPopup* popup) = 0;
    virtual void onChangeTemplate(TitledPopup* popup) = 0;
    virtual void onChangeNewMailboxSubfolder() = 0;
    virtual void onctOauthTemplateChanged(TitledPopup* popup) = 0;
    virtual void onChangeIfAction() = 0;
    virtual void onChangeDoAction() = 0;
    virtual void onChangeTagAction() = 0;
    virtual void startNewRule() = 0;
    virtual void nextAddConnection2() = 0;
};

// The monitor of the manager's server reports (settings probe and connection tests).
class EMReportMonitor : public ReportAnswerMonitor<EmailImportManager>
{
public:
    using ReportAnswerMonitor::ReportAnswerMonitor;
};

// The window in which the server's e-mail import configuration is edited. One per connection, made after
// login, answers whether the server supports the configuration; the menu command makes a fresh one,
// downloads `itemsToDownLoad` and calls `run`. Main thread only, but for the report monitor.
class EmailImportManager : public QDialog
{
    Q_OBJECT

public:
    using Element = EmailImportXml::Element;

    EmailImportManager(const Platform::Services& services, Gui::GuiDavClient* connection, QWidget* window,
                       Gui::GuiActionController* controller);
    ~EmailImportManager() override;

    // The process-wide report monitor slot; a reset for tests.
    static std::shared_ptr<EMReportMonitor> emReportMonitor();
    static void resetProcessWideState();
    // The holder of the latest check-out or undo run; emptied with the last window.
    static void releaseCheckoutProcessor();

    static QString encryptAndBase64String(const QString& plain);
    // What a private-key field shows for a stored key, which is never shown in clear.
    static QString storedKeyMarker();
    // The protected key to store from the field: the stored one while the field shows the marker, else what
    // the field holds (empty: no key).
    static QString protectedKey(const QString& typed, const QString& stored);
    static std::optional<QString> revertBase64AndDecryptString(const QString& stored);

    bool isSupported() const { return m_isSupported && m_supportsFull; }
    bool isPasswordSupported() const { return m_isSupported && m_supportsLight; }
    bool supportsFull() const { return m_supportsFull; }
    bool supportsLight() const { return m_supportsLight; }
    Gui::GuiDavFolderPtr syncEmailFolder() const { return m_emailSyncFolder; }
    // Nothing after "Access Denied".
    std::optional<QList<Gui::GuiDavObjectPtr>> itemsToDownLoad();
    // Reads everything, shows the window and serves events until it closes.
    void run();
    // Lets the window go (the connection is being left): at once when idle; a window inside its run is
    // ended, and goes once the run has returned, so nothing on that run's stack meets a deleted window.
    void retire();
    // `run` without the wait: false when the window did not open (no defaults).
    bool prepareRun();
    bool isRunning() const { return m_running; }

    void readDefaults();
    // False after "No" to waiting for the user folders: nothing was listed.
    bool readFiles();
    static std::vector<std::shared_ptr<Gui::OCPropertyDef>>
    walkFileProperties(const std::vector<std::shared_ptr<Gui::OCPropertyDef>>& tags, const QString& group,
                       int depth);
    void populateDefaults(bool editable);
    void onDataReturned(const QString& answer);
    void onError(const DavClient::DavClientException& error);
    static QSize windowSizeFor(const QSize& parent);

    // Navigator, panels and buttons.
    void rebuildConnectionTVData();
    void onNotifedByConnectionTableView(const QString& text);
    void onNotifedByMailboxTableView(const QString& text);
    void onSelectConnection();
    void onSelectMailbox();
    void refresh();
    void refreshFolder(const QString& folder);
    void onConnectionOauthChanged();
    void onTemplateOauthChanged();
    void setButtons();
    void controlTextDidChange(QObject* field);
    void onChangeEditStatus(bool editing);
    void onChangeOutlineFolder();
    void onDoubleClick(QObject* table);
    bool canNudge() const { return !m_isEditing; }

    // Connection test.
    bool onTestConnectionToServer(const QString& server, const QString& type, const QString& security,
                                  const QString& port, const QString& username, const QString& password,
                                  const QString& clientID, const QString& cert, const QString& tennentID,
                                  const QString& certXt5, const QString& serviceAccount,
                                  const QString& oauthType);
    struct TestAnswer
    {
        QString success;
        QStringList mailboxes;
        // What the mail server said instead of a greeting ("Login failed").
        QString refusal;
    };
    static TestAnswer parseTestAnswer(const QString& answer);
    // Values joined so that no two sets of values give the same signature.
    static QString testSignature(const QStringList& values);

    // Actions once the document is checked out.
    void onNowCheckedOut();
    void onConfirmAddKnownMailbox();
    void onConfirmAddSchedule();
    void onConfirmAddScheduleDetails();
    void onConfirmAddFileBy();
    void onConfirmSaveSystemSettings();
    static bool stringIsInteger(const QString& text);

    // Document side.
    void checkout();
    void onCheckoutComplete();
    // Writes the changed documents locally; new accounts are uploaded only when asked (Save, not Cancel).
    bool flushChanges(bool uploadNewAccounts = true);
    void onSave();
    // The child folder of that name, ignoring case, its own children read again when an hour old or never
    // read.
    Gui::GuiDavFolderPtr getChild(const QString& name, const Gui::GuiDavFolderPtr& folder);
    // The name of the defaults document, as the server spells it.
    QString defaultsFileName() const;
    // After the check-in of Save-all: reports what was not returned, or trashes marked accounts and closes.
    void finishSave(const QList<Gui::GuiDavObjectPtr>& documents, bool checkedIn);
    void onCancel();
    void onCancelAdd();
    void onUnlock();
    void onHelp();
    void exitNow();
    void reloadPanelsWhenUnlocked(bool unlocked);
    int getRealRowFor(int row);
    int getRealTVSelectedRow();
    void bringInRHview();
    void hideRHview();
    // One step of the slide; false when the slide is over.
    bool bringInRHviewStep();
    bool hideRHviewStep();
    static int paneStep(int splitWidth) { return splitWidth / 50; }
    QIcon getImage(const QString& name) const { return EmailImportConnection::getImage(name); }

    // State, for the window's other parts and tests.
    void setEditorPanels(std::shared_ptr<EmailImportEditorPanels> panels) { m_panels = std::move(panels); }
    const std::vector<EmailImportConnectionPtr>& connections() const { return marrConnections; }
    std::vector<EmailImportConnectionPtr>& connections() { return marrConnections; }
    EmailImportConnectionPtr selectedEIC() const { return m_selectedEIC; }
    void setSelectedEIC(EmailImportConnectionPtr entry) { m_selectedEIC = std::move(entry); }
    const std::shared_ptr<EmailImportDefaults>& defaults() const { return m_defaults; }
    Gui::GuiDavObjectPtr defaultsDocument() const { return m_defaultsGDD; }
    std::vector<Element*>& rules() { return m_rules; }
    void setEdit(const QString& edit) { m_edit = edit; }
    const QString& edit() const { return m_edit; }
    const QString& onDataReturnedAction() const { return m_onDataReturnedAction; }
    void setOnDataReturnedAction(const QString& action) { m_onDataReturnedAction = action; }
    bool isEditing() const { return m_isEditing; }
    bool isReadOnly() const { return m_readOnly; }
    void setPendingDrop(const QList<int>& rows, int row);
    void setPreviouslySelectedMailboxRow(int row) { m_previouslySelectedMailboxRow = row; }
    // The navigator row a mailbox was last added to.
    const QString& previouslySelectedAccount() const { return m_previouslySelectedAccount; }
    void setPreviouslySelectedAccount(const QString& name) { m_previouslySelectedAccount = name; }
    QString currentTab() const;
    QString currentLeftTab() const;
    void selectTab(const QString& identifier);
    int splitPos() const { return m_splitPos; }
    void setSplitPos(int pos) { m_splitPos = pos; }

    // Account, template and mailbox editor.
    const Platform::Services& services() const { return m_services; }
    Gui::GuiDavClient* davConnection() const;
    EmailImportManagerWidgets& panelWidgets() const { return *m_ui; }
    FolderOutlineController* folderOutlineController() const { return m_folderOutlineController; }
    // `escapeButton`: the answer of Escape and the close button (-1: the one titled "Cancel", else "No").
    Platform::AlertAnswer panelAlert(const QString& title, const QString& message, const QStringList& buttons,
                                     const QString& name, int escapeButton = -1);
    void enableSaveAll() { enableSave(); }
    void setEditing(bool editing) { m_isEditing = editing; }
    const QString& encryptedPassword() const { return m_encryptedPassword; }
    const std::vector<std::shared_ptr<Gui::OCPropertyDef>>& fileTags() const { return m_filePropertyTags; }
    EmailImportEditorPanels* editorPanels() const { return m_panels.get(); }
    int selectedTableRow(const char* name) const { return selectedRowOf(name); }

    NSTableViewExController* connectionTVController() const { return m_connectionTV; }
    NSTableViewExController* mailboxTVController() const { return m_mailboxTV; }
    template <typename T> T* control(const char* name) const { return findChild<T*>(QLatin1String(name)); }
    TitledPopup* popup(const char* name) const { return control<TitledPopup>(name); }
    QLineEdit* field(const char* name) const;
    QPushButton* button(const char* name) const;
    QCheckBox* checkBox(const char* name) const;
    QTableWidget* table(const char* name) const;
    QSplitter* splitView() const { return m_splitView; }

    // Rule editor.
    QString tagDisplayName(const QString& name) const { return tagFromName(name); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool loadEmailConfiguration();
    void createControllers();
    void createFolderOutlineController();
    void buildWindow();
    void keepDividerFromTheEnds(QSplitter* split);
    void startReport(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params);
    void setBusy(bool busy, const QString& label = {});
    Platform::AlertAnswer alert(const QString& title, const QString& message, const QStringList& buttons,
                                const QString& name, int escapeButton = -1,
                                Platform::AlertStyle style = Platform::AlertStyle::Warning);
    Gui::GuiDavObjectPtr documentOfEdit() const;
    bool isDefaultsCheckedOutToMe() const;
    QString versionAtRead(const Gui::GuiDavObjectPtr& document) const;
    // Nothing after "No" to waiting for the read.
    std::optional<QString> reReadVersion(const Gui::GuiDavObjectPtr& document);
    // The accounts marked for removal that have a document to remove, and their names.
    std::vector<EmailImportConnectionPtr> accountsToRemove() const;
    QStringList markedForRemoval() const;
    QString localEmailFolder() const;
    QString tagFromName(const QString& name) const;
    void fillMailboxChoices(const QStringList& names, bool isPop);
    void reloadSchedulesTable();
    void reloadScheduleDetailsTable();
    void reloadFileByTable();
    void reloadKnownMailboxTable();
    void reloadRulesTable();
    int selectedRowOf(const char* name) const;
    void enableSave();
    void forEachSchedulePopup(const std::function<void(TitledPopup*)>& call);
    void forEachFileByPopup(const std::function<void(TitledPopup*)>& call);
    std::shared_ptr<EmailImportMailbox> selectedMailbox() const;
    void runDefaultsPromptAction(const QString& code);
    void runRuleAction(const QString& code);
    void runSystemAction(const QString& code);

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    QPointer<Gui::GuiActionController> m_controller;
    QPointer<QWidget> m_modalWindow;
    std::shared_ptr<EmailImportEditorPanels> m_panels;
    std::unique_ptr<EmailImportManagerWidgets> m_ui;

    bool m_isSupported = false;
    bool m_supportsFull = false;
    bool m_supportsLight = false;
    bool m_readOnly = false;
    bool m_isEditing = false;
    bool m_running = false;
    bool m_inRun = false;
    bool m_retired = false;
    Gui::GuiDavFolderPtr m_emailSyncFolder;
    Gui::GuiDavObjectPtr m_defaultsGDD;
    std::shared_ptr<EmailImportDefaults> m_defaults;
    // The defaults as they were read, serialised: a save writes them only when they differ.
    std::string m_defaultsAtRead;
    std::vector<EmailImportConnectionPtr> marrConnections;
    EmailImportConnectionPtr m_selectedEIC;
    std::vector<Element*> m_rules;
    QHash<QString, QString> mBlacklistedFiles;
    // The version of every document when the documents were read, by URL.
    QHash<QString, QString> m_versionsAtRead;
    // The documents this window checked out or uploaded, by URL: Save undoes only these check-outs.
    QSet<QString> m_checkoutsMadeHere;
    QString m_edit;
    std::vector<std::shared_ptr<Gui::OCPropertyDef>> m_filePropertyTags;
    QString m_onDataReturnedAction;
    // The last test sent and the answer given for it: set together when the answer arrives.
    QString m_previousParameterList;
    QString m_previousDataReturned;
    QString m_pendingParameterList;
    QString m_encryptedPassword;
    QList<int> m_pendingDropRows;
    int m_pendingRow = -1;
    int m_previouslySelectedMailboxRow = -1;
    QString m_previouslySelectedAccount;
    QString m_previouslySelectedSchedule;
    QString m_previouslySelectedFileby;
    QString m_previouslySelectedStdMailbox;
    Gui::GuiDavObjectPtr m_checkoutDocument;
    int m_splitPos = 0;

    NSTableViewExController* m_connectionTV = nullptr;
    NSTableViewExController* m_mailboxTV = nullptr;
    FolderOutlineController* m_folderOutlineController = nullptr;
    QSplitter* m_splitView = nullptr;
};

} // namespace VelLox::App
