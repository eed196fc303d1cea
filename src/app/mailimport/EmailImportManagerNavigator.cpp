/*
 * Drives the window's navigation: it turns the flat list of connections into table rows, turns
 * clicks in the tables into a selection or a requested change, and fills the panels for whatever
 * is selected. The row number stored in each entry links table and list, so
 * rebuildConnectionTVData() must run before a row is resolved. Resolving a row sets m_selectedEIC,
 * which the refresh and button methods then read. Changes are not made on the click itself: the
 * handler names the operation in m_edit and calls checkout(). Selecting flows from
 * onSelectConnection() through refresh() to refreshFolder(), which gathers the rules.
 */
#include "app/mailimport/EmailImportManager.h"

#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/NSTableViewExController.h"
#include "guilib/bridge/GuiDavClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>

namespace VelLox::App {

using namespace EmailImportXml;

namespace {


// Shows or hides a form row: the field and its label.
void setRowVisible(QWidget* fieldWidget, bool visible)
{
    // The lookup by name gives null for a control that a panel does not have, and such a row is
    // simply skipped.
    if (!fieldWidget)
        return;
    fieldWidget->setVisible(visible);
    // The form is expected as the first item of the parent's layout, so the parent must have a
    // layout with at least one item. If that item is no form, or the form has no label for the
    // field, only the field itself changes.
    if (auto* form = qobject_cast<QFormLayout*>(fieldWidget->parentWidget()->layout()->itemAt(0)->layout()))
        if (QWidget* label = form->labelForField(fieldWidget))
            label->setVisible(visible);
}

// Shows the rows of the panel whose controls start with `prefix` that its kind of sign-in uses; answers
// the kind.
QString showSignInRows(const EmailImportManager& manager, const QByteArray& prefix)
{
    // The two panels use the same suffixes, so prefix "ea" with suffix "Cert" finds "eaCert", and
    // prefix "act" finds "actCert".
    const auto control = [&manager, &prefix](const char* suffix) -> QWidget* {
        return manager.findChild<QWidget*>(QLatin1String(prefix + suffix));
    };
    // The kind is the popup's current title, compared exactly, so the title must be set before
    // this runs. Any other title, an empty one included, hides all the rows handled below.
    const QString kind = manager.popup((prefix + "OauthPopup").constData())->title();
    const bool microsoft = kind == u"Microsoft";
    const bool google = kind == u"Google";
    setRowVisible(control("Cert"), microsoft || google);
    setRowVisible(control("CertProblem"), microsoft || google);
    setRowVisible(control("ClientID"), microsoft);
    setRowVisible(control("TennentID"), microsoft);
    setRowVisible(control("Cert_xt5"), microsoft);
    setRowVisible(control("ServiceAccount"), google);
    return kind;
}

} // namespace

// ---- rows of the connection table -----------------------------------------------------------------------

void EmailImportManager::rebuildConnectionTVData()
{
    if (!m_connectionTV)
        return;
    const bool admin = m_connection && m_connection->isAdminUser();
    NSTableViewExController::Data rows;
    // Carries the state of the last expandable entry down to the entries after it, so each group
    // must come directly before its members in marrConnections. For example, A (collapsed), a1, B
    // (expanded), b1 get the rows 0, -1, 1, 2.
    bool open = false;
    // The connection table's rows are told the manager's own editing state.
    const auto provider = EmailImportConnection::rowProvider();
    for (const EmailImportConnectionPtr& entry : marrConnections) {
        if (entry->canExpand()) {
            open = entry->isExpanded();
        } else if (!open) {
            // Clears the number left from an earlier build; otherwise getRealRowFor() could match
            // this hidden entry instead of the one now shown at that row.
            entry->setDisplayedAsRow(-1);
            continue;
        }
        // Users who are not administrators see only the second part of a stored entry's name:
        // "smith/work" is shown as "work". A name without a slash would give an empty heading
        // here.
        QString heading = entry->connectionName();
        if (!admin && entry->guiDavObject())
            heading = entry->connectionName().section(u'/', 1, 1);
        // The server name wins over the template name. Whether anything was found also decides the
        // icon below, so an empty subheading means more than a missing text.
        QString subheading = entry->serverName();
        if (subheading.isEmpty() && !entry->templateName().isEmpty())
            subheading = tr("Template: ") + entry->templateName();
        // Taken before the row is appended, so the size at this moment is the index the row will
        // have.
        entry->setDisplayedAsRow(int(rows.size()));
        auto row = Gui::NSTableViewExData::initWithHeading(heading, entry->imageName(), subheading, provider);
        row->parameterForOnAdd = QStringLiteral("MAILBOX");
        static const QStringList fixed = {QStringLiteral("defaults"), QStringLiteral("schedules"),
                                          QStringLiteral("mbpattern"), QStringLiteral("fbdefinition")};
        // An entry with a subheading gets the remove icon, but only for administrators and never
        // for the fixed types. One without a subheading gets the add icon for every user, unless
        // it is the defaults entry.
        if (!subheading.isEmpty() && admin && !fixed.contains(entry->connectionType()))
            row->nudgeImage = QIcon::fromTheme(QStringLiteral("list-remove"));
        else if (subheading.isEmpty() && entry->connectionType() != u"defaults")
            row->nudgeImage = QIcon::fromTheme(QStringLiteral("list-add"));
        row->canExpand = entry->canExpand();
        row->canAdd = entry->canAdd();
        row->canRemove = entry->canRemove();
        row->isExpanded = entry->isExpanded();
        row->isDeleted = entry->isDeleting();
        rows.push_back(row);
    }
    m_connectionTV->setData(rows);
    m_connectionTV->reloadData();
    // The selected entry stays selected where it is now shown; the panels already show it.
    if (m_selectedEIC && m_selectedEIC->displayedAsRow() >= 0)
        m_connectionTV->restoreSelectedRow(m_selectedEIC->displayedAsRow());
}

// Finds the list index of the entry shown at a table row and, as a side effect, makes that entry
// the selected one. The two numbers differ once a group is collapsed: with A (collapsed), a1, B,
// row 1 is index 2. When nothing matches, the answer is -1 and the selection stays as it was.
int EmailImportManager::getRealRowFor(int row)
{
    for (std::size_t i = 0; i < marrConnections.size(); ++i) {
        if (marrConnections[i]->displayedAsRow() == row) {
            m_selectedEIC = marrConnections[i];
            return int(i);
        }
    }
    return -1;
}

// Not a plain query: through getRealRowFor() it also moves m_selectedEIC to the entry at the
// table's current row.
int EmailImportManager::getRealTVSelectedRow()
{
    return m_connectionTV ? getRealRowFor(m_connectionTV->selectedRow()) : -1;
}

// ---- gestures in the tables ------------------------------------------------------------------------------

void EmailImportManager::onNotifedByConnectionTableView(const QString& text)
{
    // The table sends one of two kinds of text: "TOGGLE:" followed by the name of a group to open
    // or close, or the number of the row whose icon was used.
    static const QString toggle = QStringLiteral("TOGGLE:");
    if (text.startsWith(toggle)) {
        m_isEditing = false;
        const QString name = text.mid(toggle.size());
        // Only the first expandable entry with this name is switched, so groups are told apart by
        // name alone.
        for (const EmailImportConnectionPtr& entry : marrConnections) {
            if (entry->canExpand() && entry->connectionName() == name) {
                entry->setIsExpanded(!entry->isExpanded());
                break;
            }
        }
        // The rebuild has to come before the selected entry's row is read, because it renumbers
        // the entries. If the selected entry was in the group just closed, its row is now -1 and
        // the selection falls back to row 0.
        rebuildConnectionTVData();
        int row = m_selectedEIC ? m_selectedEIC->displayedAsRow() : 0;
        if (row < 1)
            row = 0;
        reloadPanelsWhenUnlocked(true);
        m_connectionTV->selectRow(row);
        onSelectConnection();
        return;
    }
    const int row = text.toInt();
    m_connectionTV->selectRow(row);
    // This call also sets m_selectedEIC, which the next line depends on.
    if (getRealRowFor(row) < 0)
        return;
    const EmailImportConnectionPtr entry = m_selectedEIC;
    const QString type = entry->connectionType();
    if (type == u"connection") {
        // An entry without an XML element stands for an account yet to be made, so the gesture
        // opens the add panel. With an element, the same gesture asks for the account's status to
        // be switched.
        if (!entry->xmlElement()) {
            if (m_panels)
                m_panels->onAddConnection();
            return;
        }
        // checkout() takes no argument, so the wanted operation has to be in m_edit before the
        // call. The other handlers here follow the same order.
        m_edit = QStringLiteral("toggleconnectionstatus");
        checkout();
        return;
    }
    if (type != u"template" && type != u"stdrule")
        return;
    // The element decides the direction for templates and rulesets: present means remove, after a
    // confirmation, and absent means add.
    if (entry->xmlElement()) {
        const auto answer = alert(tr("Remove Requested.."), tr("Are You Sure?"), {tr("Remove"), tr("Cancel")},
                                  QStringLiteral("removeRequestedAlert"));
        // Button 0 is the first of the labels passed, "Remove"; with any other answer nothing is
        // checked out and m_edit keeps its value.
        if (answer.button != 0)
            return;
        m_edit = type == u"template" ? QStringLiteral("removetemplate") : QStringLiteral("removeruleset");
    } else {
        reloadPanelsWhenUnlocked(false);
        if (type == u"stdrule") {
            // Emptied so that the new ruleset does not start with what was typed for an earlier
            // one.
            field("arsKey")->clear();
            field("arsDesription")->clear();
            m_edit = QStringLiteral("addruleset");
        } else {
            m_edit = QStringLiteral("addtemplate");
        }
    }
    checkout();
}

void EmailImportManager::onNotifedByMailboxTableView(const QString& text)
{
    const int row = text.toInt();
    if (!m_selectedEIC)
        return;
    // Row 0 is the table's heading row and means "add"; mailboxes start at row 1. Text that is not
    // a number also converts to 0 and lands here.
    if (row <= 0) {
        m_ui->splitHeading->setText(
            (m_selectedEIC->connectionType() == u"template" ? tr("Adding Mailbox to Template: %1")
                                                           : tr("Adding Mailbox to Account: %1"))
                .arg(m_selectedEIC->connectionName()));
        field("amfPath")->setText(s_systemDefault);
        popup("amfSubfolder")->setTitle(s_systemDefault);
        popup("amfTag")->setTitle(s_systemDefault);
        if (m_panels)
            m_panels->onChangeNewMailboxSubfolder();
        reloadPanelsWhenUnlocked(false);
        m_edit = QStringLiteral("addmailbox");
        checkout();
        return;
    }
    // Kept as a table row, heading included, not as a mailbox index: row 3 is the mailbox at index
    // 2.
    m_previouslySelectedMailboxRow = row;
    m_edit = QStringLiteral("removemailbox");
    checkout();
}

// ---- showing the selection ------------------------------------------------------------------------------

void EmailImportManager::onSelectConnection()
{
    m_ui->busyLabel->hide();
    if (!m_connectionTV || m_connectionTV->selectedRow() < 0)
        return;
    if (getRealRowFor(m_connectionTV->selectedRow()) < 0)
        return;
    const EmailImportConnectionPtr entry = m_selectedEIC;
    // The mailbox table is filled before any panel, because refreshFolder(), reached through
    // refresh(), reads the selected row from it.
    m_mailboxTV->setData(entry->tableviewData());
    m_mailboxTV->reloadData();
    m_ui->splitHeading->setToolTip(QString());
    const QString type = entry->connectionType();
    const bool admin = m_connection && m_connection->isAdminUser();
    const auto splash = [this](const QString& name) {
        static const QHash<QString, QString> pictures = {
            {QStringLiteral("Email Accounts"), QStringLiteral("mm_splash-accounts.png")},
            {QStringLiteral("Connection Templates"), QStringLiteral("mm_splash-templates.png")},
            {QStringLiteral("Standard Rulesets"), QStringLiteral("mm_splash-rulesets.png")},
            {QStringLiteral("System"), QStringLiteral("mm_splash-settings.png")}};
        // The image is looked up without its extension, so "mm_splash-accounts.png" is requested
        // as "mm_splash-accounts", while the property keeps the full name. A name not in the map
        // leaves the previous picture in place.
        if (pictures.contains(name)) {
            m_ui->splashImage->setPixmap(getImage(pictures.value(name).chopped(4)).pixmap(128, 128));
            m_ui->splashImage->setProperty("splash", pictures.value(name));
        }
    };
    if (type == u"defaults") {
        selectTab(QStringLiteral("sysdefs"));
        m_ui->splitHeading->setText(tr("System Defaults"));
    } else if (type == u"mbpattern" || type == u"fbdefinition" || type == u"schedules") {
        selectTab(type == u"mbpattern" ? QStringLiteral("mbpatterns")
                                       : type == u"fbdefinition" ? QStringLiteral("fbdefinitions")
                                                                 : QStringLiteral("schedules"));
        m_ui->splitHeading->setText(entry->connectionName());
    } else if (type == u"stdrule" && entry->xmlElement()) {
        selectTab(QStringLiteral("rules"));
        m_ui->ruTopTabView->setCurrentIndex(m_ui->ruTabs.value(QStringLiteral("ruleset")));
        // For a ruleset the description is held as the entry's server name; controlTextDidChange()
        // writes edits back to the same place.
        field("ruDescription")->setText(entry->serverName());
        m_ui->splitHeading->setText(tr("Standard Ruleset: %1").arg(entry->connectionName()));
        refresh();
    } else if (type == u"connection" && entry->xmlElement() && !entry->tableviewData().empty()) {
        // Both an XML element and table data are required; an account lacking either falls through
        // to the blank tab at the end.
        selectTab(QStringLiteral("connection"));
        // Shortens the name by the same rule as rebuildConnectionTVData(), so the heading agrees
        // with the row the user clicked.
        const QString key = !admin && entry->guiDavObject() ? entry->connectionName().section(u'/', 1, 1)
                                                            : entry->connectionName();
        m_ui->splitHeading->setText(tr("Account: %1").arg(key));
        refresh();
    } else if (type == u"template" && entry->xmlElement() && !entry->tableviewData().empty()) {
        selectTab(QStringLiteral("template"));
        m_ui->splitHeading->setText(tr("Connection Template: %1").arg(entry->connectionName()));
        refresh();
    } else {
        // Takes whatever has no panel of its own, such as group headings and entries that only
        // offer adding.
        selectTab(QStringLiteral("blank"));
        m_ui->splitHeading->setText(entry->connectionName());
        splash(entry->connectionName());
    }
}

void EmailImportManager::onSelectMailbox()
{
    m_isEditing = false;
    const int row = m_mailboxTV ? m_mailboxTV->selectedRow() : -1;
    // The heading row and a missing selection both show the general mailbox picture instead of
    // rules.
    if (row <= 0 || !m_selectedEIC) {
        m_ui->splitHeading->setText(tr("Mailbox Folders"));
        m_ui->splitHeading->setToolTip(QString());
        m_ui->splashImage->setPixmap(getImage(QStringLiteral("mm_splash-mailfolders")).pixmap(128, 128));
        m_ui->splashImage->setProperty("splash", QStringLiteral("mm_splash-mailfolders.png"));
        selectTab(QStringLiteral("blank"));
        return;
    }
    // The heading occupies row 0, hence the shift by one.
    const auto mailbox = m_selectedEIC->mailboxAt(row - 1);
    if (!mailbox)
        return;
    selectTab(QStringLiteral("rules"));
    m_ui->ruTopTabView->setCurrentIndex(m_ui->ruTabs.value(QStringLiteral("mailbox")));
    m_ui->splitHeading->setText(tr("Mailbox Folder: %1").arg(mailbox->mailboxName()));
    m_ui->splitHeading->setToolTip(
        tr("Account: %1\nMailbox Folder: %2").arg(m_selectedEIC->connectionName(), mailbox->mailboxName()));
    // The argument is not used: refreshFolder() works out the mailbox from the table's selected
    // row.
    refreshFolder(QString());
}

// Copies the selected entry's XML attributes into both the account panel ("ea" controls) and the
// template panel ("ct" controls), then ends with the rules. Titles are set before the handlers
// that read them, so keep that order when adding fields.
void EmailImportManager::refresh()
{
    if (!m_connectionTV || m_connectionTV->selectedRow() < 0 || !m_selectedEIC)
        return;
    setButtons();
    const EmailImportConnectionPtr entry = m_selectedEIC;
    if (entry->connectionType() == u"other") {
        m_ui->mailboxTableHeading->setText(tr("Standard Rule Sets"));
        return;
    }
    m_ui->mailboxTableHeading->setText(tr("Mailboxes..."));
    const Element* element = entry->xmlElement();
    const Element* tmpl = nullptr;
    TitledPopup* templatePopup = popup("eaTemplatePopup");
    // Three cases are kept apart: no attribute shows "(None)", an empty one shows an empty title,
    // and a key that is not among the templates is marked, so "basic" appears as "basic!!!". The
    // mark also appears when no defaults are loaded.
    if (!hasAttribute(element, "template")) {
        templatePopup->setTitle(QStringLiteral("(None)"));
    } else {
        const QString key = attribute(element, "template");
        if (key.isEmpty()) {
            templatePopup->setTitle(QString());
        } else {
            if (m_defaults)
                tmpl = elementWithKey(m_defaults->templates(), key);
            templatePopup->setTitle(tmpl ? key : key + QStringLiteral("!!!"));
        }
    }
    templatePopup->setEnabled(m_isEditing);
    field("eaUsername")->setText(attribute(element, "user"));
    field("eaUsername")->setEnabled(m_isEditing);
    // The password stays in its stored form: the field shows dots, a changed field means a new password.
    m_encryptedPassword = attribute(element, "password");
    field("eaPassword")->setText(m_encryptedPassword);
    field("eaPassword")->setEnabled(m_isEditing);
    checkBox("testOnConfirmButton")
        ->setEnabled(!field("eaUsername")->text().isEmpty() && !field("eaPassword")->text().isEmpty());
    field("eaServer")->setText(attribute(element, "server"));
    field("ctServer")->setText(attribute(element, "server"));
    // The template's server is only a hint in the empty field, and only when the account has no
    // server attribute at all; an attribute that is present but empty suppresses it.
    field("eaServer")->setPlaceholderText(!hasAttribute(element, "server") && tmpl ? attribute(tmpl, "server") : QString());
    // Unlike the server, an empty type also falls back to the template, and the inherited value
    // becomes the popup's real title.
    QString type = attribute(element, "type");
    if (type.isEmpty() && tmpl)
        type = attribute(tmpl, "type");
    popup("eaTypePopup")->setTitle(type);
    popup("ctTypePopup")->setTitle(type);
    for (const auto& [attr, ea, ct] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"security", "eaSecurePopup", "ctSecurePopup"},
             {"port", "eaPortPopup", "ctPortPopup"},
             {"oauthtype", "eaOauthPopup", "ctOauthPopup"},
             {"schedule", "eaSchedulePopup", "ctSchedulePopup"}}) {
        popup(ea)->setTitle(attribute(element, attr));
        popup(ct)->setTitle(attribute(element, attr));
    }
    if (m_panels)
        m_panels->onctOauthTemplateChanged(popup("ctOauthPopup"));
    // Reads the title of eaOauthPopup, which the loop above has just set, to decide which sign-in
    // rows are visible.
    onConnectionOauthChanged();
    for (const auto& [attr, ea, ct] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"serviceaccount", "eaServiceAccount", "ctServiceAccount"},
             {"cert_xt5", "eaCert_xt5", "ctCert_xt5"},
             {"tennentid", "eaTennentID", "ctTennentID"},
             {"clientid", "eaClientID", "ctClientID"}}) {
        field(ea)->setText(attribute(element, attr));
        field(ct)->setText(attribute(element, attr));
    }
    // A certificate or key is never shown in clear: the field holds a marker, a bad stored value is flagged.
    for (const auto& [fieldName, problemName] : std::vector<std::pair<const char*, const char*>>{
             {"eaCert", "eaCertProblem"}, {"ctCert", "ctCertProblem"}}) {
        QLineEdit* cert = field(fieldName);
        QLabel* problem = control<QLabel>(problemName);
        // Cleared first so that a marker or error from the previously shown account cannot remain
        // when this one has no key.
        cert->clear();
        cert->setPlaceholderText(QString());
        problem->clear();
        if (hasAttribute(element, "certb64") && !attribute(element, "certb64").isEmpty()) {
            // The marker stands for the stored key: left as it is the key stays, emptied the key goes.
            cert->setText(storedKeyMarker());
            // Decryption is only tried to see whether it works and the result is dropped. The
            // marker stays even on failure.
            if (!revertBase64AndDecryptString(attribute(element, "certb64")))
                problem->setText(tr("Error: failed to decrpyted cert"));
        }
    }
    if (hasAttribute(element, "schedule") && m_panels)
        m_panels->onChangeSchedule(popup("eaSchedulePopup"));
    if (m_panels)
        m_panels->onChangeTemplate(templatePopup);
    refreshFolder(QString());
}

