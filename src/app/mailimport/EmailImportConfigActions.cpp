/*
 * Tests a mail server's settings and carries out the edits of the mail import configuration. A
 * test checks its values, then either replays the previous answer or starts a report on the
 * server. Edits arrive as a code in m_edit: onNowCheckedOut() runs the matching branch and passes
 * other codes to runSystemAction(), which hands the ones that need a prompt to
 * runDefaultsPromptAction(). The handlers change the XML document, reload the tables concerned and
 * call enableSave(). The confirm handlers of the add panels check their input before they touch
 * the document.
 */
#include "app/mailimport/EmailImportManager.h"

#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/NSTableViewExController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/OCPropertyDef.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <set>

namespace VelLox::App {

using namespace EmailImportXml;

namespace {

// Gives one entry per element, in the same order.
QStringList keysOf(const std::vector<Element*>& elements)
{
    QStringList keys;
    for (const Element* element : elements)
        keys.append(attribute(element, "key"));
    return keys;
}

// The placeholder entry of a popup counts as no choice, just as an empty text does.
bool missing(const QString& value)
{
    return value.isEmpty() || value == s_pleaseSelect;
}
} // namespace

// ---- the connection test ----------------------------------------------------------------------------------

QString EmailImportManager::testSignature(const QStringList& values)
{
    // Each value with its length in front: "ab","1" and "a","b1" never meet.
    QString signature;
    // The two lists named above give "2:ab;1:1;" and "1:a;2:b1;". The order of the values counts
    // too, so callers must keep it fixed.
    for (const QString& value : values)
        signature += QString::number(value.size()) + u':' + value + u';';
    return signature;
}

// Sorts the answer's "folder" elements into a success text, mailbox names and a refusal. An answer
// that cannot be parsed gives an empty result with none of the three.
EmailImportManager::TestAnswer EmailImportManager::parseTestAnswer(const QString& answer)
{
    TestAnswer parsed;
    Document document;
    try {
        document = std::make_shared<XML_Document>();
        document->fromBytes(answer.toStdString());
        // The result is dropped: the call stands inside the try block so that an exception from it
        // also ends in the empty answer, and not in the loop below.
        document->documentElement();
    } catch (const std::exception&) {
        return parsed;
    }
    for (const Element* item : EmailImportXml::children(document->documentElement())) {
        // The text is read from the first child node, so a folder element without one is skipped.
        if (name(item) != u"folder" || !item->getFirstChild())
            continue;
        const QString text = QString::fromStdString(XML_Document::text(item->getFirstChild()));
        // The success line must be tested first, since it also begins with "> ". "> OK done" gives
        // the success text "done", and "> INBOX" gives the mailbox "INBOX". Of the remaining
        // lines, the first that is not blank is kept as the refusal.
        if (text.startsWith(QStringLiteral("> OK ")))
            parsed.success = text.mid(5);
        else if (text.startsWith(QStringLiteral("> ")))
            parsed.mailboxes << text.mid(2).trimmed();
        else if (parsed.refusal.isEmpty())
            parsed.refusal = text.trimmed();
    }
    return parsed;
}

// Returns false only when data is missing. True means that a test was started, that the previous
// answer was used again, or that no test is made for this password. The missing items are gathered
// first, so one alert names them all.
bool EmailImportManager::onTestConnectionToServer(const QString& server, const QString& type,
                                                  const QString& security, const QString& port,
                                                  const QString& username, const QString& password,
                                                  const QString& clientID, const QString& cert,
                                                  const QString& tennentID, const QString& certXt5,
                                                  const QString& serviceAccount, const QString& oauthType)
{
    std::vector<std::pair<std::string, std::string>> params;
    QString missingText;
    const auto add = [&params](const char* id, const QString& value) {
        params.emplace_back(id, value.toStdString());
    };
    if (server.isEmpty())
        missingText += tr("Missing Server\n");
    else
        add("@{server}", server);
    if (missing(type))
        missingText += tr("Missing Type\n");
    else
        add("@{type}", type);
    if (missing(security))
        missingText += tr("Missing Security\n");
    else
        add("@{security}", security);
    if (missing(port))
        missingText += tr("Missing Port\n");
    else
        add("@{port}", port);
    if (username.isEmpty())
        missingText += tr("Missing username\n");
    else
        add("@{username}", username);
    add("@{oauthtype}", oauthType);
    // These values, with the secrets added below, become the signature that recognises a repeated
    // test. A new parameter that can change the server's answer has to be added here as well.
    QStringList values = {oauthType, username, port, security, type, server};
    // Adds the value to the signature list and, if it is filled, to the report's parameters; an
    // empty one adds its line to the alert.
    const auto secret = [&](const char* id, const QString& value, const QString& line) {
        if (value.isEmpty())
            missingText += line;
        else
            add(id, value);
        values << value;
    };
    // Each sign-in type asks for its own secrets only. The password is neither required nor part
    // of the signature for Microsoft or Google.
    if (oauthType == u"Microsoft") {
        secret("@{clientid}", clientID, tr("Missing Client ID\n"));
        secret("@{certb64}", cert, tr("Missing Cert\n"));
        secret("@{tennentid}", tennentID, tr("Missing Tennent ID\n"));
        secret("@{cert_xt5}", certXt5, tr("Missing Cert thumbprint\n"));
    } else if (oauthType == u"Google") {
        secret("@{certb64}", cert, tr("Missing Cert\n"));
        secret("@{serviceaccount}", serviceAccount, tr("Missing Service account\n"));
    } else {
        secret("@{password}", password, tr("Missing password\n"));
    }
    if (!missingText.isEmpty()) {
        alert(tr("Missing Data"), missingText, {tr("OK")}, QStringLiteral("missingDataAlert"));
        return false;
    }
    // With password sign-in, a password of "!" ends the call here: nothing is sent and the mailbox
    // popup keeps its entries.
    if (oauthType != u"Microsoft" && oauthType != u"Google" && password == u"!")
        return true;
    setBusy(true, tr("Querying Mail Server..."));
    TitledPopup* mailbox = popup("amfMailbox");
    mailbox->removeAllItems();
    mailbox->addItem(tr("Fetching List..."));
    mailbox->setEnabled(false);
    const QString signature = testSignature(values);
    // The same values as in the previous test: its stored answer goes through onDataReturned()
    // within this call, and no report is started. The pending signature is set on both paths
    // before an answer is handled.
    if (!m_previousParameterList.isEmpty() && signature == m_previousParameterList) {
        m_pendingParameterList = signature;
        onDataReturned(m_previousDataReturned);
        return true;
    }
    m_pendingParameterList = signature;
    startReport("$testemailconnection$", params);
    return true;
}

// ---- actions once the document is checked out ------------------------------------------------------------

void EmailImportManager::setPendingDrop(const QList<int>& rows, int row)
{
    // Kept until onNowCheckedOut() handles "acceptdrop", because the rules may be moved only once
    // the document is checked out.
    m_pendingDropRows = rows;
    m_pendingRow = row;
}

std::shared_ptr<EmailImportMailbox> EmailImportManager::selectedMailbox() const
{
    if (!m_selectedEIC || !m_mailboxTV)
        return nullptr;
    // The table has one row ahead of the mailboxes, so table row 3 is mailbox 2.
    return m_selectedEIC->mailboxAt(m_mailboxTV->selectedRow() - 1);
}

// The code and the selected entry are copied first, so a branch that changes the selection or
// starts another edit still works with the ones it began with.
void EmailImportManager::onNowCheckedOut()
{
    const QString code = m_edit;
    const EmailImportConnectionPtr entry = m_selectedEIC;
    if (code == u"toggleconnectionstatus") {
        if (!entry || !entry->xmlElement())
            return;
        // The connection is only marked with delete="yes" and stays in the document. Running the
        // action again takes the mark away.
        entry->setIsDeleting(!entry->isDeleting());
        if (entry->isDeleting())
            entry->xmlDocument()->setAttribute(entry->xmlElement(), "delete", "yes");
        else
            entry->xmlDocument()->removeAttribute(entry->xmlElement(), "delete");
        rebuildConnectionTVData();
        enableSave();
    } else if (code == u"acceptdrop") {
        if (m_pendingDropRows.isEmpty() || m_rules.empty())
            return;
        int d = m_pendingRow;
        QList<int> dragged = m_pendingDropRows;
        std::sort(dragged.begin(), dragged.end());
        // Rows index m_rules as it was: the moves are made on a working copy of the order.
        std::vector<Element*> order = m_rules;
        for (int i : dragged) {
            if (i < 0 || std::size_t(i) >= m_rules.size())
                continue;
            Element* rule = m_rules[std::size_t(i)];
            auto at = std::find(order.begin(), order.end(), rule);
            const int from = int(at - order.begin());
            order.erase(at);
            // Taking out a rule that stood above d moves the rows below it up by one, so its
            // target is d - 1. With rules A B C D and row 0 dropped at 3, A goes to index 2 and
            // the order is B C A D. The clamp keeps a drop beyond the end within the list.
            const int target = std::clamp(i < d ? d - 1 : d, 0, int(order.size()));
            order.insert(order.begin() + target, rule);
            if (entry && entry->connectionType() == u"stdrule")
                NorvikLog(3, "dragRow {} -> row {}", from, d);
            if (i > d)
                ++d;
        }
        // The document follows the new order.
        for (Element* rule : order) {
            // Each rule is put at the end of its own parent in turn, so after the loop the
            // siblings stand in the new order, behind any other children the parent has.
            xercesc::DOMNode* parent = rule->getParentNode();
            parent->removeChild(rule);
            parent->appendChild(rule);
        }
        // A standard ruleset keeps its own list of rules beside the document, which has to be
        // refilled in the same order.
        if (entry && entry->connectionType() == u"stdrule") {
            entry->details().clear();
            for (Element* rule : order)
                entry->details().emplace_back(rule);
        }
        m_rules = order;
        refreshFolder(QString());
        enableSave();
    } else if (code == u"addtemplate" || code == u"edittemplate") {
        // Adding opens an empty panel, while editing loads the selected connection further down.
        // Both enable the confirm button, and only editing enables removal.
        if (code == u"addtemplate") {
            m_ui->splitHeading->setText(tr("Add Connection Template"));
            m_ui->splitHeading->setToolTip(QString());
            if (m_panels)
                m_panels->onChangeSchedule(popup("actSchedulePopup"));
            selectTab(QStringLiteral("addtemplate"));
        }
        button("ctConfirmButton")->setEnabled(true);
        if (code == u"edittemplate") {
            button("ctRemoveButton")->setEnabled(true);
            onSelectConnection();
        }
    } else if (code == u"removetemplate") {
        if (m_panels)
            m_panels->onRemoveTemplate();
        enableSave();
    } else if (code == u"editconnection") {
        // This branch expects the check-out to have worked. A file still not checked out gets the
        // alert and a reload of the panels, and its fields are not opened for editing.
        if (entry && entry->guiDavObject() && !entry->guiDavObject()->isCheckedOut()) {
            alert(tr("VelLox"), tr("Unable to checkout file"), {tr("OK")}, QStringLiteral("unableToCheckoutAlert"));
            reloadPanelsWhenUnlocked(true);
            return;
        }
        button("eaConfirmButton")->setEnabled(true);
        onSelectConnection();
    } else if (code == u"addmailbox") {
        // Gives the left pane the whole width and closes the right one.
        m_splitView->setSizes({m_splitView->width(), 0});
        TitledPopup* mailbox = popup("amfMailbox");
        mailbox->removeAllItems();
        // Without a selected connection, the type comes from the panel that adds one.
        const QString type = entry ? popup("eaTypePopup")->title() : popup("aeaTypePopup")->title();
        const bool isPop = type == u"POP";
        popup("amfSubfolder")->setTitle(s_systemDefault);
        popup("amfTag")->setTitle(s_systemDefault);
        selectTab(QStringLiteral("splitview"));
        m_ui->splitHeading->setText(tr("Add Mailbox"));
        m_ui->splitHeading->setToolTip(QString());
        m_ui->leftTabView->setCurrentIndex(m_ui->leftTabs.value(QStringLiteral("mailbox")));
        // The mailbox popup is filled in one of three ways: by a live query of the server, with
        // "POP" alone, or from the known mailboxes of the defaults.
        if (entry && entry->connectionType() == u"connection" && checkBox("testOnConfirmButton")->isChecked()) {
            button("amfGetValuesButton")->setText(tr("Fetching"));
            // Set before the test begins, because a repeated test handles its answer inside the
            // call below.
            m_onDataReturnedAction = QStringLiteral("GetValues");
            button("eaTestButton")->setEnabled(false);
            const QString typed = field("eaPassword")->text();
            // The field holds either the stored, already encrypted password or a newly typed one.
            // Only the new one is encrypted, as the stored one would otherwise be encrypted twice.
            // An empty field stays empty, so that the test can report it missing.
            const QString password = typed.isEmpty() || typed == m_encryptedPassword ? typed : encryptAndBase64String(typed);
            const QString cert = protectedKey(field("eaCert")->text(), attribute(entry->xmlElement(), "certb64"));
            // False means that no test was started, so no answer will come to enable the button
            // again and it is done here.
            if (!onTestConnectionToServer(field("eaServer")->text(), popup("eaTypePopup")->title(),
                                          popup("eaSecurePopup")->title(), popup("eaPortPopup")->title(),
                                          field("eaUsername")->text(), password, field("eaClientID")->text(), cert,
                                          field("eaTennentID")->text(), field("eaCert_xt5")->text(),
                                          field("eaServiceAccount")->text(), popup("eaOauthPopup")->title()))
                button("eaTestButton")->setEnabled(true);
        } else if (isPop) {
            mailbox->addItem(QStringLiteral("POP"));
        } else if (!m_ui->busyIndicator->isVisible()) {
            // Reached only while the busy indicator is hidden; otherwise the popup stays empty.
            mailbox->addItem(QString());
            if (m_defaults)
                for (const Element* known : m_defaults->stdmailboxes())
                    mailbox->addItem(attribute(known, "key"));
            mailbox->addItem(tr("(Custom Value or Pattern)"));
            mailbox->insertSeparator(mailbox->count());
        }
    } else if (code == u"removemailbox") {
        if (m_mailboxTV)
            m_mailboxTV->selectRow(m_previouslySelectedMailboxRow);
        if (m_panels)
            m_panels->onRemoveRuleSetOrMailbox();
        enableSave();
    } else if (code == u"addruleset") {
        m_ui->splitHeading->setText(tr("Add Standard Ruleset"));
        m_ui->splitHeading->setToolTip(QString());
        selectTab(QStringLiteral("addrule"));
    } else if (code == u"removeruleset") {
        if (!entry || !m_defaults)
            return;
        auto& sets = m_defaults->stdrulesets();
        // Turns the element with the ruleset's key back into its index, which is what
        // removeElementAt() takes. If no element has the key, the index equals the size of the
        // list.
        const auto found = std::find(sets.begin(), sets.end(), elementWithKey(sets, entry->connectionName()));
        removeElementAt(sets, int(found - sets.begin()));
        // This row counts within marrConnections, unlike displayedAsRow(), which counts rows of
        // the table. It is read before the rebuild, while the ruleset is still selected.
        const int r = getRealTVSelectedRow();
        if (r >= 0)
            marrConnections.erase(marrConnections.begin() + r);
        rebuildConnectionTVData();
        // Selects the row above the removed ruleset, or row 0 if there is none above.
        m_connectionTV->selectRow(std::max(0, entry->displayedAsRow() - 1));
        m_isEditing = false;
        reloadPanelsWhenUnlocked(true);
        onSelectConnection();
        enableSave();
    } else if (code == u"editruleset") {
        button("addOrDeleteRule")->setEnabled(true);
        button("ruRemoveButton")->setEnabled(true);
        reloadRulesTable();
    } else if (code == u"editrule") {
        m_isEditing = true;
        if (m_panels)
            m_panels->onEditOrView(table("rulesTable"));
    } else if (code == u"addrule") {
        runRuleAction(code);
    } else if (code == u"removerule") {
        // The set drops duplicates and sorts the rows, and the loop runs from the highest down.
        // With rows 1 and 3, row 3 is erased from details() first, so row 1 still means the same
        // rule.
        std::set<int> rows;
        for (const QModelIndex& index : table("rulesTable")->selectionModel()->selectedRows())
            rows.insert(index.row());
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (std::size_t(*it) >= m_rules.size())
                continue;
            Element* rule = m_rules[std::size_t(*it)];
            // Removing a node from its parent does not free it: the document still owns it, so the
            // pointers left in m_rules stay valid until the list is refreshed.
            rule->getParentNode()->removeChild(rule);
            if (entry && entry->connectionType() == u"stdrule" && std::size_t(*it) < entry->details().size())
                entry->details().erase(entry->details().begin() + *it);
        }
        refreshFolder(QString());
        enableSave();
    } else if (code == u"toggleenabled") {
        if (!entry || !entry->xmlElement())
            return;
        // The switch is kept in the attribute "hold", which is written as "yes" or "no" and not
        // removed.
        const bool held = boolValue(attribute(entry->xmlElement(), "hold"));
        entry->xmlDocument()->setAttribute(entry->xmlElement(), "hold", held ? "no" : "yes");
        refresh();
        enableSave();
    } else if (code == u"togglededupes" || code == u"changeattachments") {
        const auto mailbox = selectedMailbox();
        if (!mailbox)
            return;
        const bool dedupes = code == u"togglededupes";
        const char* attr = dedupes ? "deduplicate" : "attachments";
        const QString title = popup(dedupes ? "mailboxDedups" : "mailboxAttachments")->title();
        // Removed in either case: choosing the system default leaves the mailbox without the
        // attribute, and another choice writes it anew.
        entry->xmlDocument()->removeAttribute(mailbox->xmlElement(), attr);
        if (title != s_systemDefault)
            entry->xmlDocument()->setAttribute(mailbox->xmlElement(), attr, title.toStdString());
        enableSave();
        refresh();
    } else if (code == u"resetmailbox") {
        const auto mailbox = selectedMailbox();
        if (!mailbox)
            return;
        entry->xmlDocument()->removeAttribute(mailbox->xmlElement(), "reset");
        entry->xmlDocument()->setAttribute(mailbox->xmlElement(), "reset", "yes");
        enableSave();
        refresh();
    } else {
        // Codes without a branch above are passed on, among them those of the system settings
        // panels.
        runSystemAction(code);
    }
}

