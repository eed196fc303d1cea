/*
 * Runs the window in which e-mail import accounts, templates, rule sets and system defaults are
 * read from XML files and edited. The constructor builds the widgets, looks up the Email folder on
 * the server and starts a support check; prepareRun later reads the defaults file, then the
 * account files, and builds the rows of marrConnections from both. run shows the window only if
 * that succeeds and serves events until exitNow. Reports answer later: the code that starts one
 * leaves its purpose in m_onDataReturnedAction, and onDataReturned or onError reads and clears it.
 * m_defaults, m_defaultsGDD and m_filePropertyTags are shared by most of the filling code, so the
 * order of the reads matters.
 */
#include "app/mailimport/EmailImportManager.h"

#include "app/mailimport/EmailImportEditor.h"
#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/EmailImportSecrets.h"
#include "app/mailimport/FolderOutlineController.h"
#include "app/mailimport/NSTableViewExController.h"
#include "app/mailimport/ReportAnswerMonitorImpl.h"
#include "davclient/client/DavClientException.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/RunReportTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/transfer/SheetLoop.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace VelLox::App {

using namespace EmailImportXml;

namespace {

// Starting a report replaces it: the task holds its monitors weakly, so an earlier report's answer is
// then not delivered. Written on the main thread only.
std::shared_ptr<EMReportMonitor> s_emReportMonitor;


// The path has no leading slash because localEmailFolder joins it with QDir::filePath, which
// returns an absolute argument unchanged and would lose the local root.
QString emailFolderPath()
{
    return QStringLiteral("VelLoxConfig/Sync/Email");
}

// The secrets in the e-mail import documents are readable with the shared pass phrase: only the user reads
// the folder that receives them.
void makeOwnerOnlyFolder(const QString& path)
{
    QDir().mkpath(path);
    // setPermissions replaces the whole permission set, so a folder that already existed also
    // loses its group and other rights. The owner's execute bit has to stay: on Unix it is what
    // allows entering a folder and opening the files in it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// ---- TitledPopup -----------------------------------------------------------------------------------------

void TitledPopup::setTitle(const QString& title)
{
    // A title that is not in the list is shown through a temporary item, whose index is kept in
    // m_transient. The one from the previous call is removed first, so that titles which are no
    // real choices do not pile up.
    if (m_transient >= 0 && m_transient < count()) {
        const int transient = m_transient;
        // The index is forgotten before removeItem, because the removal can change the current
        // text and run connected slots; a slot that calls setTitle again then finds no stale
        // index.
        m_transient = -1;
        removeItem(transient);
    }
    m_transient = -1;
    const int found = findText(title, Qt::MatchExactly);
    if (found >= 0) {
        setCurrentIndex(found);
        return;
    }
    if (isEditable()) {
        setEditText(title);
        return;
    }
    // With the items A and B, setTitle("X") gives X, A, B and m_transient 0. A following
    // setTitle("B") removes X, finds B at index 1 and selects it.
    insertItem(0, title);
    m_transient = 0;
    setCurrentIndex(0);
}

void TitledPopup::addItemTitled(const QString& title)
{
    addItem(title);
}

void TitledPopup::removeItemTitled(const QString& title)
{
    const int found = findText(title, Qt::MatchExactly);
    if (found < 0)
        return;
    // m_transient is an index, so it has to follow the removal. Left alone it would name a
    // different item, and the next setTitle would delete that real choice.
    if (found == m_transient)
        m_transient = -1;
    else if (found < m_transient)
        --m_transient;
    removeItem(found);
}

// Leaves out the temporary item of setTitle, so that a title which was merely shown is not taken
// for one of the choices.
QStringList TitledPopup::itemTitles() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        if (i != m_transient)
            out << itemText(i);
    return out;
}

// Used in place of a plain clear(), which would leave m_transient pointing into the new items; the
// next setTitle would then remove one of them.
void TitledPopup::removeAllItems()
{
    m_transient = -1;
    clear();
}

// This explicit instantiation generates the template's members for this class in this translation
// unit, so other sources can link to them.
template class ReportAnswerMonitor<EmailImportManager>;

// ---- creation and support probe -------------------------------------------------------------------------

EmailImportManager::EmailImportManager(const Platform::Services& services, Gui::GuiDavClient* connection,
                                       QWidget* window, Gui::GuiActionController* controller)
    : QDialog(window),
      m_services(services),
      m_connection(connection),
      m_controller(controller),
      m_modalWindow(window),
      m_ui(std::make_unique<EmailImportManagerWidgets>())
{
    setObjectName(QStringLiteral("EmailImportManager"));
    setWindowTitle(tr("Email Import Configuration"));
    setWindowModality(Qt::WindowModal);
    EmailImportSecrets::useSettings(m_services.userDefaults);
    buildWindow();
    setEditorPanels(std::make_shared<EmailImportEditor>(*this));
    EmailImportDefaults::setConnection(connection);
    // Without a connection, or with protocol version 5 or lower, the window exists but has no
    // folder, lists or support check. itemsToDownLoad then returns nullopt because
    // m_emailSyncFolder is null.
    if (!connection || connection->protocolVersion() <= 5)
        return;
    createFolderOutlineController();
    // The two list controllers are created only when the Email folder was found. prepareRun
    // therefore tests their pointers before it uses them.
    if (loadEmailConfiguration())
        createControllers();
}

Gui::GuiDavClient* EmailImportManager::davConnection() const
{
    return m_connection;
}

EmailImportManager::~EmailImportManager()
{
    releaseCheckoutProcessor();
}

std::shared_ptr<EMReportMonitor> EmailImportManager::emReportMonitor()
{
    return s_emReportMonitor;
}

// This state outlives a single window, so a manager created later in the same process would
// otherwise start with what an earlier one left behind.
void EmailImportManager::resetProcessWideState()
{
    s_emReportMonitor.reset();
    releaseCheckoutProcessor();
    EmailImportDefaults::resetProcessWideState();
    EmailImportSecrets::reset();
}

QString EmailImportManager::storedKeyMarker()
{
    return tr("(stored)");
}

// A field that still shows the marker was not retyped, so the stored value, already encrypted, is
// handed back as it is; other text is encrypted as a new key. Encrypting the marker itself would
// replace the real key with the text "(stored)". The marker is translated, so the text put in the
// field and the text compared here must both come from storedKeyMarker.
QString EmailImportManager::protectedKey(const QString& typed, const QString& stored)
{
    return typed == storedKeyMarker() ? stored : encryptAndBase64String(typed);
}

QString EmailImportManager::encryptAndBase64String(const QString& plain)
{
    return EmailImportSecrets::encryptAndBase64String(plain);
}

std::optional<QString> EmailImportManager::revertBase64AndDecryptString(const QString& stored)
{
    return EmailImportSecrets::revertBase64AndDecryptString(stored);
}

void EmailImportManager::buildWindow()
{
    // The widgets have to exist before the rest of this method, which finds them by name to
    // connect them.
    buildEmailImportWindow(this, *m_ui);
    // The sliding right-hand pane is the folder chooser beside the add-mailbox form and the rule editor.
    m_splitView = findChild<QSplitter*>(QStringLiteral("innerSplitView"));
    m_ui->splitHeading->setText(QString());
    selectTab(QStringLiteral("blank"));
    connect(button("saveAllChangesButton"), &QPushButton::clicked, this, [this] { onSave(); });
    connect(button("cancelButton"), &QPushButton::clicked, this, [this] { onCancel(); });
    for (QPushButton* cancel : m_ui->addPanelCancels)
        connect(cancel, &QPushButton::clicked, this, [this] { onCancelAdd(); });
    connect(button("helpButton"), &QPushButton::clicked, this, [this] { onHelp(); });
    connect(button("addKnownMailboxConfirm"), &QPushButton::clicked, this, [this] { onConfirmAddKnownMailbox(); });
    connect(button("addScheduleConfirm"), &QPushButton::clicked, this, [this] { onConfirmAddSchedule(); });
    connect(button("addScheduleDetailsConfirm"), &QPushButton::clicked, this,
            [this] { onConfirmAddScheduleDetails(); });
    connect(button("addFileByConfirm"), &QPushButton::clicked, this, [this] { onConfirmAddFileBy(); });
    connect(button("defConfirmButton"), &QPushButton::clicked, this, [this] { onConfirmSaveSystemSettings(); });
    // m_edit is set before checkout(), so the purpose of the checkout is on record by the time it
    // starts. The fields are not unlocked here.
    connect(button("defEditButton"), &QPushButton::clicked, this, [this] {
        m_edit = QStringLiteral("editdefaults");
        checkout();
    });
    // Undo needs no saved copy: the fields are filled again from m_defaults, which drops
    // unconfirmed typing, and are locked by the false argument.
    connect(button("defUndoButton"), &QPushButton::clicked, this, [this] { populateDefaults(false); });
    // currentTextChanged is emitted for changes made by code too, so a setTitle on these popups
    // runs the same handler as a choice by the user.
    connect(popup("eaOauthPopup"), &QComboBox::currentTextChanged, this, [this] { onConnectionOauthChanged(); });
    connect(popup("actOauthPopup"), &QComboBox::currentTextChanged, this, [this] { onTemplateOauthChanged(); });
    for (const char* name : {"aeaUsername", "aeaPassword", "eaUsername", "eaPassword", "ruDescription"}) {
        QLineEdit* edit = field(name);
        // textEdited is emitted for typing but not for setText, so filling a panel from an element
        // does not count as an edit by the user.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { controlTextDidChange(edit); });
    }
    for (const char* name : {"rulesTable", "schedulesTable", "fileByDefinitionsTable", "mailboxDefinitionsTable"}) {
        QTableWidget* t = table(name);
        connect(t, &QTableWidget::cellDoubleClicked, this, [this, t] { onDoubleClick(t); });
    }
    // The details table shows the items of the selected schedule, so it has to be filled again
    // whenever the selection moves.
    connect(table("schedulesTable"), &QTableWidget::itemSelectionChanged, this,
            [this] { reloadScheduleDetailsTable(); });
    keepDividerFromTheEnds(findChild<QSplitter*>(QStringLiteral("splitView")));
    keepDividerFromTheEnds(m_splitView);
}

void EmailImportManager::keepDividerFromTheEnds(QSplitter* split)
{
    if (!split)
        return;
    connect(split, &QSplitter::splitterMoved, this, [split] {
        // A divider moved by the user keeps 200 points from either end.
        const QList<int> sizes = split->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Up to a total of 400 there is no room for two panes of 200, and std::clamp requires its
        // lower bound not to exceed the upper one: a total of 300 would give the bounds 200 and
        // 100. With sizes of 120 and 680 the total is 800, the bounds are 200 and 600, and the
        // result is 200 and 600.
        if (total > 400 && (sizes.value(0) < 200 || sizes.value(1) < 200)) {
            const int first = std::clamp(sizes.value(0), 200, total - 200);
            // setSizes does not emit splitterMoved, so this correction does not call itself. For
            // the same reason code can still fold a pane to 0, as onDataReturned does with
            // m_splitView.
            split->setSizes({first, total - first});
        }
    });
}

void EmailImportManager::createFolderOutlineController()
{
    // A second call keeps the existing controller, together with the handlers already registered
    // on it.
    if (m_folderOutlineController)
        return;
    m_folderOutlineController = new FolderOutlineController(this);
    m_folderOutlineController->setOnChange([this] { onChangeOutlineFolder(); }, this);
    m_folderOutlineController->allowEditWhen(
        FolderOutlineController::untitledFolder(),
        [this] { onChangeEditStatus(FolderOutlineController::isEditing()); }, this);
}

void EmailImportManager::createControllers()
{
    // Each controller gets one handler for a new selection and one that receives a text. Their
    // views are not part of the window yet: prepareRun adds them to the layouts.
    m_mailboxTV = new NSTableViewExController(m_ui->mailboxesCustomView);
    m_mailboxTV->setObjectName(QStringLiteral("mailboxTVController"));
    m_mailboxTV->setOnChangeSetOnNudgeForTarget([this] { onSelectMailbox(); },
                                                [this](const QString& text) { onNotifedByMailboxTableView(text); },
                                                this);
    m_mailboxTV->setUsesAlternatingRowBackgroundColors(true);
    m_connectionTV = new NSTableViewExController(m_ui->connectionsCustomView);
    m_connectionTV->setObjectName(QStringLiteral("connectionTVController"));
    m_connectionTV->setOnChangeSetOnNudgeForTarget(
        [this] { onSelectConnection(); }, [this](const QString& text) { onNotifedByConnectionTableView(text); },
        this);
}

Gui::GuiDavFolderPtr EmailImportManager::getChild(const QString& name, const Gui::GuiDavFolderPtr& folder)
{
    if (!folder)
        return nullptr;
    // The name is compared without regard to letter case, and the loop runs to the end, so of
    // several matches the last one is used. The null test above lets callers pass the result of
    // another getChild straight in.
    Gui::GuiDavFolderPtr child;
    for (const Gui::GuiDavFolderPtr& candidate : folder->folders())
        if (candidate->baseName().compare(name, Qt::CaseInsensitive) == 0)
            child = candidate;
    // Folders and documents made on the server since they were read, an hour ago or never, are read first.
    constexpr std::int64_t s_childrenReadAge = 3600;
    if (child && m_connection && child->davObject() &&
        child->davObject()->needsChildUpdate(s_childrenReadAge)) {
        m_connection->forceChildUpdate(child);
        // Given up, the folder is not found: the opening stops, and its caller says so.
        if (!m_connection->nonBlockingWaitAllWithWarnAfter(0))
            return nullptr;
    }
    return child;
}

bool EmailImportManager::loadEmailConfiguration()
{
    const Gui::GuiDavFolderPtr root = m_connection->root();
    const auto childFolder = [this](const Gui::GuiDavFolderPtr& parent, const QString& name) {
        return getChild(name, parent);
    };
    const Gui::GuiDavFolderPtr config = childFolder(root, QStringLiteral("VelLoxConfig"));
    if (!config) {
        NorvikLog(9, "Unable to find VelLoxConfig");
        return false;
    }
    // A missing Sync folder needs no test of its own: the inner call returns null, the outer one
    // passes it on, and the check below catches both cases.
    m_emailSyncFolder = childFolder(childFolder(config, QStringLiteral("Sync")), QStringLiteral("Email"));
    if (!m_emailSyncFolder)
        return false;
    // An administrator gets both levels without a look at the marker entries, which matter for
    // other users only.
    if (m_connection->isAdminUser()) {
        m_supportsFull = true;
        m_supportsLight = true;
    } else {
        // The mere presence of a document or folder with one of these names turns the level on;
        // its content is not read. Letter case does not count, and both levels can be on together.
        static const QStringList full = {QStringLiteral("$config_full.txt"), QStringLiteral("$config_full")};
        static const QStringList light = {QStringLiteral("$config_light.txt"), QStringLiteral("$config_lite.txt"),
                                          QStringLiteral("$config_light"), QStringLiteral("$config_lite")};
        for (const Gui::GuiDavDocumentPtr& child : m_emailSyncFolder->documents()) {
            const QString name = child->baseName();
            if (full.contains(name, Qt::CaseInsensitive))
                m_supportsFull = true;
            if (light.contains(name, Qt::CaseInsensitive))
                m_supportsLight = true;
        }
        for (const Gui::GuiDavFolderPtr& child : m_emailSyncFolder->folders()) {
            const QString name = child->baseName();
            m_supportsFull = m_supportsFull || full.contains(name, Qt::CaseInsensitive);
            m_supportsLight = m_supportsLight || light.contains(name, Qt::CaseInsensitive);
        }
    }
    // Set before startReport, because onDataReturned uses it to tell this answer from that of an
    // account test. The method returns true without waiting, so m_isSupported is settled later,
    // when the answer or an error arrives.
    m_onDataReturnedAction = QStringLiteral("checkSupport");
    startReport("_System/mmSettings", {});
    return true;
}

void EmailImportManager::startReport(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& params)
{
    // Without a client nothing is started, so no answer and no error will follow.
    if (!m_connection || !m_connection->client())
        return;
    auto task = DavClient::RunReportTask::create(m_connection->client(), name, params);
    auto monitor = std::make_shared<EMReportMonitor>(this, m_services.mainThread);
    // The static pointer has to take the monitor before this function ends. The task holds it
    // weakly, so with the local pointer alone it would be destroyed on return and the answer would
    // reach nobody.
    s_emReportMonitor = monitor;
    task->addMonitor(monitor);
    m_connection->startTask(task);
}

void EmailImportManager::onDataReturned(const QString& answer)
{
    setBusy(false);
    m_previousDataReturned = answer;
    button("amfGetValuesButton")->setText(tr("See Dropdown"));
    // The support check ends here, before the code below that treats the answer as an account test
    // and could show alerts or fill the mailbox list.
    if (m_onDataReturnedAction == u"checkSupport") {
        m_isSupported = !answer.contains(QStringLiteral("<F1>ERROR"));
        m_onDataReturnedAction.clear();
        return;
    }
    // The answer belongs to the values it was asked for.
    m_previousParameterList = m_pendingParameterList;
    button("eaTestButton")->setEnabled(true);
    button("aeaTestButton")->setEnabled(true);
    button("aeaNextButton")->setEnabled(true);
    const TestAnswer parsed = parseTestAnswer(answer);
    // The action is copied and then cleared before any alert or panel is run. A new report started
    // from there can set its own action without this handler wiping it afterwards.
    const QString action = m_onDataReturnedAction;
    m_onDataReturnedAction.clear();
    if (!parsed.success.isEmpty()) {
        m_ui->busyLabel->setText(tr("Connection Confirmed"));
        m_ui->busyLabel->show();
    } else if (action == u"GetValues") {
        // A failed "GetValues" is reported in the label instead of an alert, and the method goes
        // on: the mailbox list is still filled, with the entries that do not depend on the server.
        m_ui->busyLabel->setText(tr("Unable to Confirm Connection"));
        m_ui->busyLabel->show();
        // The parameters and answer were stored above as if they were good. Both are dropped so
        // that a failed answer is not kept as the result for these values.
        m_previousParameterList.clear();
        m_previousDataReturned.clear();
        button("amfGetValuesButton")->setText(tr("Try Again"));
        button("amfGetValuesButton")->setEnabled(true);
    } else if (action == u"Confirming") {
        // "Edit" is button 0 and also the Escape choice; it returns and leaves the panel as it is.
        // "Force" falls through to the code below and continues as if the test had passed.
        const auto answerButton =
            alert(tr("Test Failed... "),
                  tr("Either the credentials are incorrect or you are not connected to the internet"),
                  {tr("Edit"), tr("Force")}, QStringLiteral("testFailedConfirmingAlert"), 0);
        if (answerButton.button == 0)
            return;
    } else {
        const auto answerButton =
            alert(tr("Test Failed"),
                  tr("Either the credentials are incorrect or you are not connected to the internet"),
                  {tr("OK"), tr("Details")}, QStringLiteral("testFailedAlert"), 0);
        // "Details" shows the report's raw answer. Either way the method then returns, so after
        // this kind of failure the mailbox list stays as it was.
        if (answerButton.button == 1)
            alert(tr("Details"), answer, {tr("OK")}, QStringLiteral("testDetailsAlert"));
        return;
    }
    // With an account selected the test came from the edit panel, otherwise from the add panel, so
    // the account type is read from the popup of the panel in use.
    const QString type = m_selectedEIC ? popup("eaTypePopup")->title() : popup("aeaTypePopup")->title();
    fillMailboxChoices(parsed.mailboxes, type == u"POP");
    if (action == u"Info") {
        alert(tr("Test Succeeded"), parsed.success, {tr("OK")}, QStringLiteral("testSucceededAlert"), -1,
              Platform::AlertStyle::Informational);
    } else if (action == u"Confirming") {
        // For an existing account the folder chooser is folded away, by giving the first pane the
        // full width, and the mailbox form is shown. For a new account the panels move on to their
        // second step.
        if (m_selectedEIC) {
            m_splitView->setSizes({m_splitView->width(), 0});
            selectTab(QStringLiteral("splitview"));
        } else if (m_panels) {
            m_panels->nextAddConnection2();
        }
    }
}

// POP gets a single fixed entry. Otherwise the order is an empty entry, the known mailboxes from
// the defaults, the custom entry for administrators, a separator, and then the names read from the
// server.
void EmailImportManager::fillMailboxChoices(const QStringList& names, bool isPop)
{
    TitledPopup* mailbox = popup("amfMailbox");
    mailbox->removeAllItems();
    if (isPop) {
        mailbox->addItem(QStringLiteral("POP"));
    } else {
        mailbox->addItem(QString());
        if (m_defaults)
            for (const Element* known : m_defaults->stdmailboxes())
                mailbox->addItem(attribute(known, "key"));
        if (m_connection && m_connection->isAdminUser())
            mailbox->addItem(tr("(Custom Value or Pattern)"));
        mailbox->insertSeparator(mailbox->count());
        // Names that start with "~" are held back and listed after the others. INBOX, ~Shared,
        // Sent becomes INBOX, Sent, a separator, ~Shared.
        QStringList tilde;
        for (const QString& name : names) {
            if (name.startsWith(u'~'))
                tilde << name;
            else
                mailbox->addItem(name);
        }
        if (!tilde.isEmpty()) {
            mailbox->insertSeparator(mailbox->count());
            mailbox->addItems(tilde);
        }
        if (!names.isEmpty())
            mailbox->insertSeparator(mailbox->count());
    }
    mailbox->setEnabled(true);
}

void EmailImportManager::onError(const DavClient::DavClientException& error)
{
    setBusy(false);
    // Nothing waits for this answer any more: the test buttons and the mailbox list are usable again.
    button("eaTestButton")->setEnabled(true);
    button("aeaTestButton")->setEnabled(true);
    button("aeaNextButton")->setEnabled(true);
    popup("amfMailbox")->setEnabled(true);
    // Cleared so that a later answer cannot be stored under the values of the failed request.
    // m_previousParameterList stays, since the last good answer still belongs to it.
    m_pendingParameterList.clear();
    // A support check that ends in an error counts as not supported, the same result as an error
    // text in the answer.
    if (m_onDataReturnedAction == u"checkSupport")
        m_isSupported = false;
    m_onDataReturnedAction.clear();
    if (m_connection)
        m_connection->onUpdateError(error);
}

// Being idle hides the label whatever text is given, and being busy shows it only with a text.
// onDataReturned therefore calls this first and shows its own result in the label afterwards; in
// the reverse order the result would be hidden.
void EmailImportManager::setBusy(bool busy, const QString& label)
{
    m_ui->busyIndicator->setVisible(busy);
    m_ui->busyLabel->setVisible(busy && !label.isEmpty());
    if (!label.isEmpty())
        m_ui->busyLabel->setText(label);
}

Platform::AlertAnswer EmailImportManager::alert(const QString& title, const QString& message,
                                                const QStringList& buttons, const QString& name,
                                                int escapeButton, Platform::AlertStyle style)
{
    // Without an alert service nothing is shown and the caller gets a default-constructed answer.
    if (!m_services.alerts)
        return {};
    Platform::AlertRequest request;
    request.style = style;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.objectName = name;
    request.escapeButton = escapeButton;
    return m_services.alerts->run(request);
}

// Gives the panels access to alert() in its default style; a caller that needs another style has
// to use alert() itself.
Platform::AlertAnswer EmailImportManager::panelAlert(const QString& title, const QString& message,
                                                     const QStringList& buttons, const QString& name,
                                                     int escapeButton)
{
    return alert(title, message, buttons, name, escapeButton);
}

// ---- opening ------------------------------------------------------------------------------------------------

std::optional<QList<Gui::GuiDavObjectPtr>> EmailImportManager::itemsToDownLoad()
{
    // nullopt means that the window cannot be opened, as opposed to a list of things to fetch. An
    // administrator fetches the whole Email folder, other users the defaults document and their
    // own folder.
    if (!m_emailSyncFolder || !m_connection)
        return std::nullopt;
    if (m_connection->isAdminUser())
        return QList<Gui::GuiDavObjectPtr>{m_emailSyncFolder};
    const Gui::GuiDavObjectPtr defaults = m_emailSyncFolder->getChild(QStringLiteral("emailsync.xml"));
    // The defaults document is required: without it prepareRun could not build the window, so a
    // user who cannot see it is told before anything is fetched.
    if (!defaults) {
        alert(tr("VelLox Email Import"), tr("Access Denied"), {tr("OK")}, QStringLiteral("accessDeniedAlert"));
        return std::nullopt;
    }
    QList<Gui::GuiDavObjectPtr> items{defaults};
    for (const Gui::GuiDavFolderPtr& folder : m_emailSyncFolder->folders())
        if (folder->baseName() == m_connection->login())
            items << folder;
    // The folder is created and restricted before the list is returned, so files downloaded from
    // that list arrive in a folder that is already closed to others.
    makeOwnerOnlyFolder(localEmailFolder());
    return items;
}

// Requires m_connection to be set; itemsToDownLoad and prepareRun test it before they call this.
QString EmailImportManager::localEmailFolder() const
{
    return QDir(m_connection->localPathOfDavObject(nullptr)).filePath(emailFolderPath());
}

// A parent of 1200 by 900 gives a width of 1200 - 3 - 100 = 1097 and a height of max(837, 600) -
// 50 = 787. A parent 500 high still gives 600 - 50 = 550, the smallest height possible; the width
// has no such floor.
QSize EmailImportManager::windowSizeFor(const QSize& parent)
{
    const int height = std::max(parent.height() - 63, 600) - 50;
    const int width = (parent.width() - 3) - 100;
    return {width, height};
}

bool EmailImportManager::prepareRun()
{
    if (!m_connection)
        return false;
    // Folders downloaded for an administrator get the same protection.
    makeOwnerOnlyFolder(localEmailFolder());
    // The root's own list only: marking the whole tree stale made readFiles read every user folder again
    // (its properties, then its children) right after the download had listed it.
    m_connection->forceBasicUpdate(m_connection->root());
    m_connection->requestChildUpdate(m_connection->root());
    if (m_folderOutlineController) {
        m_ui->folderOutlineView->layout()->addWidget(m_folderOutlineController->outlineView());
        m_folderOutlineController->setEnabled(true);
        m_folderOutlineController->expandFolder(QStringLiteral("Contents"), m_connection);
    }
    if (m_connectionTV)
        m_connectionTV->setEnabled(true);
    if (m_mailboxTV)
        m_mailboxTV->setEnabled(true);
    // There is nothing to save yet. readFiles, called below, turns the button on again if
    // documents are already checked out to this user.
    button("saveAllChangesButton")->setEnabled(false);
    // Confirming and undoing belong to an edit under way.
    for (const char* name : {"eaUndoButton", "eaConfirmButton", "ctUndoButton", "ctConfirmButton", "ctRemoveButton"})
        button(name)->setEnabled(false);
    if (m_modalWindow) {
        // The same size serves as start and minimum, so the user can enlarge the window but not
        // shrink it below the computed size.
        const QSize size = windowSizeFor(m_modalWindow->size());
        resize(size);
        setMinimumSize(size);
    }
    const bool admin = m_connection->isAdminUser();
    checkBox("testOnNextButton")->setVisible(admin);
    checkBox("testOnConfirmButton")->setVisible(admin);
    if (admin)
        m_ui->connectionsTableHeading->setText(tr("All Connections, Templates etc"));

    // The defaults come first: the template and schedule popups and the administrator's rows below
    // are all built from m_defaults, and without it the window is of no use.
    readDefaults();
    if (!m_defaults) {
        alert(tr("Email Connections"), tr("Unable to read the defaults file!"), {tr("OK")},
              QStringLiteral("noDefaultsAlert"));
        // m_running is not set yet, so while the window is hidden exitNow has nothing to close. It
        // is the false result that keeps run from opening it.
        exitNow();
        return false;
    }
    for (const Element* tmpl : m_defaults->templates()) {
        const QString key = attribute(tmpl, "key");
        if (!key.isEmpty()) {
            popup("eaTemplatePopup")->addItem(key);
            popup("aeaTemplatePopup")->addItem(key);
        }
    }
    for (const Element* schedule : m_defaults->schedules()) {
        const QString key = attribute(schedule, "key");
        if (!key.isEmpty())
            forEachSchedulePopup([&key](TitledPopup* p) { p->addItem(key); });
    }
    marrConnections.clear();
    // The count is taken before the reads, so that a wait given up at some point in between is
    // noticed even if readFiles itself returned true. A partly read list would look like a
    // complete one.
    const int stops = m_connection->stoppedWaits();
    if (!readFiles() || m_connection->stoppedWaitingSince(stops)) {
        m_connection->tellStoppedWaiting(tr("Email Connections"),
                                         tr("the e-mail accounts were not read, so the window does not open."));
        exitNow();
        return false;
    }
    // These rows are added after readFiles for two reasons: it empties marrConnections, and it
    // finds m_defaultsGDD, which the template and rule-set rows are tied to. Each group is a
    // header row without an element, followed directly by its entries.
    if (admin) {
        auto header = EmailImportConnection::initAsTemplate(nullptr, nullptr, tr("Connection Templates"));
        header->setCanExpand(true);
        header->setCanAdd(true);
        marrConnections.push_back(header);
        for (Element* tmpl : m_defaults->templates()) {
            // An element without a key cannot be shown or chosen by name, so it gets no row, just
            // as it gets no popup entry.
            if (!hasAttribute(tmpl, "key"))
                continue;
            auto entry = EmailImportConnection::initAsTemplate(m_defaults->xmlDocument(), tmpl, attribute(tmpl, "key"));
            entry->setGuiDavObject(m_defaultsGDD);
            marrConnections.push_back(entry);
        }
        auto rules = EmailImportConnection::initAsStdRule(nullptr, nullptr, tr("Standard Rulesets"));
        rules->setCanExpand(true);
        rules->setCanAdd(true);
        marrConnections.push_back(rules);
        for (Element* set : m_defaults->stdrulesets()) {
            if (!hasAttribute(set, "key"))
                continue;
            auto entry = EmailImportConnection::initAsStdRule(m_defaults->xmlDocument(), set, attribute(set, "key"));
            entry->setGuiDavObject(m_defaultsGDD);
            marrConnections.push_back(entry);
        }
        auto system = EmailImportConnection::initAsString(tr("System"), QStringLiteral("other"));
        system->setCanExpand(true);
        system->setCanRemove(false);
        marrConnections.push_back(system);
        // Each entry holds the title, the type string given to the row and the subheading. The
        // rows have no XML element behind them and cannot be removed.
        const std::vector<std::tuple<QString, QString, QString>> entries = {
            {tr("Mailbox Patterns"), QStringLiteral("mbpattern"), tr("Common Mailbox Patterns")},
            {tr("File-By Definitions"), QStringLiteral("fbdefinition"), tr("Subfolders created")},
            {tr("Schedules"), QStringLiteral("schedules"), tr("Days, Times, Frequencies")},
            {tr("Defaults"), QStringLiteral("defaults"), tr("System Defaults")}};
        for (const auto& [title, type, subheading] : entries) {
            auto entry = EmailImportConnection::initAsString(title, type);
            entry->setServerName(subheading);
            entry->setCanRemove(false);
            marrConnections.push_back(entry);
        }
    }
    rebuildConnectionTVData();
    // An administrator can assign a new account to any user of the server; everyone else is
    // offered their own name only.
    TitledPopup* users = popup("aeaAssignedUserPopup");
    users->removeAllItems();
    if (admin && m_connection->client()) {
        for (const auto& user : m_connection->client()->getUsers())
            users->addItem(QString::fromStdString(user.getUsername()));
    } else {
        users->addItem(m_connection->userName());
    }
    // If the list does not contain the current user, setTitle shows the name as a temporary item,
    // so the popup still starts on it.
    users->setTitle(m_connection->userName());
    // createControllers makes both controllers together, so testing one pointer is enough for
    // both.
    if (m_connectionTV) {
        m_ui->connectionsCustomView->layout()->addWidget(m_connectionTV->tableView());
        m_ui->mailboxesCustomView->layout()->addWidget(m_mailboxTV->tableView());
        m_connectionTV->reloadData();
        m_mailboxTV->reloadData();
        // Row 0 is the "Email Accounts" header. A user with one account has two rows and starts on
        // row 1, the account itself; with no account there is one row and the header is selected.
        // An administrator starts on the header, which is collapsed for them.
        m_connectionTV->selectRow(marrConnections.size() >= 2 && !admin ? 1 : 0);
    }
    // Called directly so that the right-hand side is filled even when there are no list
    // controllers to report a selection.
    onSelectConnection();
    // Set only after every step has succeeded. run waits on it, and exitNow uses it to decide
    // whether there is something to close.
    m_running = true;
    return true;
}

void EmailImportManager::run()
{
    // Tells retire that this frame is on the stack, so that the object is not deleted while run is
    // still using it. The flag is cleared below, and only then is a pending deletion posted.
    m_inRun = true;
    // Retired during the reads: the window is not shown.
    if (prepareRun() && !m_retired) {
        open();
        // The window is window-modal; events are served until exitNow closes it.
        if (m_running)
            Gui::waitUntilFinished(*this, m_services.modalGate);
    }
    m_inRun = false;
    // Posted from this frame, the deletion waits for the caller's loop, not for one nested in this run.
    if (m_retired)
        deleteLater();
}

void EmailImportManager::retire()
{
    // The exchange lets the first call through and turns later ones into no-ops, so neither the
    // closing nor the deletion is requested twice.
    if (std::exchange(m_retired, true))
        return;
    if (!m_inRun) {
        deleteLater();
        return;
    }
    // Inside run only the wait is ended and run does the deleting. If prepareRun is still reading,
    // there may be nothing to close; the m_retired test in run then keeps the window from opening.
    exitNow();
}

void EmailImportManager::exitNow()
{
    // The flag is cleared before done(), whose signals can run other code; that code then sees the
    // window as already finished. done() also avoids reject(), which would lead back to Cancel.
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning || isVisible())
        done(QDialog::Accepted);
}

