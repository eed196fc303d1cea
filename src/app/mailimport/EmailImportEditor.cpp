#include "app/mailimport/EmailImportEditor.h"

#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/FolderOutlineController.h"
#include "app/mailimport/NSTableViewExController.h"
#include "app/reports/ReportController.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/widgets/TypedDates.h"
#include "platform/FileDialogs.h"

#if __has_include("app/mailimport/EmailImportRuleEditor.h")
#include "app/mailimport/EmailImportRuleEditor.h"
#define VELLOX_HAS_RULE_EDITOR 1
#endif

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTableWidget>

#include <xercesc/dom/DOM.hpp>

#include <algorithm>

namespace VelLox::App {

#ifndef VELLOX_HAS_RULE_EDITOR
class EmailImportRuleEditor
{
};
#endif

using namespace EmailImportXml;

namespace {

const QString s_none = QStringLiteral("(None)");
const QString s_customMailbox = QStringLiteral("(Custom Value or Pattern)");
const QString s_pemHeader = QStringLiteral("-----BEGIN PRIVATE KEY-----");
const QString s_pemFooter = QStringLiteral("-----END PRIVATE KEY-----");

// Written on the main thread only; they live for the whole process.
bool s_folderAdded = false;
bool s_newFolderWarningSuppressed = false;

// The form that holds the field's row: the page's own layout, or the form at the top of it.
QFormLayout* formOf(QWidget* field)
{
    if (!field || !field->parentWidget() || !field->parentWidget()->layout())
        return nullptr;
    QLayout* layout = field->parentWidget()->layout();
    if (auto* form = qobject_cast<QFormLayout*>(layout))
        return form;
    QLayoutItem* first = layout->itemAt(0);
    return first ? qobject_cast<QFormLayout*>(first->layout()) : nullptr;
}

// Shows or hides a form row: the field and its label.
void setRowVisible(QWidget* field, bool visible)
{
    if (!field)
        return;
    field->setVisible(visible);
    if (QFormLayout* form = formOf(field))
        if (QWidget* label = form->labelForField(field))
            label->setVisible(visible);
}

// A row inserted directly after the row of `after`.
template <typename W> W* insertRowAfter(QWidget* after, W* widget, const QString& label = {})
{
    QFormLayout* form = formOf(after);
    int row = -1;
    QFormLayout::ItemRole role;
    if (form)
        form->getWidgetPosition(after, &row, &role);
    if (row >= 0)
        form->insertRow(row + 1, label, widget);
    else if (form)
        form->addRow(label, widget);
    else
        widget->hide();
    return widget;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& title)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

bool isOauthKind(const QString& kind)
{
    return kind == u"Google" || kind == u"Microsoft";
}

} // namespace

EmailImportEditor::EmailImportEditor(EmailImportManager& manager) : m_manager(manager)
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor = std::make_unique<EmailImportRuleEditor>(manager);
#endif
    connectControls();
}

EmailImportEditor::~EmailImportEditor()
{
#ifdef VELLOX_HAS_RULE_EDITOR
    // The rule editor is a child of the window: the window deletes it after the tables that draw through it.
    if (m_ruleEditor && m_ruleEditor->parent())
        (void)m_ruleEditor.release();
#endif
}

ReportController* EmailImportEditor::settingsReport() const
{
    return m_settingsReport;
}

void EmailImportEditor::resetProcessWideState()
{
    s_folderAdded = false;
    s_newFolderWarningSuppressed = false;
}

// ---- controls -------------------------------------------------------------------------------------------------

void EmailImportEditor::addTagValueControls()
{
    // One row under the tag: its prompt and the three kinds of value control, which the rule editor's tag
    // handling shows for the chosen tag.
    TitledPopup* tag = m_manager.popup("amfTag");
    auto* row = new QWidget(tag->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tagValueField = new QLineEdit(row);
    m_tagValueField->setObjectName(QStringLiteral("amfTagValue"));
    m_tagValueList = new TitledPopup(row);
    m_tagValueList->setObjectName(QStringLiteral("amfTagValueList"));
    m_tagValueDate = new QDateEdit(QDate::currentDate(), row);
    m_tagValueDate->setObjectName(QStringLiteral("amfTagValueDate"));
    m_tagValueDate->setCalendarPopup(true);
    Gui::takeTypedDates(m_tagValueDate);
    for (QWidget* control : std::initializer_list<QWidget*>{m_tagValueField, m_tagValueList, m_tagValueDate}) {
        layout->addWidget(control, 1);
        control->hide();
    }
    auto* prompt = new QLabel(tr("Tag value:"), tag->parentWidget());
    prompt->setObjectName(QStringLiteral("amfTagPrompt"));
    prompt->hide();
    if (QFormLayout* form = formOf(tag)) {
        int at = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(tag, &at, &role);
        form->insertRow(at + 1, prompt, row);
    }
    connect(tag, &QComboBox::activated, this, [this, tag]() {
#ifdef VELLOX_HAS_RULE_EDITOR
        m_ruleEditor->onChangeTagAction(tag);
#else
        Q_UNUSED(tag);
#endif
    });
}

void EmailImportEditor::hideTagValue()
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_tagValueField, m_tagValueList, m_tagValueDate,
                                                            m_manager.control<QLabel>("amfTagPrompt")})
        control->hide();
}