// Readies the rule panel for a new rule. startNewRule() comes before the change handlers, so that
// they work on the new rule and not on the one viewed before.
void EmailImportManager::runRuleAction(const QString&)
{
    m_isEditing = true;
    popup("rlIfPopUp")->setCurrentIndex(0);
    popup("rlDoPopUp")->setCurrentIndex(0);
    if (m_panels) {
        m_panels->startNewRule();
        m_panels->onChangeIfAction();
    }
    // Viewing a rule can leave these popups disabled, so they are enabled whatever state they were
    // in.
    for (const char* name : {"rlIfPopUp", "rlDoPopUp", "rlSubfolder", "rlTagAction", "rlTag", "rlStdRuleset"})
        popup(name)->setEnabled(true);
    field("rlPath")->setText(s_currentDefault);
    popup("rlSubfolder")->setTitle(s_currentDefault);
    // With the new rule's file-by: the folder stays shown whatever the rule viewed before was filed by.
    if (m_panels)
        m_panels->onChangeDoAction();
    popup("rlTagAction")->setTitle(s_currentDefault);
    if (m_panels)
        m_panels->onChangeTagAction();
    field("rlLabel")->clear();
    field("rlLabel")->setEnabled(true);
    button("rlCancel")->setText(tr("Cancel"));
    button("rlCancel")->setEnabled(true);
    button("rlSave")->setEnabled(true);
    selectTab(QStringLiteral("splitview"));
    m_ui->leftTabView->setCurrentIndex(m_ui->leftTabs.value(QStringLiteral("rule")));
    m_ui->splitHeading->setText(tr("Add Mailbox Folder Rule"));
    // Runs in the next turn of the event loop, once this method's changes to the tabs are
    // complete. With the manager as context, the call is dropped if the manager is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { hideRHview(); });
}

