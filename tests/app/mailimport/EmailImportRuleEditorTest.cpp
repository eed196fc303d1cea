/*
 * Exercises the rule editor of the email import window against an emulated WebDAV server. A few
 * plain tests first check how a rule's XML is turned into condition text and how placeholders are
 * read out of a mailbox name. The others share a fixture that signs in, builds the manager window
 * and drives its tables and controls much as a user would, then looks at the controls, the XML of
 * the selected entry, the requests the emulator received or the file it stored. Opening an entry
 * may need a check-out first, so the tests wait for a visible sign before they go on. Alert
 * answers are queued before the call that raises the alert.
 */
#include "app/mailimport/EmailImportRuleEditor.h"

#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/EmailImportRuleTables.h"
#include "app/mailimport/EmailImportTestSupport.h"
#include "app/mailimport/FieldValueController.h"
#include "app/mailimport/NSTableViewExController.h"
#include "app/commands/GuiAction_get.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/tags/TagChoices.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>

#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::App {
namespace {

using Gui::GuiDavClient;
using EmailImportXml::attribute;
using EmailImportXml::children;

// A rule element read from text, kept alive with its document.
struct ParsedRule
{
    // The element belongs to the document, so the shared pointer held here must live as long as
    // the rule is used. Reading the rule after this object is gone would touch a freed tree.
    explicit ParsedRule(const std::string& text) : document(std::make_shared<XML_Document>())
    {
        document->fromBytes(text);
        rule = document->documentElement();
    }
    EmailImportXml::Document document;
    EmailImportXml::Element* rule = nullptr;
};

// Builds a rule whose conditions differ only in their number, so that expected texts can be
// checked by eye. Two conditions with "any" give patterns with the values v1 and v2; zero
// conditions skip the loop and leave a rule element with no patterns.
std::string ruleWith(int conditions, const char* scope)
{
    std::string text = std::string("<rule type=\"include\" scope=\"") + scope + "\">";
    for (int i = 1; i <= conditions; ++i)
        text += "<pattern field=\"from\" comparator=\"contains\" value=\"v" + std::to_string(i) + "\"/>";
    return text + "</rule>";
}

TEST(EmailImportRuleExpressionTest, ConditionTextKeepsToItsLineLimit)
{
    const struct
    {
        std::string rule;
        // The limit counts lines, and the closing "OR..." takes one of them. Five conditions with
        // a limit of 3 therefore show two conditions and the dots, while three conditions with the
        // same limit fit exactly and get no dots.
        int limit;
        QString expected;
    } cases[] = {
        {ruleWith(5, "any"), 3, "from contains \"v1\"\nOR from contains \"v2\"\nOR..."},
        {ruleWith(5, "all"), 10,
         "from contains \"v1\"\nAND from contains \"v2\"\nAND from contains \"v3\"\nAND from contains \"v4\"\n"
         "AND from contains \"v5\""},
        {ruleWith(3, "all"), 3, "from contains \"v1\"\nAND from contains \"v2\"\nAND from contains \"v3\""},
        {ruleWith(0, "any"), 3, ""},
        // No scope joins with OR; no comparator reads as the default one.
        {R"x(<rule><pattern field="to" value="x"/><pattern field="cc" comparator="is" value="y"/></rule>)x", 3,
         "to default matches \"x\"\nOR cc is \"y\""},
        // One condition without a value matches everything.
        {R"x(<rule scope="any"><pattern field="to" value="x"/><pattern field="cc" value=""/></rule>)x", 3, "*ALL*"},
        {R"x(<rule scope="any"><pattern field="" value="x"/></rule>)x", 3, "*ALL*"},
    };
    for (const auto& c : cases) {
        const ParsedRule parsed(c.rule);
        EXPECT_EQ(EmailImportRuleEditor::getExpressionFromXML(parsed.rule, c.limit), c.expected) << c.rule;
    }
}

// Placeholders come back in the order they stand in the name, braces included. A brace that is
// opened but not closed adds nothing: "a{client}b{open" yields "{client}" alone, and a name
// without braces yields an empty list.
TEST(EmailImportRuleExpressionTest, PlaceholdersOfAMailboxNameStopAtAnUnclosedBrace)
{
    EXPECT_EQ(EmailImportRuleEditor::placeholdersOf("in/{fromdomain}/x/{touser}"),
              (QStringList{"{fromdomain}", "{touser}"}));
    EXPECT_EQ(EmailImportRuleEditor::placeholdersOf("a{client}b{open"), QStringList{"{client}"});
    EXPECT_TRUE(EmailImportRuleEditor::placeholdersOf("INBOX").isEmpty());
}

// Navigator rows of the administrator once every heading is open.
enum Row { Holiday = 1, Work = 2, Sales = 3, Office365 = 5, Invoices = 8, Routing = 9 };

class EmailImportRuleEditorTest : public MailImportTesting::EmailImportEmulatorTest
{
protected:
    // The editor is a child object of the manager and dies with it, so the plain pointer is
    // cleared first. The manager in turn goes before the base fixture takes down what the window
    // was built on, the signed-in connection among it.
    void TearDown() override
    {
        editor = nullptr;
        manager.reset();
        EmailImportEmulatorTest::TearDown();
    }

    // Signs in, opens the window with the rule editor and every navigator heading open.
    bool open(const QString& login)
    {
        connection = signIn(login);
        // A false return lets the calling test stop at its ASSERT_TRUE. Going on without a
        // connection or an editor would dereference null pointers in the helpers below.
        if (!connection->isConnected())
            return false;
        manager = makeManager(connection);
        // The window's editor panels hold the rule editor.
        editor = manager->findChild<EmailImportRuleEditor*>();
        if (!editor)
            return false;
        if (!runMenuCommand(*manager, connection))
            return false;
        // The numbers in Row count the navigator's lines with these four headings open. A heading
        // left closed, or an entry added to the sample data above another, shifts them and makes
        // select() pick the wrong entry.
        for (const char* heading : {"Email Accounts", "Connection Templates", "Standard Rulesets", "System"})
            manager->onNotifedByConnectionTableView(QStringLiteral("TOGGLE:") + QLatin1String(heading));
        manager->show();
        return true;
    }

    // Selects from the outside in: navigator entry, then mailbox, then rule, since each table is
    // filled from the choice before it. A negative mailbox or rule row skips that step. Rows of
    // the mailbox table are one ahead of the mailbox index, so select(Work, 1, 0) leads to
    // mailboxAt(0) and select(Sales, 3, -1) to mailboxAt(2).
    void select(int row, int mailboxRow = -1, int ruleRow = 0)
    {
        manager->connectionTVController()->selectRow(row);
        manager->onSelectConnection();
        if (mailboxRow >= 0) {
            manager->mailboxTVController()->selectRow(mailboxRow);
            manager->onSelectMailbox();
        }
        if (ruleRow >= 0)
            rulesTable()->selectRow(ruleRow);
    }