void EmailImportManager::closeEvent(QCloseEvent* event)
{
    // Closing goes through Cancel, which asks about pending changes.
    event->ignore();
    onCancel();
}

// QDialog calls this for the Escape key. The base version is not called, so the window stays open
// unless onCancel decides to close it.
void EmailImportManager::reject()
{
    onCancel();
}

// ---- reading ------------------------------------------------------------------------------------------------

QString EmailImportManager::defaultsFileName() const
{
    // The server's own spelling: its working copy has the same name, whatever the letter case.
    Gui::GuiDavObjectPtr document = m_defaultsGDD;
    // prepareRun reads the defaults before readFiles has set m_defaultsGDD, so on the first read
    // the document is looked up in the folder here.
    if (!document && m_emailSyncFolder)
        document = m_emailSyncFolder->getChild(QStringLiteral("emailsync.xml"));
    return document ? document->baseName() : QStringLiteral("emailsync.xml");
}

void EmailImportManager::readDefaults()
{
    const QString path = QDir(localEmailFolder()).filePath(defaultsFileName());
    QString error;
    const Document document = parseFile(path, &error);
    // On a parse failure m_defaults is left alone. On the first read that leaves it null, which
    // prepareRun reports; after an earlier success the old defaults stay in use and the popups are
    // filled from them again.
    if (!document) {
        NorvikLog(9, "{}", error);
    } else {
        m_defaults = EmailImportDefaults::initWithXMLDocument(document);
        // Written out straight after parsing, before the panels can change the document, so it
        // records the defaults as they were read.
        m_defaultsAtRead = document->toBytes(XML_Document::Layout::Pretty);
    }
    if (!m_defaults)
        return;
    // The popups are emptied before each fill, so reading the defaults again does not double their
    // entries.
    for (const char* name : {"mailboxAttachments", "amfAttachments", "defAttachments"})
        popup(name)->removeAllItems();
    for (const QString& prompt : m_defaults->attachments()) {
        // The file's word "default", in any letter case, is shown as the system default text that
        // the other popups use.
        const QString shown = prompt.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0 ? s_systemDefault : prompt;
        popup("mailboxAttachments")->addItem(shown);
        popup("amfAttachments")->addItem(shown);
        // The defaults panel does not offer this entry: it is where the system default is set, so
        // the value cannot refer to itself.
        if (shown != s_systemDefault)
            popup("defAttachments")->addItem(shown);
    }
    for (const char* name : {"rlSubfolder", "amfSubfolder", "defSubfolder"})
        popup(name)->removeAllItems();
    popup("rlSubfolder")->addItems({s_currentDefault, QStringLiteral("(None)")});
    popup("amfSubfolder")->addItems({s_systemDefault, QStringLiteral("(None)")});
    for (const Element* subfolder : m_defaults->subfolders())
        forEachFileByPopup([subfolder](TitledPopup* p) { p->addItem(attribute(subfolder, "key")); });
    // Added after the loop so that the system default comes last in the rule popup, while the
    // current default and "(None)" stay at the top. In the mailbox popup the system default comes
    // first.
    popup("rlSubfolder")->addItem(s_systemDefault);

    std::vector<std::shared_ptr<Gui::OCPropertyDef>> all;
    if (m_connection) {
        const Gui::PropertyDefArray tags = m_connection->allMetaTags();
        for (const auto& tag : tags.items())
            all.push_back(tag);
    }
    // The walk starts at the tags that are in no group and flattens the groups. Its result is kept
    // because tagFromName searches it and the three tag popups are filled from it in this order.
    m_filePropertyTags = walkFileProperties(all, QString(), 20);
    std::sort(m_filePropertyTags.begin(), m_filePropertyTags.end(),
              [](const auto& a, const auto& b) { return a->compareByName(*b) < 0; });
    for (const char* name : {"amfTag", "rlTag", "defTag"})
        popup(name)->removeAllItems();
    for (const auto& tag : m_filePropertyTags)
        for (const char* name : {"amfTag", "rlTag", "defTag"})
            popup(name)->addItem(tag->displayName());

    popup("rlStdRuleset")->removeAllItems();
    for (const Element* set : m_defaults->stdrulesets())
        if (hasAttribute(set, "key"))
            popup("rlStdRuleset")->addItem(attribute(set, "key"));

    // The text grows line by line with the defaults that have a value, so an unset one gets no
    // line. Some controls also get a tip for their own value alone.
    QString tip = tr("The \"System Defaults\" are set by the Administrator and may change.  The current values are:");
    const QString indent = QStringLiteral("\n    ");
    if (!m_defaults->subfolder().isEmpty()) {
        tip += indent + tr("File By:") + m_defaults->subfolder();
        popup("rlSubfolder")->setToolTip(tr("System Default: %1").arg(m_defaults->subfolder()));
    }
    if (!m_defaults->velloxfolder().isEmpty()) {
        tip += indent + tr("In Folder:") + m_defaults->velloxfolder();
        field("rlPath")->setToolTip(tr("System Default: %1").arg(m_defaults->velloxfolder()));
    }
    if (!m_defaults->deduplicateRule().isEmpty()) {
        // "yes" means deduplication across folders; any other value that is not empty means within
        // one folder. populateDefaults reads the rule the same way.
        const bool cross = m_defaults->deduplicateRule() == u"yes";
        tip += indent + (cross ? tr("Always Deduplicate") : tr("Deduplicate in Folder"));
        popup("mailboxDedups")->setToolTip(cross ? tr("System Default: Deduplicate Cross Folders")
                                                 : tr("System Default: Deduplicate if in Same Folder"));
    }
    if (!m_defaults->attachmentRule().isEmpty()) {
        tip += indent + m_defaults->attachmentRule() + tr(" Attachments");
        popup("mailboxAttachments")->setToolTip(tr("System Default: %1 Attachments").arg(m_defaults->attachmentRule()));
    }
    if (!m_defaults->tagName().isEmpty()) {
        if (m_defaults->tagName().compare(QStringLiteral("(none)"), Qt::CaseInsensitive) == 0) {
            tip += indent + tr("Do not add a Tag");
            popup("rlTagAction")->setToolTip(tr("System Default: Do not add a Tag"));
        } else {
            tip += indent + tr("Add Tag:") + tagFromName(m_defaults->tagName());
            if (!m_defaults->tagValue().isEmpty()) {
                tip += indent + tr("With Value:") + m_defaults->tagValue();
                popup("rlTagAction")
                    ->setToolTip(tr("System Default: Add Tag: %1 With Value: %2")
                                     .arg(tagFromName(m_defaults->tagName()), m_defaults->tagValue()));
            }
        }
    }
    checkBox("amfUseSystemDefaults")->setToolTip(tip);
    // Comes after the fills above, because it selects titles in the attachment, file-by and tag
    // popups and needs m_filePropertyTags to turn the tag's internal name into the shown one.
    populateDefaults(false);
    reloadSchedulesTable();
    reloadKnownMailboxTable();
    reloadFileByTable();
}