// Does nothing without loaded defaults, or for a code it does not know. The add codes only open a
// panel, and the change is made later by that panel's confirm handler.
void EmailImportManager::runSystemAction(const QString& code)
{
    if (!m_defaults)
        return;
    if (code == u"addknownmailbox") {
        selectTab(QStringLiteral("addknownmailbox"));
        // Filled anew each time, so that file-bys added or removed since the last visit are taken
        // into account.
        TitledPopup* fileBy = popup("mailboxDefinitionDefaultFileBy");
        fileBy->removeAllItems();
        for (const QString& key : keysOf(m_defaults->subfolders()))
            fileBy->addItem(key);
    } else if (code == u"addschedule" || code == u"addscheduledetails" || code == u"addfileby") {
        // These codes are also the names of the tabs they open, so a code cannot be renamed
        // without its tab.
        selectTab(code);
    } else if (code == u"removeknownmailbox") {
        // A false result means that nothing was removed, so there is nothing to reload or save.
        if (!removeElementAt(m_defaults->stdmailboxes(), selectedRowOf("mailboxDefinitionsTable")))
            return;
        reloadKnownMailboxTable();
        enableSave();
    } else if (code == u"removeschedule") {
        const int r = selectedRowOf("schedulesTable");
        auto& list = m_defaults->schedules();
        if (r < 0 || std::size_t(r) >= list.size())
            return;
        // The key is read before the removal, because the popups are searched by it and the
        // element is no longer in the list afterwards.
        const QString key = attribute(list[std::size_t(r)], "key");
        forEachSchedulePopup([&key](TitledPopup* p) { p->removeItemTitled(key); });
        removeElementAt(list, r);
        reloadSchedulesTable();
        enableSave();
    } else if (code == u"removescheduledetails") {
        const int r = selectedRowOf("schedulesTable");
        // The detail row counts within the schedule selected in the other table, so both
        // selections are needed to find the item.
        const int d = selectedRowOf("scheduleDetailsTable");
        if (r < 0 || std::size_t(r) >= m_defaults->schedules().size())
            return;
        auto items = EmailImportDefaults::scheduleItems(m_defaults->schedules()[std::size_t(r)]);
        if (!removeElementAt(items, d))
            return;
        reloadScheduleDetailsTable();
        enableSave();
    } else if (code == u"removefileby") {
        const int r = selectedRowOf("fileByDefinitionsTable");
        auto& list = m_defaults->subfolders();
        if (r < 0 || std::size_t(r) >= list.size())
            return;
        const QString key = attribute(list[std::size_t(r)], "key");
        // The file-by goes out of the popups as well, so that a removed key can no longer be
        // chosen there.
        forEachFileByPopup([&key](TitledPopup* p) { p->removeItemTitled(key); });
        removeElementAt(list, r);
        reloadFileByTable();
        enableSave();
    } else if (code == u"editdefaults") {
        populateDefaults(true);
    } else if (code == u"editscheduledescription" || code == u"editstdmailboxdefault" ||
               code == u"editfilebymeaning") {
        runDefaultsPromptAction(code);
    }
}