    QTableWidget* rulesTable() const { return manager->table("rulesTable"); }
    // The requests that change the server, as "METHOD target", in the order the emulator took them.
    static std::vector<std::string> serverChanges()
    {
        // Requests with other methods, such as plain reads, are dropped. A test can then compare
        // the whole list exactly and still notice one change too many or a wrong order.
        static const std::set<std::string> changing = {"CHECKOUT", "UNCHECKOUT", "CHECKIN", "PUT", "DELETE", "MKCOL"};
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            if (changing.count(request.method))
                out.push_back(request.method + " " + request.target);
        return out;
    }
    QString savedOnServer(const char* path) const
    {
        // Reads the emulator's stored file from disk, so the answer does not pass through the
        // client under test. A file that cannot be opened gives an empty string, so a test that
        // looks for the absence of a text must also check that the result is not empty.
        QFile saved(QString::fromStdString((s_emulator->repository() / "tree" / path).string()));
        return saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QString();
    }
    QString heading() const { return manager->panelWidgets().splitHeading->text(); }
    // Gives the labels in document order, which lets a test state the expected order of rules as
    // one list.
    QStringList labelsOf(const EmailImportXml::Element* container) const
    {
        QStringList out;
        for (const auto* rule : children(container))
            out << attribute(rule, "label");
        return out;
    }
    // The element's text as it would be written, without a declaration.
    QString xmlOf(const EmailImportXml::Element* element) const
    {
        // Serialising uses the document of the entry selected at that moment, so the element
        // passed in has to belong to that entry. Select the entry first when comparing a rule of
        // another one.
        QString text = EmailImportXml::xmlString(*manager->selectedEIC()->xmlDocument(), element).trimmed();
        // Cuts everything up to and including the closing "?>", two characters long, and the white
        // space after it. The expected texts can then start directly with the rule element.
        if (text.startsWith("<?xml"))
            text = text.mid(text.indexOf("?>") + 2).trimmed();
        return text;
    }
    // Starts adding a rule to the selected mailbox or rule set and waits for the empty editor.
    bool startAdding()
    {
        // An earlier add may have left the same heading in place, and the wait below would then
        // succeed before the new editor is ready. Clearing it makes the heading a sign of this
        // call only.
        manager->panelWidgets().splitHeading->clear();
        // The argument chooses the operation: 0 adds a rule, 1 deletes the selected ones.
        editor->onAddOrDeleteRule(0);
        return waitFor([&] { return heading() == "Add Mailbox Folder Rule"; });
    }
    // Sets the popup by its tag and then calls the matching change handler directly, so the
    // dependent controls are brought up to date. A failed assertion leaves only this helper: the
    // handler is not called, but the test that called it carries on.
    void choose(TitledPopup* popup, int tag, void (EmailImportRuleEditor::*apply)())
    {
        ASSERT_TRUE(EmailImportRuleEditor::selectTag(popup, tag));
        (editor->*apply)();
    }