// A name that matches no editable tag is returned unchanged, so a default that refers to a tag no
// longer offered still shows something.
QString EmailImportManager::tagFromName(const QString& name) const
{
    for (const auto& tag : m_filePropertyTags)
        if (tag->tagName() == name)
            return tag->displayName();
    return name;
}

// Collects the editable tags of one group and, by recursion, those of the groups inside it. With a
// group A that holds tag X, the call for the empty group meets A, the call for A returns X, and
// the result holds X but not A.
std::vector<std::shared_ptr<Gui::OCPropertyDef>>
EmailImportManager::walkFileProperties(const std::vector<std::shared_ptr<Gui::OCPropertyDef>>& tags,
                                       const QString& group, int depth)
{
    std::vector<std::shared_ptr<Gui::OCPropertyDef>> out;
    // The limit ends the recursion when groups contain each other in a circle. Starting at 20, the
    // levels 20 down to 0 are searched and anything deeper is left out.
    if (depth < 0)
        return out;
    for (const auto& tag : tags) {
        // The test comes before the group check, so a group that is not editable hides everything
        // inside it, editable or not.
        if (!tag->isInGroup(group) || !tag->isEditable())
            continue;
        if (tag->isGroup()) {
            // The full list is passed down again, since a tag says itself which group it belongs
            // to; only the group name changes from level to level.
            auto inner = walkFileProperties(tags, tag->tagName(), depth - 1);
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(tag);
        }
    }
    return out;
}