// Each code looks up its element by the key remembered from the last selection and stops if it is
// no longer there. An attribute is written only when its prompt is confirmed.
void EmailImportManager::runDefaultsPromptAction(const QString& code)
{
    // Gives no value when the prompt is cancelled, fails or cannot be shown. An empty text
    // confirmed with OK is a value, and it overwrites the attribute.
    const auto prompt = [this](const QString& title, const QString& message, const QString& preset,
                               const QString& name,
                               const QStringList& choices = {}) -> std::optional<QString> {
        if (!m_services.alerts)
            return std::nullopt;
        Platform::AlertRequest request;
        request.title = title;
        request.message = message;
        request.buttons = {tr("OK"), tr("Cancel")};
        request.hasTextField = true;
        request.textFieldText = preset;
        request.textFieldChoices = choices;
        request.objectName = name;
        const Platform::AlertAnswer answer = m_services.alerts->run(request);
        // The answer is the position in the button list: 0 is OK and 1 is Cancel. Other numbers
        // are logged and treated as Cancel.
        if (answer.button == 0)
            return answer.text;
        if (answer.button != 1)
            NorvikLog(9, "Error returned from NSAlert!");
        return std::nullopt;
    };
    const auto& doc = m_defaults->xmlDocument();
    if (code == u"editscheduledescription") {
        Element* schedule = elementWithKey(m_defaults->schedules(), m_previouslySelectedSchedule);
        if (!schedule)
            return;
        if (const auto text = prompt(tr("Enter Description"), tr("Enter a description for this schedule"),
                                     attribute(schedule, "description"), QStringLiteral("scheduleDescriptionPrompt"))) {
            doc->setAttribute(schedule, "description", text->toStdString());
            reloadSchedulesTable();
            enableSave();
        }
    } else if (code == u"editstdmailboxdefault") {
        Element* known = elementWithKey(m_defaults->stdmailboxes(), m_previouslySelectedStdMailbox);
        if (!known)
            return;
        // The two prompts are independent: cancelling the key still asks for the default. The flag
        // records whether either was confirmed, so cancelling both leaves nothing to save.
        bool changed = false;
        if (const auto key = prompt(tr("Enter Key"), tr("Edit Mailbox"), attribute(known, "key"),
                                    QStringLiteral("knownMailboxKeyPrompt"))) {
            doc->setAttribute(known, "key", key->toStdString());
            changed = true;
        }
        if (const auto fileBy =
                prompt(tr("Enter Default"), tr("Enter a default file-by for this mailbox "),
                       attribute(known, "subfolder"), QStringLiteral("knownMailboxDefaultPrompt"),
                       keysOf(m_defaults->subfolders()))) {
            doc->setAttribute(known, "subfolder", fileBy->toStdString());
            changed = true;
        }
        reloadKnownMailboxTable();
        if (changed)
            enableSave();
    } else if (code == u"editfilebymeaning") {
        Element* fileBy = elementWithKey(m_defaults->subfolders(), m_previouslySelectedFileby);
        if (!fileBy)
            return;
        // What the user sees as the meaning is stored in the attribute "value".
        if (const auto text = prompt(tr("Enter Meaning"), tr("Enter the real meaning of this file-by"),
                                     attribute(fileBy, "value"), QStringLiteral("fileByMeaningPrompt"))) {
            doc->setAttribute(fileBy, "value", text->toStdString());
            reloadFileByTable();
            enableSave();
        }
    }
}