    GuiDavClient* connection = nullptr;
    std::unique_ptr<EmailImportManager> manager;
    // Found inside the manager, not owned here. It is usable from a successful open() until
    // TearDown.
    EmailImportRuleEditor* editor = nullptr;
};

// Invoices is a rule set with two rules, so one step covers both ends of the list. Viewing must
// fill the controls but leave them locked, with Save off and "Back" in place of "Undo".
TEST_F(EmailImportRuleEditorTest, ViewShowsTheSelectedRuleAndStepsThroughTheList)
{
    ASSERT_TRUE(open("admin"));
    select(Invoices);
    editor->onEditOrView(rulesTable());
    EXPECT_EQ(manager->currentTab(), "splitview");
    EXPECT_EQ(heading(), "View Mailbox Folder Rule (1 of 2)");
    EXPECT_EQ(manager->panelWidgets().splitHeading->toolTip(), "Standard Rule: Invoices");
    EXPECT_EQ(manager->button("rlCancel")->text(), "Back");
    EXPECT_FALSE(manager->button("rlSave")->isEnabled());
    EXPECT_FALSE(editor->scopeChoice()->isEnabled());
    EXPECT_EQ(EmailImportRuleEditor::tagOf(editor->scopeChoice()), EmailImportRuleEditor::ScopeAny);
    ASSERT_EQ(editor->conditionRows().size(), 1u);
    EXPECT_EQ(editor->conditionRows()[0]->value(), "billing@");
    // The tests ask isHidden rather than isVisible, because a Qt widget counts as visible only
    // when its ancestors are visible too. isHidden tells what the editor decided for this widget,
    // even on a page that is not showing.
    EXPECT_FALSE(editor->conditionsScroll()->isHidden());
    EXPECT_EQ(editor->actionPage(), "folder");
    // The folder is shown without the slash that ends it in the XML: "Invoices/" is stored,
    // "Invoices" is displayed, and saving puts the slash back.
    EXPECT_EQ(manager->field("rlPath")->text(), "Invoices");
    EXPECT_EQ(manager->popup("rlSubfolder")->title(), "ByYear");
    EXPECT_EQ(EmailImportRuleEditor::tagOf(editor->tagActionChoice()), EmailImportRuleEditor::TagNone);
    EXPECT_TRUE(editor->tagChoice()->isHidden());
    EXPECT_EQ(manager->field("rlLabel")->text(), "inv");
    EXPECT_FALSE(editor->previousButton()->isEnabled());
    EXPECT_TRUE(editor->nextButton()->isEnabled());
    manager->hideRHview();
    VelLox::Test::grabToPng(manager.get(), "EmailImportRuleEditorView");

    // The next rule has no conditions: "always", whatever its scope says; it files nowhere.
    editor->onNavigateRule(1);
    EXPECT_EQ(heading(), "View Mailbox Folder Rule (2 of 2)");
    EXPECT_EQ(EmailImportRuleEditor::tagOf(editor->scopeChoice()), EmailImportRuleEditor::ScopeAlways);
    EXPECT_TRUE(editor->conditionRows().empty());
    EXPECT_TRUE(editor->conditionsScroll()->isHidden());
    EXPECT_EQ(editor->actionPage(), "blank");
    // This rule names neither a folder nor a file-by. The fields must be reset to these texts and
    // not keep "Invoices" and "ByYear" from the rule shown a moment before.
    EXPECT_EQ(manager->field("rlPath")->text(), "(Default)");
    EXPECT_EQ(manager->popup("rlSubfolder")->title(), "(Current Default)");
    EXPECT_TRUE(editor->previousButton()->isEnabled());
    EXPECT_FALSE(editor->nextButton()->isEnabled());

    // A goto rule and a rule without a tag.
    select(Routing, -1, 2);
    editor->onEditOrView(rulesTable());
    EXPECT_EQ(editor->actionPage(), "goto");
    EXPECT_EQ(editor->gotoLabelField()->text(), "early");
    manager->hideRHview();
    VelLox::Test::grabToPng(manager.get(), "EmailImportRuleEditorGoto");
}

// Adding a rule after viewing one starts from an editor that viewing left nothing in: every control can be
// typed into, Previous and Next are off, and Save appends the typed rule only.
TEST_F(EmailImportRuleEditorTest, ARuleAddedAfterViewingOneStartsEmptyAndEditable)
{
    ASSERT_TRUE(open("admin"));
    select(Routing, -1, 2);
    editor->onEditOrView(rulesTable());
    ASSERT_EQ(editor->gotoLabelField()->text(), "early");
    // Establishes that viewing really locked and filled the field. Without this, the later checks
    // for an enabled and empty field could pass although nothing had been reset.
    ASSERT_FALSE(editor->gotoLabelField()->isEnabled());
    // The element pointer is used again after the save, so the test relies on the new rule being
    // appended to this same element and not on a rebuilt copy of it.
    const auto* container = manager->selectedEIC()->xmlElement();
    const std::size_t before = children(container).size();
    ASSERT_TRUE(startAdding());
    EXPECT_FALSE(editor->previousButton()->isEnabled());
    EXPECT_FALSE(editor->nextButton()->isEnabled());
    EXPECT_TRUE(editor->conditionRows().empty());
    EXPECT_EQ(EmailImportRuleEditor::tagOf(editor->actionChoice()), EmailImportRuleEditor::ActionInclude);
    choose(editor->actionChoice(), EmailImportRuleEditor::ActionGoto,
           &EmailImportRuleEditor::onChangeDoAction);
    EXPECT_TRUE(editor->gotoLabelField()->isEnabled());
    EXPECT_TRUE(editor->gotoLabelField()->text().isEmpty());
    QTest::keyClicks(editor->gotoLabelField(), "later");
    editor->onSaveRule();
    // Compares with the earlier count because Routing already has rules. The new one is expected
    // at the end, and having neither conditions nor a label it is written with an empty scope and
    // no label attribute.
    ASSERT_EQ(children(container).size(), before + 1);
    EXPECT_EQ(xmlOf(children(container).back()),
              R"x(<rule type="goto" gotolabel="later" scope="" tag="(Current Default)"/>)x");
}

TEST_F(EmailImportRuleEditorTest, EditingTheRuleOfAnAccountMailboxIsCheckedOutWrittenAndSaved)
{
    ASSERT_TRUE(open("admin"));
    select(Work, 1, 0);
    // Forgets the requests made by signing in and loading, so that the lists below hold only what
    // editing and saving cause.
    s_emulator->clearRequests();
    editor->onEditRule();
    // The editor opens for input only after the check-out, which needs the event loop to run. The
    // Cancel button changing to "Undo" is the sign that the fields may be changed; text set
    // earlier could be overwritten when the rule is loaded.
    ASSERT_TRUE(waitFor([&] { return manager->button("rlCancel")->text() == "Undo"; }));
    EXPECT_TRUE(manager->button("rlSave")->isEnabled());
    EXPECT_EQ(requestTargets("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml"}));
    EXPECT_EQ(manager->button("rlCancel")->text(), "Undo");
    EXPECT_EQ(heading(), "Edit Mailbox Folder Rule");
    EXPECT_EQ(manager->panelWidgets().splitHeading->toolTip(), "Account: alice/Work\nMailbox Folder: INBOX");
    EXPECT_FALSE(editor->previousButton()->isEnabled());
    EXPECT_FALSE(editor->nextButton()->isEnabled());
    EXPECT_TRUE(editor->scopeChoice()->isEnabled());
    manager->hideRHview();
    VelLox::Test::grabToPng(manager.get(), "EmailImportRuleEditorEdit");

    manager->field("rlPath")->setText("Mail/alice/Inbox");
    manager->field("rlLabel")->setText("first");
    editor->onSaveRule();
    EXPECT_FALSE(manager->isEditing());
    // In an account the entry's children are mailboxes, so this variable holds the first mailbox
    // element. The rule that was edited is that element's first child, taken on the next line.
    const auto* rule = children(manager->selectedEIC()->xmlElement())[0];
    const auto* first = children(rule)[0];
    // The comparison is on text, so it fixes the order of the attributes as well as their values.
    // The typed folder gains its closing slash, and the file-by and tag, which the test did not
    // touch, come through the save.
    EXPECT_EQ(xmlOf(first), R"x(<rule type="default" scope="" velloxfolder="Mail/alice/Inbox/" subfolder="ByYear" tag="(System Default)" label="first"/>)x");
    ASSERT_TRUE(manager->button("saveAllChangesButton")->isEnabled());
    // The edit's check-out, then Save's upload and check-in of that one document, and nothing else.
    manager->onSave();
    const std::string work = "/VelLoxConfig/Sync/Email/alice/Work.emailsync.xml";
    EXPECT_EQ(serverChanges(), (std::vector<std::string>{"CHECKOUT " + work, "PUT " + work, "CHECKIN " + work}));
    EXPECT_TRUE(savedOnServer("VelLoxConfig/Sync/Email/alice/Work.emailsync.xml").contains("label=\"first\""));
}