void EmailImportEditor::connectControls()
{
    EmailImportManager& m = m_manager;
    const auto onClick = [this, &m](const char* name, auto call) {
        connect(m.button(name), &QPushButton::clicked, this, call);
    };
    // Controls the window lacks for these panels.
    for (const char* prefix : {"aea", "ct", "act"}) {
        QLineEdit* service = m.field((QByteArray(prefix) + "ServiceAccount").constData());
        const QByteArray name = QByteArray(prefix) + "ParseGmailJSONButton";
        insertRowAfter(service, newButton(service->parentWidget(), name.constData(), tr("Read Key File...")));
    }
    QLineEdit* path = m.field("amfPath");
    insertRowAfter(path, newButton(path->parentWidget(), "amfChooseFolderButton", tr("Choose Folder...")));
    QDateEdit* since = m.findChild<QDateEdit*>(QStringLiteral("amfSinceDate"));
    auto* sinceToggle = new QCheckBox(tr("Import only mail sent since the date below"), since->parentWidget());
    sinceToggle->setObjectName(QStringLiteral("amfSinceDateToggle"));
    if (QFormLayout* form = formOf(since)) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(since, &row, &role);
        form->insertRow(std::max(row, 0), QString(), sinceToggle);
    }
    since->setEnabled(false);
    addTagValueControls();
    if (!m.button("rlChooseFolderButton")) {
        QLineEdit* rulePath = m.field("rlPath");
        insertRowAfter(rulePath, newButton(rulePath->parentWidget(), "rlChooseFolderButton", tr("Choose Folder...")));
    }
    QWidget* dedups = m.popup("mailboxDedups");
    insertRowAfter(m.popup("mailboxAttachments"), newButton(dedups->parentWidget(), "ruResetButton", tr("Reset Mailbox...")));
    QWidget* defTagValue = m.field("defTagValue");
    insertRowAfter(defTagValue, newButton(defTagValue->parentWidget(), "showSettingsButton", tr("Current Settings...")));
    const auto buttonRow = [&m](const char* tableName, const std::vector<std::pair<const char*, QString>>& buttons) {
        QTableWidget* t = m.table(tableName);
        auto* row = new QHBoxLayout;
        for (const auto& [name, title] : buttons)
            row->addWidget(newButton(t->parentWidget(), name, title));
        row->addStretch();
        auto* layout = qobject_cast<QBoxLayout*>(t->parentWidget()->layout());
        layout->insertLayout(layout->indexOf(t) + 1, row);
    };
    buttonRow("mailboxDefinitionsTable", {{"knownMailboxAdd", tr("Add")}, {"knownMailboxDelete", tr("Delete")}});
    buttonRow("schedulesTable", {{"scheduleAdd", tr("Add Schedule")}, {"scheduleDelete", tr("Delete Schedule")}});
    buttonRow("scheduleDetailsTable",
              {{"scheduleDetailsAdd", tr("Add Period")}, {"scheduleDetailsDelete", tr("Delete Period")}});

    // Accounts.
    onClick("addConnection", [this] { onAddConnection(); });
    onClick("aeaTestButton", [this] { onTestAddConnection(); });
    onClick("aeaNextButton", [this] { onNextAddConnection(); });
    onClick("eaEditButton", [this] { onEditConnection(); });
    onClick("eaUndoButton", [this] { onCancelEditConnection(); });
    onClick("eaConfirmButton", [this] { onConfirmEditConnection(); });
    onClick("eaTestButton", [this] { onTestConnection(); });
    onClick("eaEnableButton", [this] { onToggleConnectionEnabled(); });
    onClick("eaParseGmailJSONButton", [this] { Connection_browseForGmailJSON(); });
    onClick("ctParseGmailJSONButton", [this] { Template_browseForGmailJSON(); });
    onClick("aeaParseGmailJSONButton", [this] { addConnection_browseForGmailJSON(); });
    onClick("actParseGmailJSONButton", [this] { addTemplate_browseForGmailJSON(); });
    connect(m.popup("aeaOauthPopup"), &QComboBox::currentTextChanged, this,
            [this, &m] { onChangeeaeOauth(m.popup("aeaOauthPopup")); });
    // Templates.
    onClick("ctEditButton", [this] { onEditTemplate(); });
    onClick("ctUndoButton", [this] { onCancelEditTemplate(); });
    onClick("ctConfirmButton", [this] { onConfirmEditTemplate(); });
    onClick("ctRemoveButton", [this] { onRemoveTemplate(); });
    onClick("actConfirmButton", [this] { onConfirmAddTemplate(); });
    connect(m.popup("ctOauthPopup"), &QComboBox::currentTextChanged, this,
            [this, &m] { onctOauthTemplateChanged(m.popup("ctOauthPopup")); });
    for (const char* name : {"eaTemplatePopup", "aeaTemplatePopup"}) {
        TitledPopup* choice = m.popup(name);
        connect(choice, &QComboBox::activated, this, [this, choice] { onChangeTemplate(choice); });
    }
    for (const char* name : {"eaSchedulePopup", "aeaSchedulePopup", "ctSchedulePopup", "actSchedulePopup"}) {
        TitledPopup* choice = m.popup(name);
        connect(choice, &QComboBox::activated, this, [this, choice] { onChangeSchedule(choice); });
    }
    // Mailboxes and rule sets.
    onClick("addOrDeleteMailbox", [this] { onAddMailbox(); });
    onClick("amfConfirmButton", [this] { onConfirmAddMailbox(); });
    onClick("amfChooseFolderButton", [this] { onChooseNewMailboxFolder(); });
    onClick("rlChooseFolderButton", [this] { onChooseRuleFolder(); });
    onClick("fovSelectButton", [this] { onConfirmOutlineFolder(); });
    onClick("fovCancelButton", [this] { onCancelOutlineFolder(); });
    onClick("fovNewButton", [this] { onAddChildFolder(); });
    onClick("addRuleSetConfirm", [this] { onConfirmAddRuleSet(); });
    onClick("editRuleSetOrMailbox", [this] { onEditRuleSetOrMailbox(); });
    onClick("ruResetButton", [this] { onResetMailbox(); });
    onClick("knownMailboxAdd", [this] { onAddOrDeleteKnownMailbox(0); });
    onClick("knownMailboxDelete", [this] { onAddOrDeleteKnownMailbox(1); });
    connect(m.popup("amfMailbox"), &QComboBox::activated, this, [this] { onChangeNewMailbox(); });
    connect(m.popup("amfSubfolder"), &QComboBox::activated, this, [this] { onChangeNewMailboxSubfolder(); });
    connect(m.popup("rlSubfolder"), &QComboBox::activated, this, [this] { onChangeRuleSubfolder(); });
    connect(sinceToggle, &QCheckBox::clicked, this, [this] { onToggleSinceDate(); });
    // Defaults and schedules: the defaults panel's buttons are the editor's, the manager writes on Confirm.
    for (const char* name : {"defEditButton", "defUndoButton"})
        disconnect(m.button(name), &QPushButton::clicked, &m, nullptr);
    onClick("defEditButton", [this] { onEditDefaults(); });
    onClick("defUndoButton", [this] { onUndoEditDefaults(); });
    onClick("defConfirmButton", [this] { onConfirmEditDefaults(); });
    onClick("showSettingsButton", [this] { onShowSettings(); });
    onClick("scheduleAdd", [this] { onAddOrDeleteSchedule(0); });
    onClick("scheduleDelete", [this] { onAddOrDeleteSchedule(1); });
    onClick("scheduleDetailsAdd", [this] { onAddOrDeleteScheduleDetails(0); });
    onClick("scheduleDetailsDelete", [this] { onAddOrDeleteScheduleDetails(1); });
    connect(m.checkBox("amfUseSystemDefaults"), &QCheckBox::toggled, this, [this] { onChangeUseSystemDefaults(); });
    connect(m.popup("mailboxDedups"), &QComboBox::activated, this, [this] { onToggleDedupes(); });
    connect(m.popup("mailboxAttachments"), &QComboBox::activated, this, [this] { onChangeAttachments(); });
}

// ---- the rule editor's handlers -------------------------------------------------------------------------------

void EmailImportEditor::onEditOrView([[maybe_unused]] QObject* sender)
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->onEditOrView(sender);
#endif
}

void EmailImportEditor::onChangeIfAction()
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->onChangeIfAction();
#endif
}

void EmailImportEditor::onChangeDoAction()
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->onChangeDoAction();
#endif
}

void EmailImportEditor::startNewRule()
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->startNewRule();
#endif
}

void EmailImportEditor::onChangeTagAction()
{
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->onChangeTagAction();
#endif
}

// ---- accounts -------------------------------------------------------------------------------------------------

QString EmailImportEditor::protectedCert(const char* fieldName, const Element* element) const
{
    // An untouched key field shows the "stored" marker: the stored key stays; an emptied one removes it.
    return EmailImportManager::protectedKey(m_manager.field(fieldName)->text(),
                                            element ? attribute(element, "certb64") : QString());
}

QString EmailImportEditor::passwordOfField(const char* fieldName) const
{
    const QString typed = m_manager.field(fieldName)->text();
    if (typed == m_manager.encryptedPassword())
        return typed;
    return EmailImportManager::encryptAndBase64String(typed);
}

bool EmailImportEditor::testPanel(const char* prefix, const QString& user, const QString& password,
                                  const QString& cert)
{
    EmailImportManager& m = m_manager;
    const auto text = [&m, prefix](const char* suffix) { return m.field((QByteArray(prefix) + suffix).constData())->text(); };
    const auto title = [&m, prefix](const char* suffix) {
        return m.popup((QByteArray(prefix) + suffix).constData())->title();
    };
    return m.onTestConnectionToServer(text("Server"), title("TypePopup"), title("SecurePopup"), title("PortPopup"), user,
                                      password, text("ClientID"), cert, text("TennentID"), text("Cert_xt5"),
                                      text("ServiceAccount"), title("OauthPopup"));
}

void EmailImportEditor::onAddConnection()
{
    EmailImportManager& m = m_manager;
    m.setSelectedEIC(nullptr);
    m.reloadPanelsWhenUnlocked(false);
    // The reload reselects the navigator row: the new account has none.
    m.setSelectedEIC(nullptr);
    for (const char* name : {"aeaAccountName", "aeaUsername", "aeaPassword", "aeaClientID", "aeaCert", "aeaTennentID",
                             "aeaCert_xt5", "aeaServiceAccount", "aeaServer"}) {
        m.field(name)->clear();
        m.field(name)->setPlaceholderText(QString());
    }
    m.control<QLabel>("aeaScheduleDescription")->clear();
    m.control<QLabel>("aeaCertProblem")->clear();
    for (const char* name : {"aeaOauthPopup", "aeaSecurePopup", "aeaPortPopup", "aeaAssignedUserPopup", "aeaTypePopup"})
        m.popup(name)->setTitle(s_pleaseSelect);
    m.popup("aeaTemplatePopup")->setTitle(s_none);
    m.popup("aeaSchedulePopup")->setTitle(s_systemDefault);
    onChangeeaeOauth(m.popup("aeaOauthPopup"));
    m.checkBox("testOnNextButton")->setEnabled(false);
    onChangeTemplate(m.popup("aeaTemplatePopup"));
    onChangeSchedule(m.popup("aeaSchedulePopup"));
    m.panelWidgets().splitHeading->setText(tr("Add Account Connection"));
    m.panelWidgets().splitHeading->setToolTip(QString());
    m.selectTab(QStringLiteral("addconnection"));
    m.button("cancelButton")->setEnabled(false);
    m.button("saveAllChangesButton")->setEnabled(false);
    m.button("aeaTestButton")->setEnabled(true);
    m.button("aeaNextButton")->setEnabled(true);
}

void EmailImportEditor::onTestAddConnection()
{
    EmailImportManager& m = m_manager;
    const QString password = EmailImportManager::encryptAndBase64String(m.field("aeaPassword")->text());
    const QString cert = EmailImportManager::encryptAndBase64String(m.field("aeaCert")->text());
    m.setOnDataReturnedAction(QStringLiteral("Info"));
    m.button("aeaTestButton")->setEnabled(false);
    if (!testPanel("aea", m.field("aeaUsername")->text(), password, cert))
        m.button("aeaTestButton")->setEnabled(true);
}