void EmailImportManager::populateDefaults(bool editable)
{
    if (!m_defaults)
        return;
    // The rule, attachment and tag popups keep their present title when the default is empty,
    // whereas the fields and popups below are set even to an empty value.
    if (!m_defaults->deduplicateRule().isEmpty())
        popup("defDeduplicate")
            ->setTitle(m_defaults->deduplicateRule() == u"yes" ? QStringLiteral("Cross Folders")
                                                                : QStringLiteral("Same Folder Only"));
    if (!m_defaults->attachmentRule().isEmpty())
        popup("defAttachments")->setTitle(m_defaults->attachmentRule());
    if (!m_defaults->tagName().isEmpty())
        popup("defTag")->setTitle(tagFromName(m_defaults->tagName()));
    field("defTagValue")->setText(m_defaults->tagValue());
    popup("defSubfolder")->setTitle(m_defaults->subfolder());
    popup("defSchedule")->setTitle(m_defaults->schedule());
    field("defPath")->setText(m_defaults->velloxfolder());
    // Editing is a single switch: the controls, Undo and Confirm follow `editable`, and Edit is
    // its opposite, so an edit cannot be started twice.
    for (const char* name : {"defSchedule", "defSubfolder", "defDeduplicate", "defAttachments", "defTag"})
        popup(name)->setEnabled(editable);
    field("defPath")->setEnabled(editable);
    field("defTagValue")->setEnabled(editable);
    button("defEditButton")->setEnabled(!editable);
    button("defUndoButton")->setEnabled(editable);
    button("defConfirmButton")->setEnabled(editable);
}