TEST_F(EmailImportRuleEditorTest, CancelWritesNothingAndTheWindowsCancelLeavesTheServerAsItWas)
{
    ASSERT_TRUE(open("admin"));
    select(Work, 1, 0);
    // This pointer outlives the cancelled edit, the second selection and the added rule below, so
    // those steps have to change the mailbox element in place.
    const auto* mailbox = manager->selectedEIC()->mailboxAt(0)->xmlElement();
    const QString before = xmlOf(children(mailbox)[0]);
    s_emulator->clearRequests();
    editor->onEditRule();
    ASSERT_TRUE(waitFor([&] { return manager->button("rlCancel")->text() == "Undo"; }));
    manager->field("rlPath")->setText("Elsewhere");
    manager->field("rlLabel")->setText("changed");
    // Folder, label and action are all changed, so an undo that restores only the text fields
    // would still show up in the comparison of the rule's XML.
    choose(editor->actionChoice(), EmailImportRuleEditor::ActionExclude, &EmailImportRuleEditor::onChangeDoAction);
    editor->onUndoRule();
    EXPECT_FALSE(manager->isEditing());
    EXPECT_EQ(xmlOf(children(mailbox)[0]), before);
    // The check-out stays for the next edit, which therefore asks the server nothing.
    EXPECT_TRUE(manager->selectedEIC()->isCheckedOutToMe(connection));

    // No rule row is chosen, since adding needs only a mailbox to add to.
    select(Work, 1, -1);
    const std::size_t rules = children(mailbox).size();
    ASSERT_TRUE(startAdding());
    manager->field("rlLabel")->setText("added");
    editor->onSaveRule();
    ASSERT_EQ(children(mailbox).size(), rules + 1);
    // The count runs since the requests were cleared above and covers both the cancelled edit and
    // the add. One check-out shows that the second operation used the one already held.
    EXPECT_EQ(requestTargets("CHECKOUT").size(), 1u);

    // The window's Cancel, undoing the check-outs: nothing is uploaded or checked in.
    s_emulator->clearRequests();
    services.alerts().answer(Platform::AlertAnswer{1, false, {}}); // "Undo changes"
    manager->onCancel();
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().title, "Changes pending");
    // Undoing the check-out reaches the server through the event loop. Once it has arrived, the
    // absence of an upload or a check-in means something; asked earlier, those lists might merely
    // be empty still.
    ASSERT_TRUE(waitFor([&] { return !requestTargets("UNCHECKOUT").empty(); }));
    EXPECT_TRUE(requestTargets("PUT").empty());
    EXPECT_TRUE(requestTargets("CHECKIN").empty());
    const QString saved = savedOnServer("VelLoxConfig/Sync/Email/alice/Work.emailsync.xml");
    // An unreadable file also gives an empty string, which contains neither text. This check keeps
    // the next two from passing for that reason.
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_FALSE(saved.contains("added"));
    EXPECT_FALSE(saved.contains("Elsewhere"));
}

TEST_F(EmailImportRuleEditorTest, DeletingTakesEverySelectedRuleAndNeedsOne)
{
    ASSERT_TRUE(open("admin"));
    select(Routing, -1, -1);
    const auto* container = manager->selectedEIC()->xmlElement();
    s_emulator->clearRequests();
    // Calling select() with a rule row of -1 leaves the table's selection as it is, so it is
    // emptied here to reach the refusal.
    rulesTable()->clearSelection();
    services.alerts().answer({});
    editor->onAddOrDeleteRule(1);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "delete rule..");
    EXPECT_EQ(services.alerts().requests()[0].message, "No rules row selected");
    EXPECT_EQ(children(container).size(), 6u);
    // The refusal has to come before any check-out: a delete with nothing selected must not lock
    // the document on the server.
    EXPECT_TRUE(requestTargets("CHECKOUT").empty());

    // Two rules apart, only the first of them current: both go, and only they.
    rulesTable()->selectRow(1);
    // Adding to the selection through the model leaves the current row at 1, and the Rows flag
    // extends the one index to its whole row. Rows 1 and 3 are now selected with row 2 between
    // them left out.
    rulesTable()->selectionModel()->select(rulesTable()->model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    editor->onAddOrDeleteRule(1);
    ASSERT_TRUE(waitFor([&] { return children(container).size() < 6u; }));
    // The six labels were r0, early, r2, r3, late and r5. Taking out rows 1 and 3 must remove
    // early and r3; removing by row from the top without allowing for the shift would take late
    // instead of r3.
    EXPECT_EQ(labelsOf(container), (QStringList{"r0", "r2", "late", "r5"}));
    EXPECT_EQ(manager->selectedEIC()->details().size(), 4u);
    EXPECT_EQ(rulesTable()->rowCount(), 4);
    EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled());
    // Both deletions belong to one document and share a single check-out. Rule sets live in the
    // common emailsync.xml, while an account's mailbox rules live in that account's own file.
    EXPECT_EQ(requestTargets("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/emailsync.xml"}));

    // A refused delete after those changes leaves them savable.
    rulesTable()->clearSelection();
    auto* deleteButton = manager->control<QPushButton>("deleteRuleButton");
    ASSERT_TRUE(deleteButton->isEnabled());
    // Keeps the button's state, whichever it is, because the refused delete is only required to
    // leave it unchanged.
    const bool editEnabled = editor->editButton()->isEnabled();
    services.alerts().answer({});
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[1].message, "No rules row selected");
    EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled());
    EXPECT_EQ(editor->editButton()->isEnabled(), editEnabled);
}

// A file-by that names its own folder hides the rule's folder, which is then saved empty: the folder shown
// follows the file-by of each rule displayed, and only an edit may choose one.
TEST_F(EmailImportRuleEditorTest, TheFolderFollowsTheFileByOfEachRuleShown)
{
    ASSERT_TRUE(open("admin"));
    auto defaults = manager->defaults();
    // The definition is put straight into the defaults' list and XML, bypassing the window. The
    // popup does not learn of it that way, so the same key is added to it by hand below.
    defaults->subfolders().push_back(EmailImportXml::appendElement(
        *defaults->xmlDocument(), defaults->root(), "subfolder", {{"key", "Flat"}, {"value", "/Archive"}}));
    TitledPopup* fileBy = manager->popup("rlSubfolder");
    fileBy->addItem("Flat");
    QLineEdit* path = manager->field("rlPath");
    QPushButton* choose = manager->button("rlChooseFolderButton");
    const auto edit = [&] {
        editor->onEditRule();
        return waitFor([&] { return manager->button("rlCancel")->text() == "Undo"; });
    };

    // Routing's second rule files into Clients/ by ByClient; it is refiled by "Flat".
    select(Routing, -1, 1);
    editor->onEditOrView(rulesTable());
    EXPECT_FALSE(path->isHidden());
    EXPECT_FALSE(choose->isEnabled()) << "viewing";
    ASSERT_TRUE(edit());
    EXPECT_TRUE(choose->isEnabled());
    // End moves to the last item, which is "Flat" because it was added last. The key goes through
    // the control as a user's choice would, so the change of folder display is tested together
    // with the choice.
    QTest::keyClick(fileBy, Qt::Key_End);
    ASSERT_EQ(fileBy->title(), "Flat");
    EXPECT_TRUE(path->isHidden());
    editor->onSaveRule();
    ASSERT_FALSE(manager->isEditing());
    // The rule had "Clients/" before. With a file-by that supplies the folder itself, keeping the
    // old value would leave a folder in the rule that the user can no longer see.
    EXPECT_EQ(attribute(children(manager->selectedEIC()->xmlElement())[1], "velloxfolder"), "");

    // Invoices' first rule files into Invoices/ by ByYear: its folder is shown, and a save keeps it.
    select(Invoices, -1, 0);
    editor->onEditOrView(rulesTable());
    EXPECT_FALSE(path->isHidden());
    EXPECT_FALSE(choose->isHidden());
    EXPECT_EQ(path->text(), "Invoices");
    ASSERT_TRUE(edit());
    editor->onSaveRule();
    EXPECT_EQ(attribute(children(manager->selectedEIC()->xmlElement())[0], "velloxfolder"), "Invoices/");

    // The rule filed by "Flat" hides its folder again; a rule added after it has one.
    select(Routing, -1, 1);
    editor->onEditOrView(rulesTable());
    EXPECT_TRUE(path->isHidden());
    ASSERT_TRUE(startAdding());
    // The previous rule left "Flat" in the popup and the folder hidden. A new rule must reset the
    // file-by and also the display that depends on it.
    EXPECT_EQ(fileBy->title(), "(Current Default)");
    EXPECT_FALSE(path->isHidden());
    EXPECT_TRUE(choose->isEnabled());
}