// ---- confirm handlers of the system panels ---------------------------------------------------------------

bool EmailImportManager::stringIsInteger(const QString& text)
{
    // Leading white space is allowed, but no sign, fraction or unit: " 30" passes, while "-5",
    // "1.5", "30s" and an empty text fail. The expression is compiled once.
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d+$"));
    return whole.match(text).hasMatch();
}

void EmailImportManager::onConfirmAddKnownMailbox()
{
    const QString key = field("mailboxDefinitionKey")->text();
    const auto refuse = [this](const QString& message) {
        alert(tr("VelLox"), message, {tr("OK")}, QStringLiteral("systemSettingsAlert"));
    };
    if (key.isEmpty())
        return refuse(tr("Missing Key"));
    // Upper and lower case count as the same, so "inbox" is refused when "INBOX" is already there.
    if (elementWithKey(m_defaults->stdmailboxes(), key, Qt::CaseInsensitive))
        return refuse(tr("Duplicated Key"));
    // The element goes into the document and into the list. The list is what the duplicate test
    // above searches, so leaving it out there would let the same key in twice.
    m_defaults->stdmailboxes().push_back(
        appendElement(*m_defaults->xmlDocument(), m_defaults->root(), "stdmailbox",
                      {{"key", key}, {"subfolder", popup("mailboxDefinitionDefaultFileBy")->currentText()}}));
    reloadKnownMailboxTable();
    selectTab(QStringLiteral("mbpatterns"));
    enableSave();
    reloadPanelsWhenUnlocked(true);
}