void EmailImportEditor::onNextAddConnection()
{
    EmailImportManager& m = m_manager;
    m.setSelectedEIC(nullptr);
    const QString account = m.field("aeaAccountName")->text();
    const QString user = m.popup("aeaAssignedUserPopup")->title();
    if (account.isEmpty() || user == s_pleaseSelect) {
        m.panelAlert(tr("Missing Values"), tr("Missing Account Name or Assigned User"), {tr("OK")},
                    QStringLiteral("missingValuesAlert"));
        return;
    }
    const QString key = QStringLiteral("%1/%2").arg(user, account);
    for (const EmailImportConnectionPtr& row : m.connections())
        if (row->connectionType() == u"connection" && row->connectionName().compare(key, Qt::CaseInsensitive) == 0) {
            m.panelAlert(tr("Duplicate Values"), tr("Account already exists for this user"), {tr("OK")},
                        QStringLiteral("duplicateValuesAlert"));
            return;
        }
    TitledPopup* mailbox = m.popup("amfMailbox");
    mailbox->removeAllItems();
    if (m.popup("aeaTypePopup")->title() == u"POP") {
        mailbox->addItem(QStringLiteral("POP"));
    } else {
        mailbox->addItem(QString());
        if (m.defaults())
            for (const Element* known : m.defaults()->stdmailboxes())
                mailbox->addItem(attribute(known, "key"));
        if (m.davConnection() && m.davConnection()->isAdminUser())
            mailbox->addItem(s_customMailbox);
        mailbox->insertSeparator(mailbox->count());
    }
    m.panelWidgets().splitHeading->setText(tr("Adding Account: %1 (2 of 2)").arg(key));
    m.popup("amfSubfolder")->setTitle(s_systemDefault);
    // The first mailbox starts from the defaults, as every added mailbox does.
    m.popup("amfTag")->setTitle(s_systemDefault);
    hideTagValue();
    setPathControl(m.field("amfPath"), s_systemDefault);
    const QString password = EmailImportManager::encryptAndBase64String(m.field("aeaPassword")->text());
    const QString cert = EmailImportManager::encryptAndBase64String(m.field("aeaCert")->text());
    m.setOnDataReturnedAction(QStringLiteral("Confirming"));
    m.button("aeaNextButton")->setEnabled(false);
    if (!testPanel("aea", m.field("aeaUsername")->text(), password, cert)) {
        m.setOnDataReturnedAction(QString());
        m.button("aeaTestButton")->setEnabled(true);
        m.button("aeaNextButton")->setEnabled(true);
    }
}

std::pair<Document, EmailImportEditor::Element*> EmailImportEditor::buildAccountElement()
{
    EmailImportManager& m = m_manager;
    auto document = std::make_shared<XML_Document>();
    document->fromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<server/>");
    Element* element = document->documentElement();
    const auto set = [&document, element](const char* name, const QString& value) {
        document->setAttribute(element, name, value.toStdString());
    };
    const QString templateKey = m.popup("aeaTemplatePopup")->title();
    if (templateKey == s_none) {
        set("server", m.field("aeaServer")->text());
        set("type", m.popup("aeaTypePopup")->title());
        set("port", m.popup("aeaPortPopup")->title());
        set("security", m.popup("aeaSecurePopup")->title());
        set("schedule", m.popup("aeaSchedulePopup")->title());
        set("oauthtype", m.popup("aeaOauthPopup")->title());
        set("serviceaccount", m.field("aeaServiceAccount")->text());
        set("cert_xt5", m.field("aeaCert_xt5")->text());
        set("tennentid", m.field("aeaTennentID")->text());
        set("clientid", m.field("aeaClientID")->text());
        set("certb64", EmailImportManager::encryptAndBase64String(m.field("aeaCert")->text()));
    } else {
        set("template", templateKey);
    }
    set("user", m.field("aeaUsername")->text());
    set("password", EmailImportManager::encryptAndBase64String(m.field("aeaPassword")->text()));
    return {document, element};
}

namespace {

// The account key of the add-account panel.
QString newAccountKey(const EmailImportManager& m)
{
    return QStringLiteral("%1/%2").arg(m.popup("aeaAssignedUserPopup")->title(), m.field("aeaAccountName")->text());
}

// The new account row at position 1, shown and selected.
void insertNewAccount(EmailImportManager& m, const EmailImportConnectionPtr& row)
{
    auto& rows = m.connections();
    rows.insert(rows.begin() + std::min<std::size_t>(1, rows.size()), row);
    if (!rows.empty() && rows.front()->canExpand())
        rows.front()->setIsExpanded(true);
    m.setSelectedEIC(row);
    m.rebuildConnectionTVData();
    if (m.connectionTVController())
        m.connectionTVController()->selectRow(1);
}

} // namespace

void EmailImportEditor::nextAddConnection2()
{
    EmailImportManager& m = m_manager;
    const QString templateKey = m.popup("aeaTemplatePopup")->title();
    if (templateKey != s_none && m.defaults()) {
        const Element* tmpl = elementWithKey(m.defaults()->templates(), templateKey);
        const auto kids = tmpl ? EmailImportXml::children(tmpl) : std::vector<Element*>{};
        if (!kids.empty() && name(kids.front()) == u"mailbox") {
            m.panelWidgets().busyLabel->setText(tr("Connection Created with Mailbox(s)"));
            m.panelWidgets().busyLabel->show();
            auto [document, element] = buildAccountElement();
            for (const Element* child : kids)
                if (name(child) == u"mailbox")
                    element->appendChild(document->importNode(*m.defaults()->xmlDocument(), child));
            insertNewAccount(m, EmailImportConnection::initWithXMLElement(document, element, newAccountKey(m)));
            m.reloadPanelsWhenUnlocked(true);
            m.enableSaveAll();
            return;
        }
    }
    showFolderChooser(false);
    m.selectTab(QStringLiteral("splitview"));
    m.panelWidgets().leftTabView->setCurrentIndex(m.panelWidgets().leftTabs.value(QStringLiteral("mailbox")));
}

void EmailImportEditor::onEditConnection()
{
    EmailImportManager& m = m_manager;
    m.setEditing(true);
    m.button("eaEditButton")->setEnabled(false);
    m.button("eaUndoButton")->setEnabled(true);
    m.button("cancelButton")->setEnabled(false);
    m.button("saveAllChangesButton")->setEnabled(false);
    m.reloadPanelsWhenUnlocked(false);
    m.button("eaUndoButton")->setEnabled(true);
    m.setEdit(QStringLiteral("editconnection"));
    m.checkout();
}

void EmailImportEditor::onCancelEditConnection()
{
    EmailImportManager& m = m_manager;
    m.setEditing(false);
    for (const char* name : {"eaEditButton", "eaUndoButton", "eaConfirmButton"})
        m.button(name)->setEnabled(false);
    m.button("cancelButton")->setEnabled(true);
    if (!m.isReadOnly())
        m.enableSaveAll();
    m.reloadPanelsWhenUnlocked(true);
}

void EmailImportEditor::onConfirmEditConnection()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    if (!entry || !entry->xmlElement())
        return;
    Element* element = entry->xmlElement();
    const QString cert = protectedCert("eaCert", element);
    const QString password = passwordOfField("eaPassword");
    const bool admin = m.davConnection() && m.davConnection()->isAdminUser();
    const QString user = m.field("eaUsername")->text();
    const QString kind = m.popup("eaOauthPopup")->title();
    const QString checkPassword = !password.isEmpty() || admin ? QStringLiteral("!") : password;
    const QString checkUser = user.isEmpty() && admin ? QStringLiteral("!") : user;
    m.setOnDataReturnedAction(QString());
    const auto test = [&](const QString& testUser, const QString& testPassword) {
        return testPanel("ea", testUser, testPassword, cert);
    };
    if (!test(checkUser, checkPassword))
        return;
    // Only what the user changed is written: a value that reads as the stored one (an empty field for a
    // missing attribute) leaves the attribute as it was read, so a save changes nothing the user did not
    // edit.
    const auto set = [&entry, element](const char* name, const QString& value) {
        if (attribute(element, name) != value)
            entry->xmlDocument()->setAttribute(element, name, value.toStdString());
    };
    const bool disabled = m.panelWidgets().eaStatus->text() == tr("Disabled");
    const QString templateKey = m.popup("eaTemplatePopup")->title();
    if (templateKey == s_none) {
        set("server", m.field("eaServer")->text());
        set("type", m.popup("eaTypePopup")->title());
        set("port", m.popup("eaPortPopup")->title());
        set("security", m.popup("eaSecurePopup")->title());
        const QString schedule = m.popup("eaSchedulePopup")->title();
        if (hasAttribute(element, "schedule") || schedule != s_systemDefault)
            set("schedule", schedule);
        // Any kind but the two OAuth ones is password sign-in: "None" and a missing kind stay as they were.
        if (isOauthKind(kind) || isOauthKind(attribute(element, "oauthtype")))
            set("oauthtype", isOauthKind(kind) ? kind : QStringLiteral("None"));
        set("serviceaccount", m.field("eaServiceAccount")->text());
        set("cert_xt5", m.field("eaCert_xt5")->text());
        set("tennentid", m.field("eaTennentID")->text());
        set("clientid", m.field("eaClientID")->text());
        set("certb64", cert);
    } else {
        set("template", templateKey);
    }
    set("user", user);
    set("password", password);
    // A missing "hold" reads as enabled.
    if (disabled != boolValue(attribute(element, "hold")))
        set("hold", disabled ? QStringLiteral("yes") : QStringLiteral("no"));
    m.setEditing(false);
    m.button("eaUndoButton")->setEnabled(false);
    m.button("eaConfirmButton")->setEnabled(false);
    m.button("cancelButton")->setEnabled(true);
    if (!m.isReadOnly())
        m.enableSaveAll();
    m.refresh();
    m.reloadPanelsWhenUnlocked(true);
    QCheckBox* option = m.checkBox("testOnConfirmButton");
    if (option->isChecked() && !disabled && !(!option->isEnabled() && admin)) {
        m.setOnDataReturnedAction(QStringLiteral("Info"));
        test(user, password);
    }
}