void EmailImportManager::refreshFolder(const QString&)
{
    // Emptied before any of the early returns, so rules of the previous selection never stay in
    // the list.
    m_rules.clear();
    const EmailImportConnectionPtr entry =
        m_connectionTV && m_connectionTV->selectedRow() >= 0 ? m_selectedEIC : nullptr;
    QTableWidget* rulesTable = table("rulesTable");
    // A ruleset holds its rules directly, without a mailbox level, so its details are taken as
    // rules.
    if (entry && entry->connectionType() == u"stdrule") {
        for (std::size_t i = 0; i < entry->details().size(); ++i)
            m_rules.push_back(entry->ruleAt(int(i)));
        reloadRulesTable();
        rulesTable->selectRow(0);
        return;
    }
    for (const char* name : {"mailboxDedups", "mailboxAttachments"})
        popup(name)->show();
    if (!entry || !m_mailboxTV)
        return;
    // Removes the heading row, then limits the index to the last mailbox: with two mailboxes, row
    // 5 gives index 4 and becomes 1. The heading row, no selection or an entry without mailboxes
    // ends below 0 and shows no rules.
    int index = m_mailboxTV->selectedRow() - 1;
    if (index >= int(entry->details().size()))
        index = int(entry->details().size()) - 1;
    if (index < 0) {
        reloadRulesTable();
        return;
    }
    const auto mailbox = entry->mailboxAt(index);
    if (!mailbox)
        return;
    m_ui->mailboxHeaderLabel->setText(
        tr("Connection: %1     [ Mailbox:%2 ]").arg(entry->connectionName(), mailbox->mailboxName()));
    // A missing value and "default" in any letter case both appear as the system default; other
    // values are shown unchanged.
    const auto shown = [](const QString& value) {
        return value.isEmpty() || value.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0 ? s_systemDefault
                                                                                                    : value;
    };
    popup("mailboxDedups")->setTitle(shown(attribute(mailbox->xmlElement(), "deduplicate")));
    popup("mailboxAttachments")->setTitle(shown(attribute(mailbox->xmlElement(), "attachments")));
    for (Element* rule : EmailImportXml::children(mailbox->xmlElement()))
        m_rules.push_back(rule);
    reloadRulesTable();
    if (!m_rules.empty())
        rulesTable->selectRow(0);
}