void EmailImportManager::onConfirmAddSchedule()
{
    const QString key = field("scheduleKey")->text();
    const QString description = field("scheduleDescription")->text();
    if (key.isEmpty() || description.isEmpty()) {
        alert(tr("VelLox"), tr("Missing Key or Description"), {tr("OK")}, QStringLiteral("systemSettingsAlert"));
        return;
    }
    // The key has to be unique, because schedules are later found by it and removed from the
    // popups by it.
    if (elementWithKey(m_defaults->schedules(), key)) {
        alert(tr("VelLox"), tr("Duplicated Key"), {tr("OK")}, QStringLiteral("systemSettingsAlert"));
        return;
    }
    m_defaults->schedules().push_back(appendElement(*m_defaults->xmlDocument(), m_defaults->root(), "schedule",
                                                    {{"key", key}, {"description", description}}));
    // Makes the new schedule available at once in the popups that offer schedules.
    forEachSchedulePopup([&key](TitledPopup* p) { p->addItem(key); });
    reloadSchedulesTable();
    selectTab(QStringLiteral("schedules"));
    enableSave();
    reloadPanelsWhenUnlocked(true);
}

// Turns the chosen interval, days and hours into the attributes "delay", "days" and "times" of a
// new item below the selected schedule. A refusal leaves the panel open and the document
// unchanged.
void EmailImportManager::onConfirmAddScheduleDetails()
{
    const auto refuse = [this](const QString& message) {
        alert(tr("VelLox"), message, {tr("OK")}, QStringLiteral("systemSettingsAlert"));
    };
    const QString interval = popup("scheduleDetailsInterval")->currentText();
    if (interval.isEmpty())
        return refuse(tr("Please Choose or Enter An interval"));
    // Only the part before the first space counts: "300 seconds" gives "300". A text that begins
    // with a space gives an empty part, which is refused.
    const QString delay = interval.section(u' ', 0, 0);
    if (!stringIsInteger(delay))
        return refuse(tr("Interval is not a valid number of seconds"));
    // The position in this list is the number written for the day, from 0 for Sunday to 6 for
    // Saturday, so the order must not change. The popup titles have to match these names exactly.
    static const QStringList weekdays = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                         QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                         QStringLiteral("Friday"),   QStringLiteral("Saturday")};
    const QString startDay = popup("scheduleDetailsStartDay")->title();
    const QString endDay = popup("scheduleDetailsEndDay")->title();
    QString days;
    if (startDay == u"Daily") {
        days = QStringLiteral("*");
    } else {
        const QString start = QString::number(weekdays.indexOf(startDay));
        QString end;
        // As an end day, Sunday closes the week and is 7, so Monday to Sunday becomes "1-7".
        // Sunday to Sunday stays the single day "0".
        if (endDay == u"Sunday")
            end = start == u"0" ? QStringLiteral("0") : QStringLiteral("7");
        else if (weekdays.contains(endDay))
            end = QString::number(weekdays.indexOf(endDay));
        // The days are single digits, so comparing them as text orders them as numbers. Monday to
        // Friday gives "1-5"; Friday to Monday compares "5" with "1" and is refused.
        if (endDay == u"Single Day" || end == start)
            days = start;
        else if (start > end)
            return refuse(tr("Start Date must precede end date!"));
        else
            days = start + u'-' + end;
    }
    // Midnight is 0 at the start of a range and 24 at its end. Other titles are a number and a
    // half of the day: "9 am" gives 9 and "5 pm" gives 17.
    const auto hour = [](const QString& text, bool isEnd) {
        if (text == u"Midnight")
            return isEnd ? 24 : 0;
        if (text == u"Noon")
            return 12;
        const int value = text.section(u' ', 0, 0).toInt();
        return text.section(u' ', 1, 1) == u"pm" ? value + 12 : value;
    };
    const QString startTime = popup("scheduleDetailsStartTime")->title();
    const QString endTime = popup("scheduleDetailsEndTime")->title();
    QString times;
    // Midnight to midnight is the whole day and is written as "*", not as "0-24".
    if (startTime == u"Midnight" && endTime == u"Midnight") {
        times = QStringLiteral("*");
    } else {
        const int from = hour(startTime, false);
        const int to = hour(endTime, true);
        // "9 am" to "5 pm" gives "9-17", and "10 pm" to Midnight gives "22-24". A range across
        // midnight, such as "10 pm" to "6 am", compares 22 with 6 and is refused.
        if (from >= to)
            return refuse(tr("Start Time must precede End Time!"));
        times = QStringLiteral("%1-%2").arg(from).arg(to);
    }
    // The item needs a schedule to go under, so without a selected one nothing is changed.
    const int row = selectedRowOf("schedulesTable");
    if (row < 0 || std::size_t(row) >= m_defaults->schedules().size())
        return;
    appendElement(*m_defaults->xmlDocument(), m_defaults->schedules()[std::size_t(row)], "item",
                  {{"days", days}, {"times", times}, {"delay", delay.trimmed()}});
    reloadSchedulesTable();
    selectTab(QStringLiteral("schedules"));
    enableSave();
    reloadPanelsWhenUnlocked(true);
}