TEST_F(EmailImportRuleEditorTest, EachActionIsWrittenInItsOwnAttributeOrderAndRefusalsWriteNothing)
{
    ASSERT_TRUE(open("admin"));
    select(Invoices);
    const auto* container = manager->selectedEIC()->xmlElement();
    const struct
    {
        int action;
        // Serves as goto label and as rule set name, since each is put into its own control on
        // every pass. Only the attribute belonging to the chosen action may appear in the result.
        const char* extra;
        QString expected;
    } cases[] = {
        {EmailImportRuleEditor::ActionInclude, "",
         R"x(<rule type="include" scope="" velloxfolder="A/B/" subfolder="(Current Default)" tag="(Current Default)"/>)x"},
        {EmailImportRuleEditor::ActionExclude, "", R"x(<rule type="exclude" scope="" tag="(Current Default)"/>)x"},
        {EmailImportRuleEditor::ActionGoto, "late",
         R"x(<rule type="goto" gotolabel="late" scope="" tag="(Current Default)"/>)x"},
        {EmailImportRuleEditor::ActionStandard, "Routing",
         R"x(<rule type="standard" value="Routing" scope="" tag="(Current Default)"/>)x"},
        {EmailImportRuleEditor::ActionDefault, "",
         R"x(<rule type="default" scope="" velloxfolder="A/B/" subfolder="(Current Default)" tag="(Current Default)"/>)x"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(startAdding());
        choose(editor->actionChoice(), c.action, &EmailImportRuleEditor::onChangeDoAction);
        // The folder is typed whatever the action is. Exclude, goto and standard must leave it
        // out, while include and default write "A/B" as "A/B/".
        manager->field("rlPath")->setText("A/B");
        editor->gotoLabelField()->setText(c.extra);
        manager->popup("rlStdRuleset")->setTitle(c.extra);
        editor->onSaveRule();
        EXPECT_EQ(xmlOf(children(container).back()), c.expected);
    }
    // Invoices started with two rules and the five passes added one each, which makes seven.
    EXPECT_EQ(manager->selectedEIC()->details().size(), 7u);

    // Refused input: an alert, the editor stays open, nothing is written.
    const auto refused = [&](const QString& message) {
        // A refusal is judged by three things: the text of the latest alert, an unchanged number
        // of rules and a heading that still says the editor is adding. The editor stays open, so
        // several refusals can follow one startAdding().
        const std::size_t before = children(container).size();
        services.alerts().answer({});
        editor->onSaveRule();
        ASSERT_FALSE(services.alerts().requests().empty());
        EXPECT_EQ(services.alerts().requests().back().title, "Unable to Save...");
        EXPECT_EQ(services.alerts().requests().back().message, message);
        EXPECT_EQ(children(container).size(), before);
        EXPECT_EQ(heading(), "Add Mailbox Folder Rule");
    };
    ASSERT_TRUE(startAdding());
    // "any" without conditions offers one empty condition, which is incomplete.
    choose(editor->scopeChoice(), EmailImportRuleEditor::ScopeAny, &EmailImportRuleEditor::onChangeIfAction);
    ASSERT_EQ(editor->conditionRows().size(), 1u);
    EXPECT_EQ(editor->conditionRows()[0]->field(), "from");
    EXPECT_FALSE(editor->canRemoveFVC(editor->conditionRows()[0]));
    refused("One or more criteria is incomplete");
    // The empty condition is still there, yet the message is now about the label: what the action
    // lacks is reported ahead of incomplete criteria.
    choose(editor->actionChoice(), EmailImportRuleEditor::ActionGoto, &EmailImportRuleEditor::onChangeDoAction);
    refused("Missing Goto Label");
    choose(editor->actionChoice(), EmailImportRuleEditor::ActionStandard, &EmailImportRuleEditor::onChangeDoAction);
    // Emptied explicitly, so the refusal does not depend on what the popup was given when the
    // editor was opened.
    manager->popup("rlStdRuleset")->setTitle("");
    refused("Missing Standard Set");

    // Two complete conditions, "all", a label: written with their patterns in order.
    choose(editor->actionChoice(), EmailImportRuleEditor::ActionExclude, &EmailImportRuleEditor::onChangeDoAction);
    choose(editor->scopeChoice(), EmailImportRuleEditor::ScopeAll, &EmailImportRuleEditor::onChangeIfAction);
    // Changing the scope from "any" to "all" keeps the existing row, so the value goes into the
    // condition that was offered earlier.
    editor->conditionRows()[0]->fvcMatchesValue()->setText("spam@");
    QTest::mouseClick(editor->conditionRows()[0]->addButton(), Qt::LeftButton);
    ASSERT_EQ(editor->conditionRows().size(), 2u);
    EXPECT_TRUE(editor->canRemoveFVC(editor->conditionRows()[0]));
    FieldValueController* second = editor->conditionRows()[1];
    // "+" starts a row as the first one is started, never with an empty field and comparator.
    EXPECT_EQ(second->field(), "from");
    EXPECT_EQ(second->comparator(), "equal to");
    refused("One or more criteria is incomplete");
    // Setting the index from code is followed by a direct call of the handler, so the row adjusts
    // to its field before the value is entered.
    second->fvcField()->setCurrentIndex(second->fvcField()->findText("from"));
    second->onChangeField();
    second->fvcMatchesValue()->setText("junk");
    manager->field("rlLabel")->setText("drop");
    editor->onSaveRule();
    const QString written = xmlOf(children(container).back());
    EXPECT_TRUE(written.startsWith(R"x(<rule type="exclude" scope="all" tag="(Current Default)" label="drop">)x")) << written.toStdString();
    EXPECT_TRUE(written.contains(R"x(value="spam@"/>)x"));
    // A missing "junk" would give an index of -1 and fail here as well. The presence of "spam@" is
    // checked on the line above, so this comparison really proves the order.
    EXPECT_LT(written.indexOf("spam@"), written.indexOf("junk"));
}

// A saved date rule shown again puts today in the picker instead of its date; open.
TEST_F(EmailImportRuleEditorTest, TagValuesTakeTheTagsOwnControlAndDatesAreWrittenAsDays)
{
    ASSERT_TRUE(open("admin"));
    std::shared_ptr<Gui::OCPropertyDef> date, text;
    // Picks one date tag and one plain text tag from whatever the server offers. A text tag that
    // has choices is passed over, because it would be edited with the choice popup and not with
    // the text field.
    for (const auto& tag : manager->fileTags()) {
        const auto choices = Gui::TagChoices::choicesFor(*tag, connection);
        if (tag->isDate() && !date)
            date = tag;
        else if (!tag->isDate() && !text && (!choices || choices->isEmpty()))
            text = tag;
    }
    ASSERT_TRUE(date && text);
    select(Invoices);
    const auto* container = manager->selectedEIC()->xmlElement();
    ASSERT_TRUE(startAdding());
    choose(editor->tagActionChoice(), EmailImportRuleEditor::TagAdd, &EmailImportRuleEditor::onChangeTagDoAction);
    EXPECT_FALSE(editor->tagChoice()->isHidden());

    editor->tagChoice()->setTitle(text->displayName());
    editor->onChangeTagAction(editor->tagChoice());
    // The three flags are compared together, in the order text field, date picker, choice popup.
    // Exactly one false means that one control is shown and the other two are out of the way.
    EXPECT_EQ((std::vector<bool>{editor->tagValueField()->isHidden(), editor->tagValueDate()->isHidden(),
                                 editor->tagValueChoice()->isHidden()}),
              (std::vector<bool>{false, true, true}));
    manager->hideRHview();
    VelLox::Test::grabToPng(manager.get(), "EmailImportRuleEditorTagText");

    editor->tagChoice()->setTitle(date->displayName());
    editor->onChangeTagAction(editor->tagChoice());
    EXPECT_EQ((std::vector<bool>{editor->tagValueField()->isHidden(), editor->tagValueDate()->isHidden(),
                                 editor->tagValueChoice()->isHidden()}),
              (std::vector<bool>{true, false, true}));
    editor->tagValueDate()->setDate(QDate(2026, 3, 4));
    VelLox::Test::grabToPng(manager.get(), "EmailImportRuleEditorTagDate");
    editor->onSaveRule();
    const auto* rule = EmailImportXml::children(container).back();
    // The popup lists tags by display name, but the rule stores the tag's own name. The two must
    // not be mixed up when a tag is looked up again.
    EXPECT_EQ(attribute(rule, "tag"), date->tagName());
    EXPECT_EQ(attribute(rule, "tagvalue"), "2026-03-04");

    // Shown again: the day is back in the picker; a rule without a tag adds none on saving.
    ASSERT_EQ(rulesTable()->rowCount(), 3);
    rulesTable()->selectRow(2);
    editor->onEditOrView(rulesTable());
    EXPECT_EQ(editor->tagValueDate()->date(), QDate(2026, 3, 4));
    EXPECT_EQ(editor->tagChoice()->title(), date->displayName());
    // The rule before it has no tag: no tag is chosen and no value control of the date rule stays; edited and
    // saved unchanged it gets "(None)", not today's date.
    editor->onNavigateRule(0);
    // Stepping with 0 goes back one rule and moves the table's current row along, here from row 2
    // to row 1. The edit that follows therefore works on the rule now displayed.
    ASSERT_EQ(rulesTable()->currentRow(), 1);
    EXPECT_EQ(EmailImportRuleEditor::tagOf(editor->tagActionChoice()), EmailImportRuleEditor::TagAdd);
    EXPECT_EQ(editor->tagChoice()->title(), "");
    EXPECT_EQ((std::vector<bool>{editor->tagValueField()->isHidden(), editor->tagValueDate()->isHidden(),
                                 editor->tagValueChoice()->isHidden()}),
              (std::vector<bool>{true, true, true}));
    editor->onEditRule();
    ASSERT_TRUE(waitFor([&] { return manager->button("rlCancel")->text() == "Undo"; }));
    editor->onSaveRule();
    EXPECT_EQ(xmlOf(children(container)[1]), R"x(<rule type="exclude" scope="" tag="(None)"/>)x");
    ASSERT_TRUE(startAdding());
    choose(editor->tagActionChoice(), EmailImportRuleEditor::TagAdd, &EmailImportRuleEditor::onChangeTagDoAction);
    // A title that matches no known tag must not be written as typed. The rule gets "(None)", the
    // same result as when no tag was chosen.
    editor->tagChoice()->setTitle("No such tag");
    editor->onChangeTagAction(editor->tagChoice());
    editor->onSaveRule();
    EXPECT_EQ(attribute(EmailImportXml::children(container).back(), "tag"), "(None)");
}

TEST_F(EmailImportRuleEditorTest, AFileByWhosePlaceholderTheMailboxCannotFillIsRefused)
{
    ASSERT_TRUE(open("admin"));
    // bob's INBOX has no "{client}"; his "Clients/{client}" has.
    select(Sales, 1, -1);
    ASSERT_TRUE(startAdding());
    manager->popup("rlSubfolder")->setTitle("ByClient");
    // The count is taken with the editor already open, so any growth can only come from the
    // refused save.
    const std::size_t before = children(manager->selectedEIC()->mailboxAt(0)->xmlElement()).size();
    services.alerts().answer({});
    editor->onSaveRule();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Mailbox does not support chosen \"File By\"");
    EXPECT_EQ(services.alerts().requests()[0].message,
              "Placeholder: \"{client}\" not found in Mailbox name.\n\n\"File By\" is:{client}/{year}");
    EXPECT_EQ(children(manager->selectedEIC()->mailboxAt(0)->xmlElement()).size(), before);
    // Closes the refused rule before another mailbox is selected, so that the next part does not
    // start with an edit pending.
    editor->onUndoRule();

    select(Sales, 3, -1);
    // The mailbox's own placeholders come first among the condition fields.
    EXPECT_EQ(editor->fieldsForRows(), (QStringList{"{client}", "date sent", "from"}));
    ASSERT_TRUE(startAdding());
    manager->popup("rlSubfolder")->setTitle("ByClient");
    // "ByClient" stands for {client}/{year}. The mailbox "Clients/{client}" supplies the first
    // placeholder but not the second, and the save still goes through, so {year} is not demanded
    // of the mailbox name.
    editor->onSaveRule();
    const auto rules = children(manager->selectedEIC()->mailboxAt(2)->xmlElement());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(attribute(rules[0], "subfolder"), "ByClient");
}