void EmailImportEditor::onTestConnection()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    const QString cert = protectedCert("eaCert", entry ? entry->xmlElement() : nullptr);
    const QString password = passwordOfField("eaPassword");
    m.setOnDataReturnedAction(QStringLiteral("Info"));
    m.button("eaTestButton")->setEnabled(false);
    if (!testPanel("ea", m.field("eaUsername")->text(), password, cert))
        m.button("eaTestButton")->setEnabled(true);
}

void EmailImportEditor::onToggleConnectionEnabled()
{
    m_manager.setEdit(QStringLiteral("toggleenabled"));
    m_manager.checkout();
}

void EmailImportEditor::showSignInRows(const char* prefix, const QString& kind, bool withPassword)
{
    const auto control = [this, prefix](const char* suffix) {
        return m_manager.findChild<QWidget*>(QLatin1String(QByteArray(prefix) + suffix));
    };
    const bool microsoft = kind == u"Microsoft";
    const bool google = kind == u"Google";
    setRowVisible(control("Cert"), microsoft || google);
    setRowVisible(control("CertProblem"), microsoft || google);
    setRowVisible(control("ClientID"), microsoft);
    setRowVisible(control("TennentID"), microsoft);
    setRowVisible(control("Cert_xt5"), microsoft);
    setRowVisible(control("ServiceAccount"), google);
    setRowVisible(control("ParseGmailJSONButton"), google);
    if (withPassword)
        setRowVisible(control("Password"), !microsoft && !google);
}

void EmailImportEditor::onChangeeaeOauth(TitledPopup* popup)
{
    showSignInRows("aea", popup->title(), true);
}

bool EmailImportEditor::isPortConsistent(const QString& port, const QString& type, const QString& security)
{
    QString expected;
    QString message;
    const bool secure = security == u"SSL";
    if (type == u"POP") {
        expected = secure ? QStringLiteral("995") : QStringLiteral("110");
        message = secure ? tr("Secure POP connections normally use port 995") : tr("POP connections normally use port 110");
    } else if (type == u"IMAP") {
        expected = secure ? QStringLiteral("993") : QStringLiteral("143");
        message = secure ? tr("Secure IMAP connections normally use port 993")
                         : tr("IMAP connections normally use port 143");
    }
    if (expected.isEmpty() || port == expected)
        return true;
    const auto answer = m_manager.panelAlert(tr("Please check the settings.."), message,
                                             {tr("Force my values"), tr("Return To Edit")},
                                             QStringLiteral("portConsistencyAlert"), 1);
    return answer.button == 0;
}

bool EmailImportEditor::parseGoogleJSON(const QString& text, QString& cert, QString& serviceAccount,
                                        QString& errorMessage)
{
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject object = json.object();
    const QString key = object.value(QStringLiteral("private_key")).toString();
    const QString account = object.value(QStringLiteral("client_email")).toString();
    if (!json.isObject() || key.isEmpty() || account.isEmpty()) {
        errorMessage = tr("JSON file was unabled to be parsed. Please check it was the JSON file you downloaded from "
                          "Google workspace.");
        return false;
    }
    cert = key;
    serviceAccount = account;
    errorMessage.clear();
    return true;
}

EmailImportEditor::KeyFileResult EmailImportEditor::selectAndParseGoogleJSONDialog(QString& cert,
                                                                                   QString& serviceAccount,
                                                                                   QString& errorMessage)
{
    Platform::FileDialogs* dialogs = m_manager.services().fileDialogs;
    if (!dialogs)
        return KeyFileResult::Cancelled;
    Platform::FileDialogRequest request;
    request.kind = Platform::FileDialogRequest::Kind::OpenFile;
    request.objectName = QStringLiteral("googleKeyFileDialog");
    const QStringList chosen = dialogs->run(&m_manager, request);
    if (chosen.isEmpty())
        return KeyFileResult::Cancelled;
    QFile file(chosen.front());
    // Bytes that are not UTF-8 would reach the key as replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = file.open(QIODevice::ReadOnly) ? utf8.decode(file.readAll()) : QString();
    if (!file.isOpen() || utf8.hasError()) {
        errorMessage = tr("Failed to load file");
        return KeyFileResult::Failed;
    }
    return parseGoogleJSON(text, cert, serviceAccount, errorMessage) ? KeyFileResult::Parsed
                                                                     : KeyFileResult::Failed;
}

void EmailImportEditor::applyKeyFile(const char* certField, const char* serviceField)
{
    QString cert;
    QString serviceAccount;
    QString message;
    switch (selectAndParseGoogleJSONDialog(cert, serviceAccount, message)) {
    case KeyFileResult::Parsed:
        m_manager.field(certField)->setText(cert);
        m_manager.field(serviceField)->setText(serviceAccount);
        break;
    case KeyFileResult::Failed:
        m_manager.panelAlert(tr("Error loading JSON"), message, {tr("OK")}, QStringLiteral("jsonErrorAlert"));
        break;
    case KeyFileResult::Cancelled:
        break;
    }
}

void EmailImportEditor::Connection_browseForGmailJSON()
{
    applyKeyFile("eaCert", "eaServiceAccount");
}

void EmailImportEditor::Template_browseForGmailJSON()
{
    applyKeyFile("ctCert", "ctServiceAccount");
}

void EmailImportEditor::addConnection_browseForGmailJSON()
{
    applyKeyFile("aeaCert", "aeaServiceAccount");
}

void EmailImportEditor::addTemplate_browseForGmailJSON()
{
    applyKeyFile("actCert", "actServiceAccount");
}

// ---- templates ------------------------------------------------------------------------------------------------

EmailImportEditor::Element* EmailImportEditor::defaultsRoot() const
{
    return m_manager.defaults() ? m_manager.defaults()->root() : nullptr;
}

void EmailImportEditor::onEditTemplate()
{
    EmailImportManager& m = m_manager;
    m.button("ctEditButton")->setEnabled(false);
    m.setEditing(true);
    m.button("cancelButton")->setEnabled(false);
    m.button("saveAllChangesButton")->setEnabled(false);
    m.reloadPanelsWhenUnlocked(false);
    m.button("ctUndoButton")->setEnabled(true);
    m.setEdit(QStringLiteral("edittemplate"));
    m.checkout();
}

void EmailImportEditor::onCancelEditTemplate()
{
    EmailImportManager& m = m_manager;
    m.setEditing(false);
    m.button("ctEditButton")->setEnabled(true);
    for (const char* name : {"ctUndoButton", "ctConfirmButton", "ctRemoveButton"})
        m.button(name)->setEnabled(false);
    m.button("cancelButton")->setEnabled(true);
    if (!m.isReadOnly())
        m.enableSaveAll();
    m.reloadPanelsWhenUnlocked(true);
}

void EmailImportEditor::onConfirmEditTemplate()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    if (!entry || !entry->xmlElement())
        return;
    if (!isPortConsistent(m.popup("ctPortPopup")->title(), m.popup("ctTypePopup")->title(),
                          m.popup("ctSecurePopup")->title()))
        return;
    Element* element = entry->xmlElement();
    const QString cert = protectedCert("ctCert", element);
    // Only what changed is written: a field left empty adds no empty attribute the template did not have.
    const auto set = [&entry, element](const char* name, const QString& value) {
        if (attribute(element, name) != value)
            entry->xmlDocument()->setAttribute(element, name, value.toStdString());
    };
    const QString kind = m.popup("ctOauthPopup")->title();
    set("server", m.field("ctServer")->text());
    set("type", m.popup("ctTypePopup")->title());
    set("port", m.popup("ctPortPopup")->title());
    set("security", m.popup("ctSecurePopup")->title());
    set("schedule", m.popup("ctSchedulePopup")->title());
    set("oauthtype", isOauthKind(kind) ? kind : QStringLiteral("None"));
    set("serviceaccount", m.field("ctServiceAccount")->text());
    set("cert_xt5", m.field("ctCert_xt5")->text());
    set("tennentid", m.field("ctTennentID")->text());
    set("clientid", m.field("ctClientID")->text());
    set("certb64", cert);
    onCancelEditTemplate();
}