bool EmailImportManager::readFiles()
{
    m_readOnly = !m_connection->canCheckinObject(m_emailSyncFolder);
    // What an earlier read collected is dropped first, so the method can run again without
    // doubling rows or keeping old versions.
    marrConnections.clear();
    mBlacklistedFiles.clear();
    m_versionsAtRead.clear();
    m_rules.clear();
    const QDir local(localEmailFolder());
    bool mine = false;
    const bool admin = m_connection->isAdminUser();
    QList<Gui::GuiDavFolderPtr> userFolders;
    for (const Gui::GuiDavDocumentPtr& child : m_emailSyncFolder->documents()) {
        if (child->baseName().toLower() != u"emailsync.xml")
            continue;
        m_defaultsGDD = child;
        // The version of each document is noted under its URL at the moment of reading; the
        // account files below are recorded in the same way.
        m_versionsAtRead.insert(child->url(), child->propertyString(QStringLiteral("DAV:/version-name")));
        mine = mine || EmailImportConnection::isCheckedOutToMe(child, m_connection);
    }
    // An administrator reads the folders of all users, others just the one that carries their
    // login, compared without regard to letter case.
    for (const Gui::GuiDavFolderPtr& folder : m_emailSyncFolder->folders())
        if (admin || folder->baseName().compare(m_connection->login(), Qt::CaseInsensitive) == 0)
            userFolders << folder;
    // Every user folder is refreshed at once, then waited for once: one round of folder reads.
    for (const Gui::GuiDavFolderPtr& folder : userFolders)
        m_connection->requestChildUpdate(folder);
    // Given up, the folders hold what the cache had: nothing is listed from them, nor judged read-only.
    if (!userFolders.isEmpty() && !m_connection->nonBlockingWaitAllWithWarnAfter(0))
        return false;
    for (const Gui::GuiDavFolderPtr& folder : userFolders) {
        NorvikLog(3, "Email found");
        m_readOnly = !m_connection->canCheckinObject(folder);
        const QString user = folder->baseName();
        for (const Gui::GuiDavDocumentPtr& child : folder->documents()) {
            const QString name = child->baseName();
            // For user1/work.emailsync.xml the suffix is cut off and the folder put in front, so
            // the row's key is "user1/work". The folder keeps accounts of the same name apart when
            // an administrator lists several users.
            static const QString suffix = QStringLiteral(".emailsync.xml");
            if (!name.endsWith(suffix))
                continue;
            QString error;
            // The server's listing decides which files are read, but the content comes from the
            // local copy, so the download has to be complete before this runs.
            const Document document = parseFile(local.filePath(user + u'/' + name), &error);
            // A file that cannot be parsed is logged and left out, and the remaining accounts are
            // still listed. It also gets no entry in m_versionsAtRead.
            if (!document) {
                NorvikLog(7, "{}", error);
                continue;
            }
            auto entry = EmailImportConnection::initWithXMLElement(document, document->documentElement(),
                                                                   user + u'/' + name.chopped(suffix.size()));
            entry->setGuiDavObject(child);
            m_versionsAtRead.insert(child->url(), child->propertyString(QStringLiteral("DAV:/version-name")));
            mine = mine || entry->isCheckedOutToMe(m_connection);
            marrConnections.push_back(entry);
        }
    }
    std::stable_sort(marrConnections.begin(), marrConnections.end(),
                     [](const auto& a, const auto& b) { return a->compareKeys(*b) < 0; });
    // The header is made and inserted after the sort, so it stays at row 0 whatever the keys of
    // the accounts are. prepareRun relies on this when it selects row 1 as the first account.
    auto header = EmailImportConnection::initWithXMLElement(nullptr, nullptr, tr("Email Accounts"));
    header->setCanExpand(true);
    header->setCanAdd(true);
    header->setIsExpanded(!admin);
    marrConnections.insert(marrConnections.begin(), header);
    // A document that is already checked out to this user may hold changes from before, so saving
    // is possible from the start.
    button("saveAllChangesButton")->setEnabled(mine && !m_readOnly);
    // Missing write permission does not count as a failure: the user is warned, Save is turned
    // off, and the window still opens for viewing.
    if (m_readOnly) {
        alert(tr("VelLox Email"),
              tr("You have read only permission.  You should not attempt to add, remove or edit anything!"),
              {tr("OK")}, QStringLiteral("readOnlyAlert"));
        button("saveAllChangesButton")->setEnabled(false);
    }
    return true;
}