// Adds a file-by after checking that both texts are filled and the key is new. The popups, the
// list and the document all receive it, so they keep offering the same keys.
void EmailImportManager::onConfirmAddFileBy()
{
    const QString key = field("fileByKey")->text();
    const QString pattern = field("fileByMeaning")->text();
    if (key.isEmpty() || pattern.isEmpty()) {
        alert(tr("VelLox"), tr("Missing Key or Pattern"), {tr("OK")}, QStringLiteral("systemSettingsAlert"));
        return;
    }
    if (elementWithKey(m_defaults->subfolders(), key)) {
        alert(tr("VelLox"), tr("Duplicated Key"), {tr("OK")}, QStringLiteral("systemSettingsAlert"));
        return;
    }
    forEachFileByPopup([&key](TitledPopup* p) { p->addItem(key); });
    m_defaults->subfolders().push_back(appendElement(*m_defaults->xmlDocument(), m_defaults->root(), "subfolder",
                                                     {{"key", key}, {"value", pattern}}));
    reloadFileByTable();
    selectTab(QStringLiteral("fbdefinitions"));
    enableSave();
    reloadPanelsWhenUnlocked(true);
}

// Writes the fields of the defaults panel to the document in one go. There is no check of the
// input here, so empty texts are passed on as they are.
void EmailImportManager::onConfirmSaveSystemSettings()
{
    m_defaults->setSchedule(popup("defSchedule")->title());
    m_defaults->setSubfolder(popup("defSubfolder")->title());
    m_defaults->setVelloxfolder(field("defPath")->text());
    m_defaults->setAttachmentRule(popup("defAttachments")->title(), m_services.alerts);
    // Only the title "Cross Folders" is stored as "yes"; each other title gives "no".
    m_defaults->setDeduplicateRule(popup("defDeduplicate")->title() == u"Cross Folders" ? QStringLiteral("yes")
                                                                                       : QStringLiteral("no"));
    const QString tag = popup("defTag")->title();
    // The title shown is stored first and then replaced by the internal tag name if a definition
    // has that display name. A title without a definition therefore stays as it is, and with two
    // matches the last one counts.
    m_defaults->setTagName(tag);
    for (const auto& definition : m_filePropertyTags)
        if (definition->displayName() == tag)
            m_defaults->setTagName(definition->tagName());
    m_defaults->setTagValue(field("defTagValue")->text());
    // Fills the panel again from what has just been stored.
    populateDefaults(false);
    enableSave();
    reloadPanelsWhenUnlocked(true);
}

} // namespace VelLox::App