void EmailImportEditor::refillTemplateChoices()
{
    for (const char* name : {"eaTemplatePopup", "aeaTemplatePopup"}) {
        TitledPopup* choice = m_manager.popup(name);
        const QString shown = choice->title();
        choice->removeAllItems();
        if (m_manager.defaults())
            for (const Element* tmpl : m_manager.defaults()->templates())
                if (!attribute(tmpl, "key").isEmpty())
                    choice->addItem(attribute(tmpl, "key"));
        choice->setTitle(shown);
    }
}

void EmailImportEditor::onConfirmAddTemplate()
{
    EmailImportManager& m = m_manager;
    const auto refuse = [&m](const QString& message) {
        m.panelAlert(tr("VelLox"), message, {tr("OK")}, QStringLiteral("addTemplateAlert"));
    };
    const QString key = m.field("actTemplatenKey")->text();
    const QString server = m.field("actServer")->text();
    const QString kind = m.popup("actOauthPopup")->title();
    if (key.isEmpty())
        return refuse(tr("Missing template Key"));
    if (server == s_pleaseSelect || m.popup("actTypePopup")->title() == s_pleaseSelect ||
        m.popup("actSecurePopup")->title() == s_pleaseSelect || m.popup("actPortPopup")->title() == s_pleaseSelect ||
        kind == s_pleaseSelect)
        return refuse(tr("Missing Value(s)"));
    const QString cert = m.field("actCert")->text();
    if (isOauthKind(kind)) {
        if (cert.isEmpty())
            return refuse(tr("Missing Cert"));
        const QString trimmed = cert.trimmed();
        if (!trimmed.startsWith(s_pemHeader) || !trimmed.endsWith(s_pemFooter))
            return refuse(tr("The private key must start with the line\n%1\nand end with the line\n%2\n\nPaste it as "
                             "it was found, without changes.")
                              .arg(s_pemHeader, s_pemFooter));
        if (kind == u"Google" && m.field("actServiceAccount")->text().isEmpty())
            return refuse(tr("Missing Service account"));
        if (kind == u"Microsoft") {
            if (m.field("actClientID")->text().isEmpty())
                return refuse(tr("Missing Client ID"));
            if (m.field("actTennentID")->text().isEmpty())
                return refuse(tr("Missing Tennent ID"));
            if (m.field("actCert_xt5")->text().isEmpty())
                return refuse(tr("Missing Cert thumbprint"));
        }
    }
    if (!m.defaults() || !defaultsRoot())
        return;
    if (elementWithKey(m.defaults()->templates(), key)) {
        m.panelAlert(tr("Templates"), tr("A Template with this key already exists"), {tr("OK")},
                    QStringLiteral("duplicateTemplateAlert"));
        return;
    }
    if (!isPortConsistent(m.popup("actPortPopup")->title(), m.popup("actTypePopup")->title(),
                          m.popup("actSecurePopup")->title()))
        return;
    std::vector<std::pair<const char*, QString>> attributes = {
        {"key", key},
        {"server", server},
        {"type", m.popup("actTypePopup")->title()},
        {"port", m.popup("actPortPopup")->title()},
        {"security", m.popup("actSecurePopup")->title()},
        {"oauthtype", isOauthKind(kind) ? kind : QStringLiteral("None")}};
    if (isOauthKind(kind))
        attributes.emplace_back("certb64", EmailImportManager::encryptAndBase64String(cert));
    if (kind == u"Microsoft") {
        attributes.emplace_back("clientid", m.field("actClientID")->text());
        attributes.emplace_back("tennentid", m.field("actTennentID")->text());
        attributes.emplace_back("cert_xt5", m.field("actCert_xt5")->text());
    }
    if (kind == u"Google")
        attributes.emplace_back("serviceaccount", m.field("actServiceAccount")->text());
    if (m.popup("actSchedulePopup")->title() != s_pleaseSelect)
        attributes.emplace_back("schedule", m.popup("actSchedulePopup")->title());
    const Document& document = m.defaults()->xmlDocument();
    Element* element = appendElement(*document, defaultsRoot(), "template", attributes);
    auto row = EmailImportConnection::initAsTemplate(document, element, key);
    if (!row) {
        element->getParentNode()->removeChild(element);
        m.panelAlert(tr("Error in creating Template"),
                    tr("This is a logic error in VelLox.\nPlease try again and inform Norvik if the error re-occors"),
                    {tr("OK")}, QStringLiteral("templateLogicErrorAlert"));
        return;
    }
    row->setGuiDavObject(m.defaultsDocument());
    auto& rows = m.connections();
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [](const EmailImportConnectionPtr& r) { return r->connectionType() == u"template"; });
    rows.insert(first == rows.end() ? rows.end() : first + 1, row);
    m.defaults()->templates().push_back(element);
    refillTemplateChoices();
    m.rebuildConnectionTVData();
    if (row->displayedAsRow() >= 0 && m.connectionTVController())
        m.connectionTVController()->selectRow(row->displayedAsRow());
    m.setSelectedEIC(row);
    m.reloadPanelsWhenUnlocked(true);
    m.onSelectConnection();
}

void EmailImportEditor::onRemoveTemplate()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    if (!entry || !m.defaults() || !defaultsRoot())
        return;
    const QString key = entry->connectionName();
    int users = 0;
    for (const EmailImportConnectionPtr& row : m.connections())
        if (row->connectionType() == u"connection" && row->templateName() == key)
            ++users;
    if (users > 0) {
        const auto answer =
            m.panelAlert(tr("Warning.."),
                         tr("\"%1\" template is used in %2 account(s)\n\nIf you remove it these accounts "
                            "will stop polling")
                             .arg(key, QString::number(users)),
                         {tr("Cancel"), tr("Force Removal")}, QStringLiteral("templateInUseAlert"));
        if (answer.button != 1)
            return;
    }
    for (Element* child : EmailImportXml::children(defaultsRoot()))
        if (name(child) == u"template" && attribute(child, "key") == key) {
            defaultsRoot()->removeChild(child);
            break;
        }
    auto& list = m.defaults()->templates();
    const auto listed = std::find_if(list.begin(), list.end(), [&key](const Element* t) { return attribute(t, "key") == key; });
    if (listed != list.end())
        list.erase(listed);
    refillTemplateChoices();
    const int shownAt = entry->displayedAsRow();
    const int r = m.getRealTVSelectedRow();
    if (r >= 0)
        m.connections().erase(m.connections().begin() + r);
    m.rebuildConnectionTVData();
    if (m.connectionTVController())
        m.connectionTVController()->selectRow(std::max(0, shownAt - 1));
    m.getRealTVSelectedRow();
    m.setEditing(false);
    m.reloadPanelsWhenUnlocked(true);
    m.onSelectConnection();
}

void EmailImportEditor::onctOauthTemplateChanged(TitledPopup* popup)
{
    showSignInRows("ct", popup->title(), false);
}

void EmailImportEditor::fillFromTemplate(const Element* tmpl)
{
    EmailImportManager& m = m_manager;
    const auto orSelect = [](const QString& value) { return value.isEmpty() ? s_pleaseSelect : value; };
    for (const char* prefix : {"ea", "aea"}) {
        const QByteArray p(prefix);
        const auto f = [&m, &p](const char* suffix) { return m.field((p + suffix).constData()); };
        const auto c = [&m, &p](const char* suffix) { return m.popup((p + suffix).constData()); };
        f("Server")->setText(attribute(tmpl, "server"));
        c("TypePopup")->setTitle(orSelect(attribute(tmpl, "type")));
        c("SecurePopup")->setTitle(orSelect(attribute(tmpl, "security")));
        c("PortPopup")->setTitle(orSelect(attribute(tmpl, "port")));
        c("SchedulePopup")->setTitle(orSelect(attribute(tmpl, "schedule")));
        c("OauthPopup")->setTitle(orSelect(attribute(tmpl, "oauthtype")));
    }
    onChangeeaeOauth(m.popup("aeaOauthPopup"));
    m.onConnectionOauthChanged();
    for (const char* prefix : {"ea", "aea"}) {
        const QByteArray p(prefix);
        const auto f = [&m, &p](const char* suffix) { return m.field((p + suffix).constData()); };
        f("ServiceAccount")->setText(attribute(tmpl, "serviceaccount"));
        f("Cert_xt5")->setText(attribute(tmpl, "cert_xt5"));
        f("TennentID")->setText(attribute(tmpl, "tennentid"));
        f("ClientID")->setText(attribute(tmpl, "clientid"));
        // A key that does not decrypt is flagged beside the field, never put into it: Confirm would store it.
        auto* problem = m.control<QLabel>((p + "CertProblem").constData());
        const std::optional<QString> cert = EmailImportManager::revertBase64AndDecryptString(attribute(tmpl, "certb64"));
        f("Cert")->setText(cert.value_or(QString()));
        f("Cert")->setPlaceholderText(QString());
        problem->setText(cert ? QString() : tr("Error: failed to decrpyted cert"));
    }
    onChangeSchedule(m.popup("eaSchedulePopup"));
}