TEST_F(EmailImportRuleEditorTest, AMailboxOfATemplateIsItsMailboxRecordWhateverStandsBeforeIt)
{
    ASSERT_TRUE(open("admin"));
    select(Office365);
    const auto entry = manager->selectedEIC();
    // Another element before the template's mailbox: counting children would take it for the mailbox.
    auto* note = entry->xmlDocument()->createElement("", "note");
    // The new element comes from the same document, as DOM requires for an insertion. It now
    // stands where the mailbox used to be the first child.
    entry->xmlElement()->insertBefore(note, entry->xmlElement()->getFirstChild());
    // The mailbox is selected after the insertion, so the lookup takes place with the extra
    // element already there. Row 1 of the table is still mailbox 0.
    manager->mailboxTVController()->selectRow(1);
    manager->onSelectMailbox();
    EXPECT_EQ(editor->ruleContainer(), entry->mailboxAt(0)->xmlElement());
    rulesTable()->selectRow(0);
    EXPECT_EQ(editor->selectedRule(), children(entry->mailboxAt(0)->xmlElement())[0]);
}

TEST_F(EmailImportRuleEditorTest, RulesTableColoursGotosSizesRowsAndShowsCells)
{
    ASSERT_TRUE(open("admin"));
    select(Routing);
    EmailImportRuleTables& tables = editor->tables();
    QTableWidget* t = rulesTable();
    ASSERT_EQ(t->rowCount(), 6);
    // Row 0 jumps down to "late": black; row 2 jumps up to "early" and row 3 nowhere: red.
    EXPECT_EQ((std::vector<bool>{tables.isRed(0), tables.isRed(1), tables.isRed(2), tables.isRed(3), tables.isRed(4)}),
              (std::vector<bool>{false, false, true, true, false}));
    EXPECT_EQ(tables.cellText(t, 0, 0), "goto \"late\"");
    EXPECT_EQ(tables.cellText(t, 3, 0), "goto ????");
    // Heights by conditions: two, five (at most three lines), none.
    EXPECT_EQ((std::vector<int>{tables.heightOfRow(t, 0), tables.heightOfRow(t, 1), tables.heightOfRow(t, 2)}),
              (std::vector<int>{36, 54, 18}));
    manager->selectTab("rules");
    // Lets Qt handle the events caused by showing the tab before the widget's real row heights are
    // read. A line takes 18, so the row with five conditions is capped at three lines, 54, and the
    // one without conditions still gets one line.
    QCoreApplication::processEvents();
    EXPECT_EQ(t->rowHeight(1), 54);
    EXPECT_EQ(t->rowHeight(2), 18);
    // A row of the schedules table is 20 high; counting conditions applies to the rules.
    EXPECT_EQ(tables.heightOfRow(manager->table("schedulesTable"), 0), 20);
    // The tooltip is not cut off: five conditions give four line breaks and four joining words.
    // The cell of the same rule, checked below, stops after three lines, the last being "AND...".
    EXPECT_EQ(tables.toolTip(t, 1).count('\n'), 4);
    EXPECT_EQ(tables.toolTip(t, 1).count("AND"), 4);

    const auto* rules = manager->selectedEIC()->xmlElement();
    const auto* include = children(rules)[1];
    EXPECT_EQ(tables.ruleCell(include, "Expression").count('\n'), 2);
    EXPECT_TRUE(tables.ruleCell(include, "Expression").endsWith("AND..."));
    EXPECT_EQ(tables.ruleCell(include, "VelLox Folder"), "Clients/");
    EXPECT_EQ(tables.ruleCell(include, "File By"), "ByClient");
    EXPECT_EQ(tables.ruleCell(include, "Tag"), "");
    // A column name that is not known is returned as the cell's text.
    EXPECT_EQ(tables.ruleCell(include, "Something"), "Something");
    const auto* fallback = children(rules)[4];
    EXPECT_EQ(tables.ruleCell(fallback, "File By"), "");
    EXPECT_EQ(tables.ruleCell(fallback, "Tag"), "(System Default)");

    select(Invoices);
    EXPECT_EQ(tables.cellText(t, 0, 1), "from contains \"billing@\"");
    select(Work, 1, 0);
    // A standard rule shows its rule set, not its conditions.
    EXPECT_EQ(tables.cellText(t, 1, 1), "Invoices");

    select(Routing);
    manager->selectTab("rules");
    VelLox::Test::grabToPng(manager.get(), "EmailImportRulesTable");
}