// ---- small helpers --------------------------------------------------------------------------------------

QLineEdit* EmailImportManager::field(const char* name) const
{
    return control<QLineEdit>(name);
}

QPushButton* EmailImportManager::button(const char* name) const
{
    return control<QPushButton>(name);
}

QCheckBox* EmailImportManager::checkBox(const char* name) const
{
    return control<QCheckBox>(name);
}

QTableWidget* EmailImportManager::table(const char* name) const
{
    return control<QTableWidget>(name);
}

QString EmailImportManager::currentTab() const
{
    // Pages are told apart by object name; with no current page the result is an empty string.
    QWidget* page = m_ui->mainTabView->currentWidget();
    return page ? page->objectName() : QString();
}

QString EmailImportManager::currentLeftTab() const
{
    QWidget* page = m_ui->leftTabView->currentWidget();
    return page ? page->objectName() : QString();
}

void EmailImportManager::selectTab(const QString& identifier)
{
    // An unknown identifier is ignored and the page shown before stays in place.
    if (m_ui->mainTabs.contains(identifier))
        m_ui->mainTabView->setCurrentIndex(m_ui->mainTabs.value(identifier));
}

void EmailImportManager::forEachSchedulePopup(const std::function<void(TitledPopup*)>& call)
{
    // These are the popups that list schedules. A schedule that is added or removed has to go
    // through all of them, or the panels would offer different choices.
    for (const char* name : {"eaSchedulePopup", "aeaSchedulePopup", "ctSchedulePopup", "actSchedulePopup", "defSchedule"})
        call(popup(name));
}