void EmailImportEditor::onChangeTemplate(TitledPopup* popup)
{
    EmailImportManager& m = m_manager;
    const QString chosen = popup->title();
    if (chosen != s_none) {
        const Element* tmpl = nullptr;
        if (m.defaults())
            for (const Element* candidate : m.defaults()->templates())
                if (attribute(candidate, "key") == chosen)
                    tmpl = candidate;
        if (tmpl)
            fillFromTemplate(tmpl);
        else
            NorvikLog(9, "Missing Template");
    }
    setTemplateEditable(m.isEditing() && chosen == s_none);
}

void EmailImportEditor::setTemplateEditable(bool editable)
{
    EmailImportManager& m = m_manager;
    for (const char* name : {"eaServer", "aeaServer"}) {
        QPalette palette = m.field(name)->palette();
        palette.setColor(QPalette::Base, editable ? m.palette().color(QPalette::Base)
                                                  : m.palette().color(QPalette::Highlight).lighter(190));
        m.field(name)->setPalette(palette);
    }
    for (const char* prefix : {"ea", "ct", "aea"}) {
        const QByteArray p(prefix);
        for (const char* suffix : {"Server", "TypePopup", "SecurePopup", "PortPopup", "SchedulePopup", "OauthPopup",
                                   "ClientID", "Cert", "Cert_xt5", "TennentID", "ServiceAccount", "ParseGmailJSONButton"})
            if (auto* control = m.findChild<QWidget*>(QLatin1String(p + suffix)))
                control->setEnabled(editable);
    }
}

// ---- mailboxes and rule sets ----------------------------------------------------------------------------------

void EmailImportEditor::onAddMailbox()
{
    EmailImportManager& m = m_manager;
    if (!m.selectedEIC()) {
        NorvikLog(9, "Adding mailbox... but no parent selected");
        return;
    }
    m.reloadPanelsWhenUnlocked(false);
    // The panel opens at the default tag, which has no value.
    hideTagValue();
    m.setEdit(QStringLiteral("addmailbox"));
    m.checkout();
}

void EmailImportEditor::onChangeNewMailbox()
{
    EmailImportManager& m = m_manager;
    TitledPopup* mailbox = m.popup("amfMailbox");
    const QString chosen = mailbox->currentText();
    if (m.defaults())
        if (const Element* known = elementWithKey(m.defaults()->stdmailboxes(), chosen)) {
            m.popup("amfSubfolder")->setTitle(attribute(known, "subfolder"));
            onChangeNewMailboxSubfolder();
        }
    if (chosen != s_customMailbox)
        return;
    Platform::AlertAnswer answer;
    answer.button = -1;
    if (Platform::Alerts* alerts = m.services().alerts) {
        Platform::AlertRequest request;
        request.title = tr("Enter Mailbox name or Pattern");
        request.message = tr("Enter either a simple mailbox name (eg INBOX) or a name which is a Pattern (ie which "
                             "includes one or more placeholders eg @{client}) for working with multiple mailboxes");
        request.buttons = {tr("OK"), tr("Cancel")};
        request.hasTextField = true;
        request.textFieldText = m_previousPattern;
        request.objectName = QStringLiteral("mailboxPatternAlert");
        answer = alerts->run(request);
    }
    if (answer.button == 0) {
        m_previousPattern = answer.text;
        mailbox->setTitle(answer.text);
    } else if (answer.button == 1) {
        mailbox->setTitle(QString());
    } else {
        mailbox->setTitle(tr("Error!"));
    }
}

void EmailImportEditor::onChangeNewMailboxSubfolder()
{
    EmailImportManager& m = m_manager;
    TitledPopup* fileBy = m.popup("amfSubfolder");
    fileBy->setToolTip(QString());
    bool absolute = false;
    if (m.defaults())
        if (const Element* definition = elementWithKey(m.defaults()->subfolders(), fileBy->title())) {
            const QString value = attribute(definition, "value");
            fileBy->setToolTip(value);
            absolute = value.startsWith(u'/');
        }
    const bool boxShown = !m.popup("amfDeduplicate")->isHidden();
    setRowVisible(m.field("amfPath"), !absolute && boxShown);
    setRowVisible(m.button("amfChooseFolderButton"), !absolute && boxShown);
}

void EmailImportEditor::onChangeRuleSubfolder()
{
    EmailImportManager& m = m_manager;
    bool absolute = false;
    if (m.defaults())
        if (const Element* definition = elementWithKey(m.defaults()->subfolders(), m.popup("rlSubfolder")->title()))
            absolute = attribute(definition, "value").startsWith(u'/');
    setRowVisible(m.field("rlPath"), !absolute);
    setRowVisible(m.button("rlChooseFolderButton"), !absolute);
}

void EmailImportEditor::onToggleSinceDate()
{
    QDateEdit* since = m_manager.findChild<QDateEdit*>(QStringLiteral("amfSinceDate"));
    since->setEnabled(!since->isEnabled());
    if (auto* toggle = m_manager.findChild<QCheckBox*>(QStringLiteral("amfSinceDateToggle")))
        toggle->setChecked(since->isEnabled());
}

bool EmailImportEditor::isSubfolderDefinedInMailbox(const QString& fileBy, const QString& mailbox)
{
    static const QStringList builtIn = {"{date}",       "{year}",   "{month}",    "{day}",
                                        "{fromdomain}", "{fromuser}", "{todomain}", "{touser}"};
    int from = 0;
    while (true) {
        const int open = int(fileBy.indexOf(u'{', from));
        if (open < 0)
            return true;
        const int close = int(fileBy.indexOf(u'}', open));
        if (close < 0)
            return true;
        const QString placeholder = fileBy.mid(open, close - open + 1);
        if (!builtIn.contains(placeholder) && !mailbox.contains(placeholder)) {
            m_manager.panelAlert(tr("Mailbox does not support chosen \"File By\""),
                                tr("Placeholder: \"%1\" not found in Mailbox name.\n\n\"File By\" is:%2")
                                    .arg(placeholder, fileBy),
                                {tr("OK")}, QStringLiteral("placeholderAlert"));
            return false;
        }
        from = close + 1;
    }
}

QString EmailImportEditor::tagInternalName(const QString& shown) const
{
    for (const auto& def : m_manager.fileTags())
        if (def->displayName() == shown)
            return def->tagName();
    return shown;
}

QString EmailImportEditor::mailboxTagValue() const
{
    if (!m_tagValueField->isHidden())
        return m_tagValueField->text();
    if (!m_tagValueList->isHidden())
        return m_tagValueList->title();
    // The date the user sees, as the since-date is: a UTC date is a day off for part of every day.
    if (!m_tagValueDate->isHidden())
        return m_tagValueDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    return {};
}

void EmailImportEditor::setPathControl(QLineEdit* control, const QString& folder)
{
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    control->setProperty("components", parts);
    control->setText(parts.join(u'/'));
}

QString EmailImportEditor::pathOfControl(const QLineEdit* control)
{
    QString path;
    for (const QString& part : control->text().split(u'/', Qt::SkipEmptyParts))
        path += part + u'/';
    return path;
}