void EmailImportManager::onConnectionOauthChanged()
{
    const QString kind = showSignInRows(*this, "ea");
    // Microsoft and Google sign in with a certificate or key, so the password row is hidden for
    // them and shown for every other kind.
    setRowVisible(field("eaPassword"), kind != u"Microsoft" && kind != u"Google");
    button("eaParseGmailJSONButton")->setVisible(kind == u"Google");
}

void EmailImportManager::onTemplateOauthChanged()
{
    const QString kind = showSignInRows(*this, "act");
    setRowVisible(button("actParseGmailJSONButton"), kind == u"Google");
}

void EmailImportManager::setButtons()
{
    if (!m_selectedEIC)
        return;
    const EmailImportConnectionPtr entry = m_selectedEIC;
    // An entry with no stored object behind it counts as editable without asking; otherwise the
    // entry decides from the current connection. Being editable is separate from being checked out
    // to this user, which the removal button and the description field require.
    const bool editable = !entry->guiDavObject() || entry->canEdit(m_connection);
    const bool mine = entry->isCheckedOutToMe(m_connection);
    if (m_connectionTV) {
        m_connectionTV->setEditEnabled(true);
        m_mailboxTV->setEditEnabled(true);
    }
    button("editRuleSetOrMailbox")->setEnabled(editable && !mine);
    button("addOrDeleteRule")->setEnabled(editable);
    button("ruRemoveButton")->setEnabled(mine);
    button("ruRemoveButton")->setText(entry->connectionType() == u"stdrule" ? tr("Remove Rule Set")
                                                                           : tr("Remove Mailbox"));
    field("ruDescription")->setEnabled(mine);
    button("eaEditButton")->setEnabled(editable && !m_isEditing);
    button("ctEditButton")->setEnabled(editable && !m_isEditing);
    button("addFolder")->setEnabled(editable);
    // Needs at least two details, so the button is off when only one is left.
    button("removeFolder")->setEnabled(entry->details().size() >= 2);
    button("addOrDeleteMailbox")->setEnabled(editable);
    if (!entry->connectionName().startsWith(QStringLiteral("TEMPLATE"))) {
        button("eaEnableButton")->setEnabled(m_isEditing);
        // The label tells the present state and the button the opposite action: a held account
        // reads "Disabled" in bold, with the button offering "Enable".
        const bool held = boolValue(attribute(entry->xmlElement(), "hold"));
        QFont font = m_ui->eaStatus->font();
        font.setBold(held);
        m_ui->eaStatus->setFont(font);
        m_ui->eaStatus->setText(held ? tr("Disabled") : tr("Enabled"));
        button("eaEnableButton")->setText(held ? tr("Enable") : tr("Disable"));
    }
}