void EmailImportManager::forEachFileByPopup(const std::function<void(TitledPopup*)>& call)
{
    for (const char* name : {"amfSubfolder", "defSubfolder", "rlSubfolder"})
        call(popup(name));
}

int EmailImportManager::selectedRowOf(const char* name) const
{
    const QTableWidget* t = table(name);
    // selectedRows returns only rows selected in every column. If there are none, the current
    // cell's row is used as long as it lies within the table; otherwise the result is -1, which
    // callers must test for.
    const QModelIndexList rows = t->selectionModel() ? t->selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? (t->currentRow() >= 0 && t->currentRow() < t->rowCount() ? t->currentRow() : -1)
                          : rows.front().row();
}

void EmailImportManager::enableSave()
{
    // A read-only window keeps Save off even after an edit, in line with the warning given by
    // readFiles.
    button("saveAllChangesButton")->setEnabled(!m_readOnly);
}

namespace {
void fillTable(QTableWidget* t, const std::vector<QStringList>& rows)
{
    // The selection is remembered as a row number, not by content. After a row above it has been
    // removed, the same number selects what used to be the next entry.
    const int selected = t->currentRow();
    t->setRowCount(int(rows.size()));
    // setItem takes ownership of the new item and deletes the one it replaces. A row with fewer
    // texts than the table has columns is filled up with empty cells, because value(c) returns an
    // empty string past the end.
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows[std::size_t(r)].value(c)));
    if (selected >= 0 && selected < t->rowCount())
        t->selectRow(selected);
}
} // namespace