void EmailImportEditor::onConfirmAddMailbox()
{
    EmailImportManager& m = m_manager;
    const QString key = m.popup("amfMailbox")->currentText().trimmed();
    if (key.isEmpty()) {
        m.panelAlert(tr("Missing Mailbox"), tr("Please chose or enter a Mailbox Name"), {tr("OK")},
                    QStringLiteral("missingMailboxAlert"));
        return;
    }
    const bool boxHidden = m.popup("amfDeduplicate")->isHidden();
    if (boxHidden)
        m.popup("amfSubfolder")->setTitle(s_systemDefault);
    const QString fileByKey = m.popup("amfSubfolder")->title();
    QString fileBy = fileByKey;
    if (m.defaults())
        if (const Element* definition = elementWithKey(m.defaults()->subfolders(), fileByKey))
            fileBy = attribute(definition, "value");
    if (!isSubfolderDefinedInMailbox(fileBy, key))
        return;

    EmailImportConnectionPtr entry = m.selectedEIC();
    Document document;
    Element* parent = nullptr;
    if (entry && entry->xmlElement()) {
        document = entry->xmlDocument();
        parent = entry->xmlElement();
    } else {
        std::tie(document, parent) = buildAccountElement();
    }
    std::vector<std::pair<const char*, QString>> mailboxAttributes;
    if (!boxHidden) {
        const QString attachments = m.popup("amfAttachments")->title();
        const QString dedupes = m.popup("amfDeduplicate")->title();
        if (attachments != s_systemDefault)
            mailboxAttributes.emplace_back("attachments", attachments);
        if (dedupes != s_systemDefault)
            mailboxAttributes.emplace_back("deduplicate", dedupes);
    }
    mailboxAttributes.emplace_back("key", key);
    Element* mailbox = appendElement(*document, parent, "mailbox", mailboxAttributes);
    const QString folder = boxHidden || m.field("amfPath")->isHidden() ? QString() : pathOfControl(m.field("amfPath"));
    std::vector<std::pair<const char*, QString>> ruleAttributes = {
        {"type", QStringLiteral("default")},
        {"velloxfolder", folder},
        {"subfolder", fileByKey},
        {"tag", tagInternalName(m.popup("amfTag")->title())}};
    const QString tagValue = mailboxTagValue();
    if (!tagValue.isEmpty())
        ruleAttributes.emplace_back("tagvalue", tagValue);
    appendElement(*document, mailbox, "rule", ruleAttributes);
    QDateEdit* since = m.findChild<QDateEdit*>(QStringLiteral("amfSinceDate"));
    if (since->isEnabled()) {
        Element* exclude = appendElement(*document, mailbox, "rule",
                                         {{"type", QStringLiteral("exclude")}, {"scope", QStringLiteral("all")}});
        appendElement(*document, exclude, "pattern",
                      {{"field", QStringLiteral("date sent")},
                       {"comparator", QStringLiteral("before")},
                       {"value", since->date().toString(QStringLiteral("yyyy-MM-dd"))}});
    }
    if (entry && entry->xmlElement()) {
        entry->details().emplace_back(EmailImportMailbox::initWithXMLElement(mailbox, key));
        auto row = Gui::NSTableViewExData::initWithHeading(key, QStringLiteral("mm_mailfolder"), QStringLiteral(" "),
                                                           EmailImportConnection::rowProvider());
        row->canAdd = false;
        row->canRemove = true;
        row->nudgeImage = QIcon::fromTheme(QStringLiteral("list-remove"));
        entry->tableviewData().push_back(row);
    } else {
        entry = EmailImportConnection::initWithXMLElement(document, parent, newAccountKey(m));
        insertNewAccount(m, entry);
    }
    m.setPreviouslySelectedAccount(entry->connectionName());
    if (NSTableViewExController* mailboxes = m.mailboxTVController()) {
        mailboxes->setData(entry->tableviewData());
        mailboxes->reloadData();
        mailboxes->selectRow(int(entry->details().size()));
    }
    m.enableSaveAll();
    m.reloadPanelsWhenUnlocked(true);
}

void EmailImportEditor::onRemoveRuleSetOrMailbox()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    NSTableViewExController* mailboxes = m.mailboxTVController();
    if (!entry || !mailboxes)
        return;
    const int selected = mailboxes->selectedRow();
    if (entry->connectionType() == u"stdrule") {
        const QString key = entry->connectionName();
        if (Element* root = defaultsRoot())
            for (Element* child : EmailImportXml::children(root))
                if (name(child) == u"stdruleset" && attribute(child, "key") == key) {
                    root->removeChild(child);
                    break;
                }
        if (m.defaults()) {
            auto& sets = m.defaults()->stdrulesets();
            const auto found =
                std::find_if(sets.begin(), sets.end(), [&key](const Element* s) { return attribute(s, "key") == key; });
            if (found != sets.end())
                sets.erase(found);
        }
        const int r = m.getRealTVSelectedRow();
        if (r >= 0)
            m.connections().erase(m.connections().begin() + r);
        m.popup("rlStdRuleset")->removeItemTitled(key);
        m.rebuildConnectionTVData();
    } else {
        // The row's mailbox record names the element: other children may stand among the mailboxes.
        const auto mailbox = entry->mailboxAt(selected - 1);
        if (!mailbox)
            return;
        if (xercesc::DOMNode* parent = mailbox->xmlElement()->getParentNode())
            parent->removeChild(mailbox->xmlElement());
        entry->details().erase(entry->details().begin() + (selected - 1));
        if (std::size_t(selected) < entry->tableviewData().size())
            entry->tableviewData().erase(entry->tableviewData().begin() + selected);
    }
    mailboxes->setData(entry->tableviewData());
    mailboxes->reloadData();
    int row = selected;
    if (row > int(entry->details().size()))
        --row;
    mailboxes->selectRow(row);
    m.refreshFolder(QString());
}

void EmailImportEditor::onEditRuleSetOrMailbox()
{
    EmailImportManager& m = m_manager;
    m.setEdit(QStringLiteral("editruleset"));
    if (!m.isReadOnly())
        m.enableSaveAll();
    m.checkout();
}

void EmailImportEditor::onResetMailbox()
{
    EmailImportManager& m = m_manager;
    const EmailImportConnectionPtr entry = m.selectedEIC();
    const auto mailbox = entry && m.mailboxTVController()
                             ? entry->mailboxAt(m.mailboxTVController()->selectedRow() - 1)
                             : nullptr;
    if (!mailbox)
        return;
    const Element* element = mailbox->xmlElement();
    if (boolValue(attribute(element, "reset"))) {
        m.panelAlert(tr("Warning.."),
                    tr("This Mailbox is already flagged to be Reset. This simply means it will re-evaluate the rules "
                       "against all the Emails on the mail server for this Mailbox\n\nYou cannot un-set this but if "
                       "you set it whilst it is checked out you might be able to cancel the checkout"),
                    {tr("OK")}, QStringLiteral("alreadyResetAlert"));
        return;
    }
    const QString last = attribute(element, "lastreset");
    const QString question =
        !last.isEmpty()
            ? tr("This Mailbox was last Reset on: %1\n\nConfirm that you wish it to Reset again").arg(last)
            : tr("Reseting a Mailbox will allow ALL the Emails on the server to be re-evaluated against the rules.\n\n"
                 "It will NOT re-import Emails that were imported previously even if they have been removed from "
                 "VelLox");
    if (m.panelAlert(tr("Mailbox Reset"), question, {tr("OK"), tr("Cancel")}, QStringLiteral("mailboxResetAlert"))
            .button != 0)
        return;
    m.setEdit(QStringLiteral("resetmailbox"));
    m.checkout();
}

void EmailImportEditor::addOrDeleteRow(int segment, const char* tableName, const QString& title,
                                       const QString& noSelection, const QString& addEdit, const QString& removeEdit,
                                       const std::function<QString(int)>& refusal)
{
    EmailImportManager& m = m_manager;
    if (segment != 0) {
        const int row = m.selectedTableRow(tableName);
        const QString refused = row < 0 ? noSelection : refusal ? refusal(row) : QString();
        if (!refused.isEmpty()) {
            m.panelAlert(title, refused, {tr("OK")}, QStringLiteral("deleteRowAlert"));
            return;
        }
        m.setEdit(removeEdit);
    } else {
        m.button("saveAllChangesButton")->setEnabled(false);
        m.setEdit(addEdit);
        m.reloadPanelsWhenUnlocked(false);
    }
    m.checkout();
}

void EmailImportEditor::onAddOrDeleteKnownMailbox(int segment)
{
    addOrDeleteRow(segment, "mailboxDefinitionsTable", tr("delete known mailbox.."), tr("No record selected"),
                   QStringLiteral("addknownmailbox"), QStringLiteral("removeknownmailbox"));
}

void EmailImportEditor::onConfirmAddRuleSet()
{
    EmailImportManager& m = m_manager;
    const QString key = m.field("arsKey")->text();
    if (key.isEmpty()) {
        m.panelAlert(tr("VelLox"), tr("Missing Key"), {tr("OK")}, QStringLiteral("missingKeyAlert"));
        return;
    }
    if (!m.defaults() || !defaultsRoot())
        return;
    if (elementWithKey(m.defaults()->stdrulesets(), key)) {
        m.panelAlert(tr("Standard Rulesets"), tr("A Ruleset with this key already exists"), {tr("OK")},
                    QStringLiteral("duplicateRuleSetAlert"));
        return;
    }
    QString description = m.field("arsDesription")->text();
    if (description.isEmpty())
        description = QStringLiteral(".");
    const Document& document = m.defaults()->xmlDocument();
    Element* element = appendElement(*document, defaultsRoot(), "stdruleset", {{"key", key}, {"description", description}});
    m.reloadPanelsWhenUnlocked(true);
    auto row = EmailImportConnection::initAsStdRule(document, element, key);
    row->setGuiDavObject(m.defaultsDocument());
    auto& rows = m.connections();
    rows.insert(rows.end() - std::min<std::ptrdiff_t>(5, std::ptrdiff_t(rows.size())), row);
    m.rebuildConnectionTVData();
    if (row->displayedAsRow() >= 0 && m.connectionTVController())
        m.connectionTVController()->selectRow(row->displayedAsRow());
    m.setSelectedEIC(row);
    m.defaults()->stdrulesets().push_back(element);
    m.popup("rlStdRuleset")->addItem(key);
    m.enableSaveAll();
    m.onSelectConnection();
}