void EmailImportManager::controlTextDidChange(QObject* changed)
{
    const auto bothFilled = [this](const char* a, const char* b) {
        return !field(a)->text().isEmpty() && !field(b)->text().isEmpty();
    };
    if (changed == field("aeaUsername") || changed == field("aeaPassword"))
        checkBox("testOnNextButton")->setEnabled(bothFilled("aeaUsername", "aeaPassword"));
    if (changed == field("eaUsername") || changed == field("eaPassword"))
        checkBox("testOnConfirmButton")->setEnabled(bothFilled("eaUsername", "eaPassword"));
    if (changed == field("ruDescription") && m_selectedEIC && m_selectedEIC->connectionType() == u"stdrule" &&
        m_selectedEIC->xmlElement()) {
        // Each edit goes straight into the XML and into the entry's server name, so the next table
        // rebuild shows the new text as the subheading. Saving is then enabled.
        const QString text = field("ruDescription")->text();
        m_selectedEIC->xmlDocument()->setAttribute(m_selectedEIC->xmlElement(), "description", text.toStdString());
        m_selectedEIC->setServerName(text);
        enableSave();
    }
    setButtons();
}

void EmailImportManager::onChangeEditStatus(bool editing)
{
    button("fovNewButton")->setEnabled(!editing);
    button("fovSelectButton")->setEnabled(!editing);
}