TEST_F(EmailImportRuleEditorTest, DefinitionTablesShowTheirEntriesByColumn)
{
    ASSERT_TRUE(open("admin"));
    EmailImportRuleTables& tables = editor->tables();
    QTableWidget* schedules = manager->table("schedulesTable");
    QTableWidget* details = manager->table("scheduleDetailsTable");
    schedules->clearSelection();
    // Clearing the selection leaves the current cell where it was, so that is removed too. The
    // details table then has no schedule to show entries of, and answers with the error text.
    schedules->setCurrentCell(-1, -1);
    EXPECT_EQ(tables.cellText(details, 0, 0), "* ERROR *");
    schedules->selectRow(1);
    EXPECT_EQ(tables.cellText(schedules, 1, 0), "Workdays");
    EXPECT_EQ(tables.cellText(schedules, 1, 1), "Office hours");
    EXPECT_EQ(tables.cellText(details, 0, 0), "1-5");
    // The details follow the row chosen in the schedules table: these cells belong to the schedule
    // in row 1, Workdays.
    EXPECT_EQ(tables.cellText(details, 0, 2), "300");
    EXPECT_EQ(tables.cellText(manager->table("mailboxDefinitionsTable"), 1, 1), "BySender");
    EXPECT_EQ(tables.cellText(manager->table("fileByDefinitionsTable"), 2, 1), "{client}/{year}");
    EXPECT_TRUE(EmailImportRuleTables::isButtonColumn(schedules, 2));
    // A button column has no text of its own, so its cell text is empty.
    EXPECT_EQ(tables.cellText(schedules, 1, 2), "");
}