// ---- the folder chooser ---------------------------------------------------------------------------------------

void EmailImportEditor::showFolderChooser(bool shown)
{
    // The chooser is the right side of the page's own split view; the window's navigator stays as it is.
    auto* inner = m_manager.findChild<QSplitter*>(QStringLiteral("innerSplitView"));
    const int width = std::max(inner->width(), 600);
    inner->setSizes(shown ? QList<int>{width - width / 3, width / 3} : QList<int>{width, 0});
}

void EmailImportEditor::onChooseNewMailboxFolder()
{
    EmailImportManager& m = m_manager;
    if (FolderOutlineController* chooser = m.folderOutlineController())
        chooser->addDisabledPath(s_currentDefault);
    m.button("amfConfirmButton")->setEnabled(false);
    m.button("amfChooseFolderButton")->setEnabled(false);
    showFolderChooser(true);
}

void EmailImportEditor::onChooseRuleFolder()
{
    EmailImportManager& m = m_manager;
    if (FolderOutlineController* chooser = m.folderOutlineController())
        chooser->removeDisabledPath(s_currentDefault);
    showFolderChooser(true);
}

void EmailImportEditor::onConfirmOutlineFolder()
{
    EmailImportManager& m = m_manager;
    didWeAddAFolder();
    if (FolderOutlineController* chooser = m.folderOutlineController()) {
        const QString path = chooser->selectedPath();
        setPathControl(m.field("amfPath"), path);
        setPathControl(m.field("rlPath"), path);
    }
    m.button("amfConfirmButton")->setEnabled(true);
    m.button("amfChooseFolderButton")->setEnabled(true);
    showFolderChooser(false);
}

void EmailImportEditor::onCancelOutlineFolder()
{
    EmailImportManager& m = m_manager;
    didWeAddAFolder();
    showFolderChooser(false);
    m.button("amfConfirmButton")->setEnabled(true);
    m.button("amfChooseFolderButton")->setEnabled(true);
}

void EmailImportEditor::onAddChildFolder()
{
    EmailImportManager& m = m_manager;
    FolderOutlineController* chooser = m.folderOutlineController();
    if (!chooser)
        return;
    const QString path = chooser->selectedPath();
    if (path.startsWith(u'(')) {
        m.panelAlert(tr("Invalid Location"), tr("You cannot add fixed subfolders to %1").arg(path), {tr("OK")},
                    QStringLiteral("invalidLocationAlert"));
        return;
    }
    if (path == u"Contents") {
        m.panelAlert(tr("Location Restriction"), tr("You cannot add  subfolders to %1").arg(path), {tr("OK")},
                    QStringLiteral("locationRestrictionAlert"));
        return;
    }
    s_folderAdded = true;
    QPointer<EmailImportManager> manager(&m);
    const auto refuse = [manager] {
        if (manager)
            manager->panelAlert(tr("Unable to add"),
                                tr("This normally means folder \"untitled folder\" already exists"),
                                {tr("OK")}, QStringLiteral("unableToAddAlert"));
    };
    if (!chooser->addChild(FolderOutlineController::untitledFolder(), path, refuse))
        refuse();
}

void EmailImportEditor::didWeAddAFolder()
{
    if (s_folderAdded && !s_newFolderWarningSuppressed)
        if (Platform::Alerts* alerts = m_manager.services().alerts) {
            Platform::AlertRequest request;
            request.title = tr("Warning");
            request.message = tr("Any new folders will not be created until needed.  If appropriate they will be "
                                 "created using the template set in the parent folder.");
            request.buttons = {tr("OK")};
            request.checkBoxText = tr("Do not show again ?");
            request.objectName = QStringLiteral("newFolderWarning");
            s_newFolderWarningSuppressed = alerts->run(request).checked;
        }
    s_folderAdded = false;
}

// ---- defaults and schedules -----------------------------------------------------------------------------------

void EmailImportEditor::onShowSettings()
{
    EmailImportManager& m = m_manager;
    Gui::GuiDavClient* connection = m.davConnection();
    if (!connection)
        return;
    auto* report = new ReportController(m.services(), connection, nullptr, &m);
    report->setAttribute(Qt::WA_DeleteOnClose);
    try {
        const std::string nonce = connection->client() ? connection->client()->getNonce() : std::string();
        report->setServer(connection->serverName(), QStringLiteral("mmSettings"), QString::fromStdString(nonce));
    } catch (const ReportNotFoundException& e) {
        delete report;
        m.panelAlert(tr(ReportNotFoundException::name()), QString::fromUtf8(e.what()), {tr("OK")},
                    QStringLiteral("reportNotFoundAlert"));
        return;
    }
    m_settingsReport = report;
    report->showWindow();
}

void EmailImportEditor::onEditDefaults()
{
    EmailImportManager& m = m_manager;
    m.button("defEditButton")->setEnabled(false);
    m.reloadPanelsWhenUnlocked(false);
    m.setEdit(QStringLiteral("editdefaults"));
    m.checkout();
}

void EmailImportEditor::onUndoEditDefaults()
{
    m_manager.populateDefaults(false);
    m_manager.reloadPanelsWhenUnlocked(true);
}

void EmailImportEditor::onConfirmEditDefaults()
{
    m_manager.reloadPanelsWhenUnlocked(true);
}

void EmailImportEditor::onChangeUseSystemDefaults()
{
    EmailImportManager& m = m_manager;
    const bool shown = !m.checkBox("amfUseSystemDefaults")->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{m.popup("amfDeduplicate"), m.popup("amfAttachments"),
                                                            m.field("amfPath"), m.button("amfChooseFolderButton"),
                                                            m.popup("amfSubfolder"), m.popup("amfTag")})
        setRowVisible(control, shown);
    if (!shown) {
        hideTagValue();
        return;
    }
    onChangeNewMailboxSubfolder();
#ifdef VELLOX_HAS_RULE_EDITOR
    m_ruleEditor->onChangeTagAction(m.popup("amfTag"));
#endif
}

void EmailImportEditor::onToggleDedupes()
{
    m_manager.setEdit(QStringLiteral("togglededupes"));
    m_manager.checkout();
}

void EmailImportEditor::onChangeAttachments()
{
    m_manager.setEdit(QStringLiteral("changeattachments"));
    m_manager.checkout();
}

void EmailImportEditor::onChangeSchedule(TitledPopup* popup)
{
    EmailImportManager& m = m_manager;
    const QString chosen = popup->title();
    QString description = tr("Unexpected Schedule");
    if (chosen == s_systemDefault) {
        description = tr("(Currently: %1)").arg(m.defaults() ? m.defaults()->schedule() : QString());
    } else if (m.defaults()) {
        if (const Element* schedule = elementWithKey(m.defaults()->schedules(), chosen)) {
            description = attribute(schedule, "description");
            if (description.isEmpty())
                description = tr("No Description");
        }
    }
    for (const char* name :
         {"eaScheduleDescription", "aeaScheduleDescription", "ctScheduleDescription", "actScheduleDescription"})
        m.control<QLabel>(name)->setText(description);
}

void EmailImportEditor::onAddOrDeleteSchedule(int segment)
{
    const auto isDefault = [this](int row) {
        const auto& defaults = m_manager.defaults();
        if (defaults && std::size_t(row) < defaults->schedules().size() &&
            attribute(defaults->schedules()[std::size_t(row)], "key") == defaults->schedule())
            return tr("This is the default.  You cannot delete it");
        return QString();
    };
    addOrDeleteRow(segment, "schedulesTable", tr("delete schedule.."), tr("No schedule selected"),
                   QStringLiteral("addschedule"), QStringLiteral("removeschedule"), isDefault);
}

void EmailImportEditor::onAddOrDeleteScheduleDetails(int segment)
{
    addOrDeleteRow(segment, "scheduleDetailsTable", tr("delete schedule details.."), tr("No schedule details selected"),
                   QStringLiteral("addscheduledetails"), QStringLiteral("removescheduledetails"));
}

} // namespace VelLox::App