void EmailImportManager::onChangeOutlineFolder() {}

void EmailImportManager::onDoubleClick(QObject* table)
{
    const auto* t = qobject_cast<QTableWidget*>(table);
    if (!t)
        return;
    const int row = t->currentRow();
    // Without loaded defaults or a current row there is no system entry to edit, so the panels get
    // the gesture.
    if (!m_defaults || row < 0) {
        if (m_panels)
            m_panels->onEditOrView(table);
        return;
    }
    // The system tables are edited here; the rules through the rule editor.
    const auto keyOf = [row](const std::vector<Element*>& list) {
        // The row is used directly as an index, so each table must list its elements in document
        // order. A row past the end gives an empty key.
        return std::size_t(row) < list.size() ? attribute(list[std::size_t(row)], "key") : QString();
    };
    // The entry is remembered by its key and the operation by name, both before the shared
    // checkout() at the end.
    if (t->objectName() == u"schedulesTable") {
        m_previouslySelectedSchedule = keyOf(m_defaults->schedules());
        m_edit = QStringLiteral("editscheduledescription");
    } else if (t->objectName() == u"fileByDefinitionsTable") {
        m_previouslySelectedFileby = keyOf(m_defaults->subfolders());
        m_edit = QStringLiteral("editfilebymeaning");
    } else if (t->objectName() == u"mailboxDefinitionsTable") {
        m_previouslySelectedStdMailbox = keyOf(m_defaults->stdmailboxes());
        m_edit = QStringLiteral("editstdmailboxdefault");
    } else {
        if (m_panels)
            m_panels->onEditOrView(table);
        return;
    }
    checkout();
}

} // namespace VelLox::App