void EmailImportManager::reloadSchedulesTable()
{
    std::vector<QStringList> rows;
    if (m_defaults)
        for (const Element* s : m_defaults->schedules())
            rows.push_back({attribute(s, "key"), attribute(s, "description")});
    QTableWidget* t = table("schedulesTable");
    fillTable(t, rows);
    // With no current row the first schedule is selected, so that the details table has something
    // to show.
    if (!rows.empty() && t->currentRow() < 0)
        t->selectRow(0);
    // Called in any case, since a selection that stays on the same row emits no signal although
    // the schedule in that row may have changed.
    reloadScheduleDetailsTable();
}

void EmailImportManager::reloadScheduleDetailsTable()
{
    std::vector<QStringList> rows;
    // The row number is used directly as an index into schedules(), so the table has to keep the
    // order of that list. Without a valid row the details table is emptied.
    const int schedule = selectedRowOf("schedulesTable");
    if (m_defaults && schedule >= 0 && std::size_t(schedule) < m_defaults->schedules().size())
        for (const Element* item : EmailImportDefaults::scheduleItems(m_defaults->schedules()[std::size_t(schedule)]))
            rows.push_back({attribute(item, "days"), attribute(item, "times"), attribute(item, "delay")});
    fillTable(table("scheduleDetailsTable"), rows);
}

void EmailImportManager::reloadFileByTable()
{
    std::vector<QStringList> rows;
    if (m_defaults)
        for (const Element* s : m_defaults->subfolders())
            rows.push_back({attribute(s, "key"), attribute(s, "value")});
    fillTable(table("fileByDefinitionsTable"), rows);
}

void EmailImportManager::reloadKnownMailboxTable()
{
    std::vector<QStringList> rows;
    if (m_defaults)
        for (const Element* s : m_defaults->stdmailboxes())
            rows.push_back({attribute(s, "key"), attribute(s, "subfolder")});
    fillTable(table("mailboxDefinitionsTable"), rows);
}

void EmailImportManager::reloadRulesTable()
{
    std::vector<QStringList> rows;
    for (const Element* rule : m_rules) {
        // Each pattern becomes "field comparator value". Two patterns under the scope "all" could
        // read "from contains x and subject contains y"; under any other scope they are joined
        // with "or".
        QStringList conditions;
        for (const Element* pattern : EmailImportXml::children(rule))
            conditions << attribute(pattern, "field") + u' ' + attribute(pattern, "comparator") + u' ' +
                              attribute(pattern, "value");
        // The third column depends on the rule's type: a standard rule shows the value it refers
        // to, a goto rule the label it jumps to, and any other rule its target folder.
        QString target = attribute(rule, "velloxfolder");
        if (attribute(rule, "type") == u"standard")
            target = attribute(rule, "value");
        else if (attribute(rule, "type") == u"goto")
            target = attribute(rule, "gotolabel");
        rows.push_back({attribute(rule, "type"), conditions.join(attribute(rule, "scope") == u"all" ? tr(" and ") : tr(" or ")),
                        target, attribute(rule, "label")});
    }
    fillTable(table("rulesTable"), rows);
}

} // namespace VelLox::App