// A double-click on a known mailbox asks for its key, then for its default file-by from the definitions.
TEST_F(EmailImportRuleEditorTest, AKnownMailboxsDefaultIsChosenFromTheFileByDefinitions)
{
    ASSERT_TRUE(open("admin"));
    manager->show();
    QTableWidget* known = manager->table("mailboxDefinitionsTable");
    ASSERT_EQ(editor->tables().cellText(known, 1, 1), "BySender");
    Platform::AlertAnswer keep;
    keep.text = "Sent";
    Platform::AlertAnswer chosen;
    chosen.text = "ByClient";
    // Answers are used in the order they are queued: the first keeps the mailbox's key, the second
    // replaces its default. Swapping them would put a file-by name into the key.
    services.alerts().answer(keep);
    services.alerts().answer(chosen);
    known->setCurrentCell(1, 0);
    // The signal is emitted by hand and does not move the current cell as a real double-click
    // would, which is why the cell is set first.
    Q_EMIT known->cellDoubleClicked(1, 0);
    ASSERT_TRUE(waitFor([&] { return services.alerts().requests().size() == 2u; }));
    const Platform::AlertRequest& asked = services.alerts().requests()[1];
    EXPECT_EQ(asked.title, "Enter Default");
    EXPECT_EQ(asked.message, "Enter a default file-by for this mailbox ");
    EXPECT_TRUE(asked.hasTextField);
    EXPECT_EQ(asked.textFieldText, "BySender");
    QStringList keys;
    for (const auto* definition : manager->defaults()->subfolders())
        keys << attribute(definition, "key");
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(asked.textFieldChoices, keys);
    // Rows of this table match the list of known mailboxes directly, without the offset of one
    // that the mailbox table has. Row 1 is entry 1.
    EXPECT_EQ(attribute(manager->defaults()->stdmailboxes()[1], "subfolder"), "ByClient");
    EXPECT_EQ(editor->tables().cellText(known, 1, 1), "ByClient");
}

TEST_F(EmailImportRuleEditorTest, DraggedRulesLandTogetherInTheirOrderAtTheDropRow)
{
    ASSERT_TRUE(open("admin"));
    EmailImportRuleTables& tables = editor->tables();
    select(Routing);
    s_emulator->clearRequests();
    const auto* container = manager->selectedEIC()->xmlElement();
    // No drag while the rules' add/delete control is off.
    manager->button("addOrDeleteRule")->setEnabled(false);
    // A null result means that no drag may start. The list itself is valid, since rows 3 and 4
    // exist, so the disabled control is the reason.
    EXPECT_EQ(tables.writeRows({3, 4}), nullptr);
    EXPECT_FALSE(manager->control<QPushButton>("addRuleButton")->isEnabled());
    manager->button("addOrDeleteRule")->setEnabled(true);

    const QStringList sample = {"r0", "early", "r2", "r3", "late", "r5"};
    const QStringList moved = {"r0", "r3", "late", "early", "r2", "r5"};
    // Rows 3 and 4 up to row 1; then rows 1 and 2 (the same two) down to row 5, which undoes it.
    const struct
    {
        QList<int> rows;
        // The drop row is counted before the dragged rows are taken out. Dragging rows 1 and 2 to
        // row 5 takes out two rows above the target, so they go in at 5 - 2 = 3 of the remaining
        // list, just before r5.
        int to;
        QStringList expected;
    } drags[] = {{{3, 4}, 1, moved}, {{1, 2}, 5, sample}};
    for (const auto& drag : drags) {
        select(Routing);
        const QStringList before = labelsOf(container);
        // The caller owns the data that writeRows returns. The drop gets only a plain pointer to
        // it, and the data stays alive until this pass of the loop ends, after the wait for the
        // new order.
        std::unique_ptr<QMimeData> data(tables.writeRows(drag.rows));
        ASSERT_TRUE(data);
        EXPECT_EQ(EmailImportRuleTables::rowsOf(data.get()), drag.rows);
        ASSERT_TRUE(tables.acceptDrop(data.get(), drag.to));
        ASSERT_TRUE(waitFor([&] { return labelsOf(container) != before; }));
        EXPECT_EQ(labelsOf(container), drag.expected);
        // The entry keeps its own list of rules beside the XML. After a move, the list, the XML
        // and the label column of the table must agree on which rule is in row 1.
        EXPECT_EQ(manager->selectedEIC()->ruleAt(1), children(container)[1]);
        EXPECT_EQ(tables.cellText(rulesTable(), 1, 6), drag.expected[1]);
    }
    // The second drag finds the document already checked out, so the two moves together cause one
    // request.
    EXPECT_EQ(requestTargets("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/emailsync.xml"}));
}

TEST_F(EmailImportRuleEditorTest, TheFileByInUseCannotBeDeleted)
{
    ASSERT_TRUE(open("admin"));
    EmailImportRuleTables& tables = editor->tables();
    QTableWidget* fileBy = manager->table("fileByDefinitionsTable");
    fileBy->clearSelection();
    services.alerts().answer({});
    tables.onAddOrDeleteFileBy(1);
    services.alerts().answer({});
    // With no row selected the delete was refused for want of a record. This time a row is chosen,
    // and the refusal comes from the file-by being the default.
    fileBy->selectRow(0); // ByYear, the defaults' own
    tables.onAddOrDeleteFileBy(1);
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "delete file by..");
    EXPECT_EQ(services.alerts().requests()[0].message, "No record selected");
    EXPECT_EQ(services.alerts().requests()[1].title, "delete file-by..");
    EXPECT_EQ(services.alerts().requests()[1].message, "This is the default.  You cannot delete it");
    EXPECT_EQ(manager->defaults()->subfolders().size(), 3u);

    // Row 1 is neither the default nor the last, so its removal is allowed and "ByClient" moves up
    // from index 2 to index 1.
    fileBy->selectRow(1);
    tables.onAddOrDeleteFileBy(1);
    ASSERT_TRUE(waitFor([&] { return manager->defaults()->subfolders().size() == 2u; }));
    EXPECT_EQ(attribute(manager->defaults()->subfolders()[1], "key"), "ByClient");
}

} // namespace
} // namespace VelLox::App
