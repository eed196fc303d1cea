#include "app/mailimport/EmailImportEditor.h"
#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportTestSupport.h"
#include "support/TempDir.h"
#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportManagerWindow.h"
#include "app/mailimport/NSTableViewExController.h"
#include "app/reports/ReportController.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/Extension.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/commands/RecordingController.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/ScriptedFileDialogs.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace VelLox::App {
namespace {

using MailImportTesting::press;
using Gui::GuiDavClient;
using EmailImportXml::attribute;

QString stored(const QString& plain)
{
    return EmailImportManager::encryptAndBase64String(plain);
}

// The element's text without the XML declaration.
QString textOf(const EmailImportConnection& row, const EmailImportXml::Element* element)
{
    QString text = EmailImportXml::xmlString(*row.xmlDocument(), element);
    return text.mid(text.indexOf(u"?>") + 2).trimmed();
}

// ---- without a server -----------------------------------------------------------------------------------

class EmailImportEditorHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = std::make_unique<EmailImportManager>(services.services(), nullptr, &window, &controller);
        editor = dynamic_cast<EmailImportEditor*>(manager->editorPanels());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        EmailImportManager::resetProcessWideState();
    }

    VelLox::Test::TestServices services;
    QMainWindow window;
    Gui::Test::RecordingController controller;
    std::unique_ptr<EmailImportManager> manager;
    EmailImportEditor* editor = nullptr;
};

TEST_F(EmailImportEditorHelpersTest, PortsThatDoNotFitTypeAndSecurityAsk)
{
    struct Case
    {
        const char *port, *type, *security, *message;
        int answer;
        bool result;
    };
    const Case cases[] = {
        {"993", "IMAP", "SSL", nullptr, 0, true},
        {"110", "POP", "None", nullptr, 0, true},
        {"1234", "EWS", "SSL", nullptr, 0, true},
        {"993", "IMAP", "TLS", "IMAP connections normally use port 143", 1, false},
        {"110", "POP", "SSL", "Secure POP connections normally use port 995", 0, true},
        {"143", "IMAP", "SSL", "Secure IMAP connections normally use port 993", 1, false},
        {"995", "POP", "None", "POP connections normally use port 110", 1, false},
    };
    for (const Case& c : cases) {
        const std::size_t before = services.alerts().requests().size();
        if (c.message)
            services.alerts().answer(press(c.answer));
        EXPECT_EQ(editor->isPortConsistent(c.port, c.type, c.security), c.result) << c.port << c.type << c.security;
        ASSERT_EQ(services.alerts().requests().size(), before + (c.message ? 1 : 0)) << c.port << c.type;
        if (c.message) {
            const auto& asked = services.alerts().requests().back();
            EXPECT_EQ(asked.title, "Please check the settings..");
            EXPECT_EQ(asked.message, c.message);
            EXPECT_EQ(asked.buttons, (QStringList{"Force my values", "Return To Edit"}));
            // Escape and the window's close button return to the edit.
            const auto ending = VelLox::Test::endingAnswers(asked);
            EXPECT_EQ(ending.escape, 1);
            EXPECT_EQ(ending.close, 1);
        }
    }
}

TEST_F(EmailImportEditorHelpersTest, GoogleKeyFilesNeedBothMembers)
{
    const QString refusal = "JSON file was unabled to be parsed. Please check it was the JSON file you downloaded "
                            "from Google workspace.";
    struct Case
    {
        const char* text;
        bool parsed;
    };
    const Case cases[] = {
        {R"({"private_key": "-----BEGIN PRIVATE KEY-----\nK\n-----END PRIVATE KEY-----\n", "client_email": "sa@p.iam"})",
         true},
        {R"({"private_key": "K"})", false},
        {R"({"private_key": "K", "client_email": ""})", false},
        {R"({"private_key": "", "client_email": "sa@p.iam"})", false},
        {R"([{"private_key": "K", "client_email": "sa@p.iam"}])", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        QString cert = "old";
        QString account = "old";
        QString message = "old";
        EXPECT_EQ(EmailImportEditor::parseGoogleJSON(c.text, cert, account, message), c.parsed) << c.text;
        EXPECT_EQ(message, c.parsed ? QString() : refusal);
        if (c.parsed) {
            EXPECT_EQ(account, "sa@p.iam");
            EXPECT_TRUE(cert.endsWith("-----END PRIVATE KEY-----\n"));
        }
    }
}

TEST_F(EmailImportEditorHelpersTest, KeyFileButtonsFillTheirPanelOrAlert)
{
    QTemporaryDir folder;
    const QString good = folder.filePath("key.json");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"private_key": "PEM", "client_email": "robot@p.iam", "type": "service_account"})");
    file.close();
    services.fileDialogs().answer({good});
    editor->addTemplate_browseForGmailJSON();
    EXPECT_EQ(manager->field("actCert")->text(), "PEM");
    EXPECT_EQ(manager->field("actServiceAccount")->text(), "robot@p.iam");
    EXPECT_TRUE(manager->field("ctCert")->text().isEmpty());
    EXPECT_EQ(services.fileDialogs().requests().back().kind, Platform::FileDialogRequest::Kind::OpenFile);
    // Cancelled: nothing changes, nothing is said.
    services.fileDialogs().answer({});
    editor->Connection_browseForGmailJSON();
    EXPECT_TRUE(services.alerts().requests().empty());
    // A file that cannot be read; the fields keep their values.
    manager->field("eaCert")->setText("kept");
    services.fileDialogs().answer({folder.filePath("missing.json")});
    services.alerts().answer({});
    editor->Connection_browseForGmailJSON();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests().back().title, "Error loading JSON");
    EXPECT_EQ(services.alerts().requests().back().message, "Failed to load file");
    EXPECT_EQ(manager->field("eaCert")->text(), "kept");
    // Nor is a file that is not UTF-8: its key would be stored with replacement characters.
    const QString latin1 = folder.filePath("latin1.json");
    QFile bad(latin1);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"private_key\": \"P\xe9M\", \"client_email\": \"robot@p.iam\"}");
    bad.close();
    services.fileDialogs().answer({latin1});
    services.alerts().answer({});
    editor->Connection_browseForGmailJSON();
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests().back().message, "Failed to load file");
    EXPECT_EQ(manager->field("eaCert")->text(), "kept");
}

TEST_F(EmailImportEditorHelpersTest, FileByPlaceholdersMustBeBuiltInOrInTheMailboxName)
{
    struct Case
    {
        const char *fileBy, *mailbox, *refused;
    };
    const Case cases[] = {
        {"{date}/{year}/{month}/{day}/{fromdomain}/{fromuser}/{todomain}/{touser}", "INBOX", nullptr},
        {"{client}/{year}", "@{client}", nullptr},
        {"Clients/{client}/{year}", "INBOX", "{client}"},
        {"{year}/{project}/{client}", "@{client}", "{project}"},
        {"Plain/Folder", "INBOX", nullptr},
        {"{year}/{unclosed", "INBOX", nullptr},
    };
    for (const Case& c : cases) {
        if (c.refused)
            services.alerts().answer({});
        EXPECT_EQ(editor->isSubfolderDefinedInMailbox(c.fileBy, c.mailbox), !c.refused) << c.fileBy;
        if (c.refused) {
            const auto& asked = services.alerts().requests().back();
            EXPECT_EQ(asked.title, "Mailbox does not support chosen \"File By\"");
            EXPECT_EQ(asked.message, QStringLiteral("Placeholder: \"%1\" not found in Mailbox name.\n\n\"File By\" is:%2")
                                         .arg(c.refused, c.fileBy));
        }
    }
    EXPECT_TRUE(services.alerts().allAnswered());
}

TEST_F(EmailImportEditorHelpersTest, PathControlsStoreEveryComponentWithASlash)
{
    QLineEdit* path = manager->field("amfPath");
    EmailImportEditor::setPathControl(path, "/Contents//Clients/");
    EXPECT_EQ(path->property("components").toStringList(), (QStringList{"Contents", "Clients"}));
    EXPECT_EQ(EmailImportEditor::pathOfControl(path), "Contents/Clients/");
    EmailImportEditor::setPathControl(path, "(System Default)");
    EXPECT_EQ(EmailImportEditor::pathOfControl(path), "(System Default)/");
}

// ---- against the emulator ---------------------------------------------------------------------------------

class EmailImportEditorTest : public MailImportTesting::EmailImportEmulatorTest
{
protected:
    // The menu command's steps; the window's headings all opened.
    EmailImportManager* open(GuiDavClient* connection)
    {
        EmailImportManager* made = openExpanded(connection);
        if (!made)
            return nullptr;
        made->resize(1000, 700);
        manager = made;
        editor = dynamic_cast<EmailImportEditor*>(made->editorPanels());
        return manager;
    }

    EmailImportConnectionPtr select(const QString& name)
    {
        for (const auto& row : manager->connections())
            if (row->connectionName() == name && row->displayedAsRow() >= 0) {
                manager->connectionTVController()->selectRow(row->displayedAsRow());
                manager->onSelectConnection();
                return row;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }

    EmailImportManager* manager = nullptr;
    EmailImportEditor* editor = nullptr;
};

const char* const s_descriptions[] = {"eaScheduleDescription", "aeaScheduleDescription", "ctScheduleDescription",
                                      "actScheduleDescription"};

TEST_F(EmailImportEditorTest, ScheduleDescriptionsAndRefusedDeletions)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto defaults = manager->defaults();
    defaults->setSchedule("default");
    defaults->xmlDocument()->setAttribute(defaults->schedules()[1], "description", "");
    const std::vector<std::pair<QString, QString>> cases = {{"(System Default)", "(Currently: default)"},
                                                           {"default", "Every ten minutes"},
                                                           {"Workdays", "No Description"},
                                                           {"Gone", "Unexpected Schedule"}};
    const char* choices[] = {"ctSchedulePopup", "aeaSchedulePopup", "eaSchedulePopup", "actSchedulePopup"};
    int i = 0;
    for (const auto& [title, description] : cases) {
        // Whichever choice changed, all four descriptions follow.
        TitledPopup* choice = manager->popup(choices[i++ % 4]);
        choice->setTitle(title);
        editor->onChangeSchedule(choice);
        for (const char* name : s_descriptions)
            EXPECT_EQ(manager->control<QLabel>(name)->text(), description) << title.toStdString() << name;
    }

    select("Schedules");
    manager->show();
    VelLox::Test::grabToPng(manager, "EmailImportSchedules");
    s_emulator->clearRequests();
    QTableWidget* schedules = manager->table("schedulesTable");
    schedules->clearSelection();
    schedules->setCurrentCell(-1, -1);
    services.alerts().answer({});
    editor->onAddOrDeleteSchedule(1);
    EXPECT_EQ(lastAlertTitle(), "delete schedule..");
    EXPECT_EQ(lastAlertMessage(), "No schedule selected");
    schedules->selectRow(0); // "default"
    services.alerts().answer({});
    editor->onAddOrDeleteSchedule(1);
    EXPECT_EQ(lastAlertMessage(), "This is the default.  You cannot delete it");
    QTableWidget* details = manager->table("scheduleDetailsTable");
    details->clearSelection();
    details->setCurrentCell(-1, -1);
    services.alerts().answer({});
    editor->onAddOrDeleteScheduleDetails(1);
    EXPECT_EQ(lastAlertTitle(), "delete schedule details..");
    EXPECT_EQ(lastAlertMessage(), "No schedule details selected");
    EXPECT_TRUE(requests("CHECKOUT").empty());
    EXPECT_EQ(defaults->schedules().size(), 2u);

    // Another schedule goes once the document is checked out.
    schedules->selectRow(1);
    editor->onAddOrDeleteSchedule(1);
    ASSERT_TRUE(waitFor([&] { return defaults->schedules().size() == 1; }));
    EXPECT_EQ(requests("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/emailsync.xml"}));

    // Details are the schedule's "item" children: a row deleted is the item shown, not another child.
    EmailImportXml::Element* schedule = defaults->schedules()[0];
    EmailImportXml::Element* note = EmailImportXml::appendElement(*defaults->xmlDocument(), schedule, "note", {});
    schedule->insertBefore(note, schedule->getFirstChild());
    select("Schedules");
    schedules->selectRow(0);
    ASSERT_EQ(details->rowCount(), 1);
    details->selectRow(0);
    manager->button("scheduleDetailsDelete")->click();
    ASSERT_TRUE(waitFor([&] { return details->rowCount() == 0; }));
    EXPECT_EQ(EmailImportXml::children(schedule), std::vector<EmailImportXml::Element*>{note});
}

TEST_F(EmailImportEditorTest, TemplateAddRefusalsThenTheWrittenTemplates)
{
    ASSERT_TRUE(open(signIn("admin")));
    const std::size_t templates = manager->defaults()->templates().size();
    QPushButton* save = manager->button("saveAllChangesButton");
    ASSERT_FALSE(save->isEnabled()) << "nothing changed yet";
    const auto fill = [this](std::vector<std::pair<const char*, QString>> values) {
        for (const auto& [name, value] : values) {
            if (auto* popup = manager->popup(name))
                popup->setTitle(value);
            else
                manager->field(name)->setText(value);
        }
    };
    const QString pem = "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----";
    fill({{"actTemplatenKey", ""}, {"actServer", "mail.example.com"}, {"actTypePopup", "IMAP"},
          {"actSecurePopup", "SSL"}, {"actPortPopup", "993"}, {"actOauthPopup", "Google"},
          {"actSchedulePopup", "Workdays"}});
    struct Step
    {
        std::vector<std::pair<const char*, QString>> change;
        const char* title;
        QString message;
    };
    const std::vector<Step> steps = {
        {{}, "VelLox", "Missing template Key"},
        {{{"actTemplatenKey", "Office365"}, {"actPortPopup", "Please select..."}}, "VelLox", "Missing Value(s)"},
        {{{"actPortPopup", "993"}}, "VelLox", "Missing Cert"},
        // Checked before the key's duplicate.
        {{{"actCert", "-----BEGIN PRIVATE KEY-----\nMIIB"}},
         "VelLox",
         "The private key must start with the line\n-----BEGIN PRIVATE KEY-----\nand end with the line\n"
         "-----END PRIVATE KEY-----\n\nPaste it as it was found, without changes."},
        {{{"actCert", pem}}, "VelLox", "Missing Service account"},
        {{{"actServiceAccount", "robot@p.iam"}}, "Templates", "A Template with this key already exists"},
        {{{"actOauthPopup", "Microsoft"}, {"actTemplatenKey", "Graph"}}, "VelLox", "Missing Client ID"},
        {{{"actClientID", "c-9"}}, "VelLox", "Missing Tennent ID"},
        {{{"actTennentID", "t-9"}}, "VelLox", "Missing Cert thumbprint"},
        {{{"actCert_xt5", "FF00"}, {"actPortPopup", "143"}}, "Please check the settings..",
         "Secure IMAP connections normally use port 993"},
    };
    for (const Step& step : steps) {
        fill(step.change);
        services.alerts().answer(press(1)); // "OK", or "Return To Edit"
        editor->onConfirmAddTemplate();
        EXPECT_EQ(lastAlertTitle(), step.title);
        EXPECT_EQ(lastAlertMessage(), step.message);
        EXPECT_EQ(manager->defaults()->templates().size(), templates);
    }
    services.alerts().answer(press(0)); // "Force my values"
    editor->onConfirmAddTemplate();
    ASSERT_EQ(manager->defaults()->templates().size(), templates + 1);
    EXPECT_TRUE(save->isEnabled()) << "the added template can be saved";
    auto graph = manager->selectedEIC();
    ASSERT_EQ(graph->connectionName(), "Graph");
    EXPECT_EQ(textOf(*graph, graph->xmlElement()),
              QStringLiteral("<template key=\"Graph\" server=\"mail.example.com\" type=\"IMAP\" port=\"143\" "
                             "security=\"SSL\" oauthtype=\"Microsoft\" certb64=\"%1\" clientid=\"c-9\" "
                             "tennentid=\"t-9\" cert_xt5=\"FF00\" schedule=\"Workdays\"/>")
                  .arg(stored(pem)));
    // Directly after the section's heading, and offered by both template choices.
    const auto& rows = manager->connections();
    const auto heading = std::find_if(rows.begin(), rows.end(),
                                      [](const auto& r) { return r->connectionName() == "Connection Templates"; });
    ASSERT_NE(heading, rows.end());
    EXPECT_EQ(*(heading + 1), graph);
    EXPECT_TRUE(manager->popup("eaTemplatePopup")->itemTitles().contains("Graph"));
    EXPECT_TRUE(manager->popup("aeaTemplatePopup")->itemTitles().contains("Graph"));

    // The kind "None" writes none of the sign-in attributes.
    fill({{"actTemplatenKey", "Plain POP"}, {"actTypePopup", "POP"}, {"actSecurePopup", "None"},
          {"actPortPopup", "110"}, {"actOauthPopup", "None"}, {"actSchedulePopup", "Please select..."}});
    editor->onConfirmAddTemplate();
    auto pop = manager->selectedEIC();
    EXPECT_EQ(textOf(*pop, pop->xmlElement()),
              "<template key=\"Plain POP\" server=\"mail.example.com\" type=\"POP\" port=\"110\" security=\"None\" "
              "oauthtype=\"None\"/>");
    EXPECT_EQ(pop->xmlElement()->getParentNode(), manager->defaults()->root());
}

TEST_F(EmailImportEditorTest, RemovingATemplateInUseAsksFirst)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto plain = select("Plain IMAP");
    const std::size_t templates = manager->defaults()->templates().size();
    services.alerts().answer(press(0)); // "Cancel"
    editor->onRemoveTemplate();
    EXPECT_EQ(lastAlertTitle(), "Warning..");
    EXPECT_EQ(lastAlertMessage(),
              "\"Plain IMAP\" template is used in 1 account(s)\n\nIf you remove it these accounts will stop polling");
    EXPECT_EQ(manager->defaults()->templates().size(), templates);
    EXPECT_EQ(plain->xmlElement()->getParentNode(), manager->defaults()->root());

    ASSERT_FALSE(manager->button("saveAllChangesButton")->isEnabled());
    services.alerts().answer(press(1)); // "Force Removal"
    editor->onRemoveTemplate();
    EXPECT_EQ(manager->defaults()->templates().size(), templates - 1);
    EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled()) << "the removal can be saved";
    EXPECT_EQ(plain->xmlElement()->getParentNode(), nullptr);
    const auto& rows = manager->connections();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), plain), rows.end());
    EXPECT_FALSE(manager->popup("eaTemplatePopup")->itemTitles().contains("Plain IMAP"));
    EXPECT_EQ(manager->selectedEIC()->connectionName(), "Office365");
    // The account keeps naming it.
    for (const auto& row : rows) {
        if (row->connectionName() == "alice/Work") {
            EXPECT_EQ(attribute(row->xmlElement(), "template"), "Plain IMAP");
        }
    }
}

TEST_F(EmailImportEditorTest, TemplatePanelShowsTheFieldsOfEachKind)
{
    ASSERT_TRUE(open(signIn("admin")));
    select("Office365");
    manager->show();
    const std::vector<std::pair<QString, QStringList>> kinds = {
        {"Microsoft", {"ctCert", "ctClientID", "ctTennentID", "ctCert_xt5"}},
        {"Google", {"ctCert", "ctServiceAccount", "ctParseGmailJSONButton"}},
        {"None", {}}};
    const QStringList all = {"ctCert", "ctClientID", "ctTennentID", "ctCert_xt5", "ctServiceAccount",
                             "ctParseGmailJSONButton"};
    for (const auto& [kind, shown] : kinds) {
        manager->popup("ctOauthPopup")->setTitle(kind);
        editor->onctOauthTemplateChanged(manager->popup("ctOauthPopup"));
        for (const QString& name : all)
            EXPECT_EQ(!manager->findChild<QWidget*>(name)->isHidden(), shown.contains(name))
                << kind.toStdString() << " " << name.toStdString();
        VelLox::Test::grabToPng(manager, "EmailImportTemplate_" + kind);
    }
    // The add-template panel, as its kind is chosen: the key-file row is Google's alone.
    for (const auto& [kind, shown] : kinds) {
        manager->popup("actOauthPopup")->setTitle(kind == "None" ? "Google" : "None");
        manager->popup("actOauthPopup")->setTitle(kind);
        for (QString name : all) {
            name.replace(0, 2, "act");
            EXPECT_EQ(!manager->findChild<QWidget*>(name)->isHidden(), shown.contains("ct" + name.mid(3)))
                << kind.toStdString() << " " << name.toStdString();
        }
    }
}

TEST_F(EmailImportEditorTest, ChoosingATemplateFillsBothAccountPanelsAndFlagsABadKey)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto defaults = manager->defaults();
    EmailImportXml::Element* office = EmailImportXml::elementWithKey(defaults->templates(), "Office365");
    EmailImportXml::Element* plain = EmailImportXml::elementWithKey(defaults->templates(), "Plain IMAP");
    defaults->xmlDocument()->setAttribute(office, "certb64", "bm90IGEga2V5");
    defaults->xmlDocument()->removeAttribute(plain, "type");
    editor->onAddConnection();
    TitledPopup* choice = manager->popup("aeaTemplatePopup");
    choice->setTitle("Office365");
    editor->onChangeTemplate(choice);
    for (const char* prefix : {"ea", "aea"}) {
        const auto name = [prefix](const char* suffix) { return QByteArray(prefix) + suffix; };
        EXPECT_EQ(manager->field(name("Server").constData())->text(), "outlook.office365.com");
        EXPECT_EQ(manager->popup(name("PortPopup").constData())->title(), "993");
        EXPECT_EQ(manager->field(name("ClientID").constData())->text(), "client-1");
        // The key that does not decrypt stays out of the field: Confirm would store the message as the key.
        EXPECT_TRUE(manager->field(name("Cert").constData())->text().isEmpty());
        EXPECT_EQ(manager->control<QLabel>(name("CertProblem").constData())->text(), "Error: failed to decrpyted cert");
    }
    // While adding, a template's values are not for editing; "(None)" gives them back, texts kept.
    EXPECT_FALSE(manager->field("aeaServer")->isEnabled());
    choice->setTitle("(None)");
    editor->onChangeTemplate(choice);
    EXPECT_TRUE(manager->field("aeaServer")->isEnabled());
    EXPECT_EQ(manager->field("aeaServer")->text(), "outlook.office365.com");

    const QString pem = "-----BEGIN PRIVATE KEY-----\nK\n-----END PRIVATE KEY-----";
    defaults->xmlDocument()->setAttribute(office, "certb64", stored(pem).toStdString());
    choice->setTitle("Office365");
    editor->onChangeTemplate(choice);
    EXPECT_EQ(manager->field("aeaCert")->text(), pem);
    EXPECT_TRUE(manager->control<QLabel>("aeaCertProblem")->text().isEmpty());
    choice->setTitle("Plain IMAP");
    editor->onChangeTemplate(choice);
    EXPECT_EQ(manager->popup("eaTypePopup")->title(), "Please select...");
    EXPECT_EQ(manager->popup("aeaTypePopup")->title(), "Please select...");
}

TEST_F(EmailImportEditorTest, AccountsAddedFromATemplateWithMailboxesAndFromOneWithout)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->show();
    editor->onAddConnection();
    EXPECT_EQ(manager->currentTab(), "addconnection");
    EXPECT_FALSE(manager->button("saveAllChangesButton")->isEnabled());
    EXPECT_EQ(manager->popup("aeaTypePopup")->title(), "Please select...");
    EXPECT_EQ(manager->popup("aeaSchedulePopup")->title(), "(System Default)");
    VelLox::Test::grabToPng(manager, "EmailImportAddAccountStep1");

    // Refusals first: missing values, then a key that differs only in case.
    services.alerts().answer({});
    editor->onNextAddConnection();
    EXPECT_EQ(lastAlertTitle(), "Missing Values");
    EXPECT_EQ(lastAlertMessage(), "Missing Account Name or Assigned User");
    manager->field("aeaAccountName")->setText("SALES");
    manager->popup("aeaAssignedUserPopup")->setTitle("bob");
    services.alerts().answer({});
    editor->onNextAddConnection();
    EXPECT_EQ(lastAlertTitle(), "Duplicate Values");

    // A template whose first child is a mailbox: the account is made at once, with copies of them.
    auto defaults = manager->defaults();
    defaults->xmlDocument()->setAttribute(EmailImportXml::elementWithKey(defaults->templates(), "Office365"),
                                          "certb64", stored("-----BEGIN PRIVATE KEY-----\nK").toStdString());
    manager->field("aeaAccountName")->setText("Shared");
    manager->popup("aeaTemplatePopup")->setTitle("Office365");
    editor->onChangeTemplate(manager->popup("aeaTemplatePopup"));
    manager->field("aeaUsername")->setText("shared@example.com");
    manager->field("aeaPassword")->setText("pw");
    s_emulator->clearRequests();
    services.alerts().answer(press(1)); // "Test Failed... ": "Force"
    editor->onNextAddConnection();
    ASSERT_TRUE(waitFor([&] { return manager->connections().at(1)->connectionName() == "bob/Shared"; }));
    EXPECT_EQ(lastAlertTitle(), "Test Failed... ");
    // Escape and the window's close button go back to editing, as "Edit" does.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
    EXPECT_EQ(ending.escape, 0);
    EXPECT_EQ(ending.close, 0);
    EXPECT_EQ(requests("RUNREPORT").size(), 1u);
    auto shared = manager->connections().at(1);
    EXPECT_EQ(manager->selectedEIC(), shared);
    EXPECT_FALSE(shared->guiDavObject());
    EXPECT_EQ(textOf(*shared, shared->xmlElement()).replace(QRegularExpression(">\\s+<"), "><"),
              QStringLiteral("<server template=\"Office365\" user=\"shared@example.com\" password=\"%1\">"
                             "<mailbox key=\"INBOX\" attachments=\"default\">"
                             "<rule type=\"default\" scope=\"\" velloxfolder=\"\" subfolder=\"(System Default)\" "
                             "tag=\"(System Default)\"/></mailbox></server>")
                  .arg(stored("pw")));
    EXPECT_EQ(manager->findChild<QLabel*>("busyLabel")->text(), "Connection Created with Mailbox(s)");
    EXPECT_TRUE(changingRequests().empty());

    // Without mailboxes in the template: the first mailbox is asked for, and confirming it makes the account.
    editor->onAddConnection();
    manager->field("aeaAccountName")->setText("Plain");
    manager->popup("aeaAssignedUserPopup")->setTitle("alice");
    manager->popup("aeaTemplatePopup")->setTitle("Plain IMAP");
    editor->onChangeTemplate(manager->popup("aeaTemplatePopup"));
    manager->field("aeaUsername")->setText("alice");
    manager->field("aeaPassword")->setText("pw2");
    services.alerts().answer(press(1)); // "Force"
    editor->onNextAddConnection();
    ASSERT_TRUE(waitFor([&] { return manager->currentTab() == "splitview"; }));
    EXPECT_EQ(manager->currentTab(), "splitview");
    EXPECT_EQ(manager->currentLeftTab(), "mailbox");
    EXPECT_EQ(manager->findChild<QLabel*>("splitHeading")->text(), "Adding Account: alice/Plain (2 of 2)");
    VelLox::Test::grabToPng(manager, "EmailImportAddAccountStep2");
    manager->checkBox("amfUseSystemDefaults")->setChecked(true);
    manager->popup("amfMailbox")->setTitle("INBOX");
    editor->onConfirmAddMailbox();
    auto plain = manager->connections().at(1);
    ASSERT_EQ(plain->connectionName(), "alice/Plain");
    EXPECT_EQ(textOf(*plain, plain->xmlElement()).replace(QRegularExpression(">\\s+<"), "><"),
              QStringLiteral("<server template=\"Plain IMAP\" user=\"alice\" password=\"%1\"><mailbox key=\"INBOX\">"
                             "<rule type=\"default\" velloxfolder=\"\" subfolder=\"(System Default)\" "
                             "tag=\"(System Default)\"/></mailbox></server>")
                  .arg(stored("pw2")));
    EXPECT_EQ(plain->details().size(), 1u);
    EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled());
}

TEST_F(EmailImportEditorTest, ConfirmingAnEditKeepsTypesOrEmptiesThePassword)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto sales = select("bob/Sales");
    ASSERT_TRUE(sales);
    const QString original = attribute(sales->xmlElement(), "password");
    s_emulator->clearRequests();
    editor->onEditConnection();
    ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
    EXPECT_EQ(requests("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/bob/Sales.emailsync.xml"}));
    // Confirm by its button: the navigator, closed while the account is edited, can be used again.
    QWidget* accounts = manager->connectionTVController()->tableView();
    QWidget* mailboxes = manager->mailboxTVController()->tableView();
    EXPECT_FALSE(accounts->isEnabled());
    EXPECT_FALSE(mailboxes->isEnabled());
    manager->button("eaConfirmButton")->click();
    EXPECT_FALSE(manager->isEditing());
    EXPECT_TRUE(accounts->isEnabled());
    EXPECT_TRUE(mailboxes->isEnabled());
    EXPECT_EQ(attribute(sales->xmlElement(), "password"), original);
    editor->onEditConnection();
    ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, original}, {QString("n\u00e9w-secret"), stored("n\u00e9w-secret")}, {QString(""), ""}};
    for (const auto& [typed, expected] : cases) {
        if (typed)
            manager->field("eaPassword")->setText(*typed);
        editor->onConfirmEditConnection();
        EXPECT_EQ(attribute(sales->xmlElement(), "password"), expected);
        // Enabled and never disabled: no "hold" is added.
        EXPECT_FALSE(EmailImportXml::hasAttribute(sales->xmlElement(), "hold"));
        editor->onEditConnection();
        ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
    }
    // An administrator's check of a password account runs no report, even with both fields empty.
    EXPECT_TRUE(requests("RUNREPORT").empty());
    manager->field("eaUsername")->clear();
    editor->onConfirmEditConnection();
    EXPECT_EQ(attribute(sales->xmlElement(), "user"), "");
    EXPECT_TRUE(requests("RUNREPORT").empty());
    EXPECT_EQ(EmailImportManager::revertBase64AndDecryptString(stored("n\u00e9w-secret")), "n\u00e9w-secret");
    // Saved: the account's document only.
    s_emulator->clearRequests();
    manager->onSave();
    EXPECT_EQ(requests("CHECKIN"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/bob/Sales.emailsync.xml"}));
}

// The stored private key shows as a marker: left alone it stays, emptied it goes, a new one replaces it.
TEST_F(EmailImportEditorTest, ThePrivateKeyIsKeptReplacedOrRemovedAsTheFieldIsLeft)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto sales = select("bob/Sales");
    ASSERT_TRUE(sales);
    sales->xmlDocument()->setAttribute(sales->xmlElement(), "certb64", stored("OLD KEY").toStdString());
    select("bob/Sales");
    editor->onEditConnection();
    ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
    EXPECT_EQ(manager->field("eaCert")->text(), EmailImportManager::storedKeyMarker());
    struct Case
    {
        std::optional<QString> typed;
        QString expected;
    };
    for (const auto& c : {Case{std::nullopt, stored("OLD KEY")}, Case{QString("NEW KEY"), stored("NEW KEY")},
                          Case{QString(), QString()}}) {
        SCOPED_TRACE(c.typed.value_or("(untouched)").toStdString());
        if (c.typed)
            manager->field("eaCert")->setText(*c.typed);
        editor->onConfirmEditConnection();
        EXPECT_EQ(attribute(sales->xmlElement(), "certb64"), c.expected);
        editor->onEditConnection();
        ASSERT_TRUE(waitFor([&] { return manager->button("eaConfirmButton")->isEnabled(); }));
    }
    EXPECT_TRUE(manager->field("eaCert")->text().isEmpty()) << "no key left to show";
}

TEST_F(EmailImportEditorTest, AConcurrentEditorIsRefusedWithoutACheckout)
{
    GuiDavClient* second = signIn("admin2");
    ASSERT_TRUE(open(second));
    select("Office365");
    editor->onEditTemplate();
    ASSERT_TRUE(waitFor([&] { return manager->button("ctConfirmButton")->isEnabled(); }));
    managers.clear();

    ASSERT_TRUE(open(signIn("admin")));
    auto office = select("Office365");
    const QString before = office->currentXmlString();
    s_emulator->clearRequests();
    services.alerts().answer({});
    editor->onEditTemplate();
    EXPECT_EQ(lastAlertTitle(), "Checkout");
    EXPECT_TRUE(lastAlertMessage().contains("admin2")) << lastAlertMessage().toStdString();
    EXPECT_TRUE(requests("CHECKOUT").empty());
    EXPECT_EQ(office->currentXmlString(), before);
    EXPECT_FALSE(manager->isEditing());
}

TEST_F(EmailImportEditorTest, MailboxesAreAddedAndRemovedByTheirRecords)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto defaults = manager->defaults();
    defaults->subfolders().push_back(EmailImportXml::appendElement(
        *defaults->xmlDocument(), defaults->root(), "subfolder", {{"key", "ByProject"}, {"value", "{project}/{year}"}}));
    auto plain = select("Plain IMAP");
    ASSERT_TRUE(plain);
    manager->show();
    s_emulator->clearRequests();
    editor->onAddMailbox();
    ASSERT_TRUE(waitFor([&] { return manager->currentTab() == "splitview"; }));
    EXPECT_EQ(requests("CHECKOUT"), (std::vector<std::string>{"/VelLoxConfig/Sync/Email/emailsync.xml"}));
    EXPECT_TRUE(manager->previouslySelectedAccount().isEmpty());
    manager->checkBox("amfUseSystemDefaults")->setChecked(false);
    manager->popup("amfMailbox")->setTitle("INBOX");
    manager->popup("amfSubfolder")->setTitle("ByProject");
    editor->onChangeNewMailboxSubfolder();
    EXPECT_EQ(manager->popup("amfSubfolder")->toolTip(), "{project}/{year}");
    services.alerts().answer({});
    editor->onConfirmAddMailbox();
    EXPECT_EQ(lastAlertMessage(), "Placeholder: \"{project}\" not found in Mailbox name.\n\n\"File By\" is:{project}/{year}");
    EXPECT_TRUE(plain->details().empty());

    manager->popup("amfMailbox")->setTitle("  @{project}\n");
    manager->popup("amfDeduplicate")->setTitle("Cross Folders");
    manager->popup("amfAttachments")->setTitle("(System Default)");
    EmailImportEditor::setPathControl(manager->field("amfPath"), "Contents/Clients");
    // A date tag's value is the day the picker shows.
    editor->tagValueDate()->show();
    editor->tagValueDate()->setDate(QDate(2025, 1, 31));
    editor->onToggleSinceDate();
    manager->findChild<QDateEdit*>("amfSinceDate")->setDate(QDate(2024, 3, 1));
    editor->onChooseNewMailboxFolder();
    auto* inner = manager->findChild<QSplitter*>("innerSplitView");
    EXPECT_GT(inner->sizes().value(1), 0);
    EXPECT_FALSE(manager->button("amfConfirmButton")->isEnabled());
    VelLox::Test::grabToPng(manager, "EmailImportAddMailboxWithFolderChooser");
    editor->onCancelOutlineFolder();
    EXPECT_EQ(inner->sizes().value(1), 0);
    EXPECT_TRUE(manager->button("amfConfirmButton")->isEnabled());
    editor->onConfirmAddMailbox();
    ASSERT_EQ(plain->details().size(), 1u);
    EXPECT_EQ(textOf(*plain, plain->mailboxAt(0)->xmlElement()).replace(QRegularExpression(">\\s+<"), "><"),
              "<mailbox deduplicate=\"Cross Folders\" key=\"@{project}\"><rule type=\"default\" "
              "velloxfolder=\"Contents/Clients/\" subfolder=\"ByProject\" tag=\"(System Default)\" "
              "tagvalue=\"2025-01-31\"/><rule type=\"exclude\" scope=\"all\"><pattern field=\"date sent\" "
              "comparator=\"before\" value=\"2024-03-01\"/></rule></mailbox>");
    EXPECT_EQ(manager->mailboxTVController()->selectedRow(), 1);
    EXPECT_EQ(manager->previouslySelectedAccount(), plain->connectionName());

    // A second one on the system defaults; then a foreign element before the mailboxes.
    editor->tagValueDate()->hide();
    editor->onToggleSinceDate();
    editor->onAddMailbox();
    manager->checkBox("amfUseSystemDefaults")->setChecked(true);
    manager->popup("amfMailbox")->setTitle("Archive");
    editor->onConfirmAddMailbox();
    ASSERT_EQ(plain->details().size(), 2u);
    EXPECT_EQ(textOf(*plain, plain->mailboxAt(1)->xmlElement()).replace(QRegularExpression(">\\s+<"), "><"),
              "<mailbox key=\"Archive\"><rule type=\"default\" velloxfolder=\"\" subfolder=\"(System Default)\" "
              "tag=\"(System Default)\"/></mailbox>");
    auto* note = EmailImportXml::appendElement(*plain->xmlDocument(), plain->xmlElement(), "note", {});
    plain->xmlElement()->insertBefore(note, plain->xmlElement()->getFirstChild());

    const auto keys = [&] {
        QStringList out;
        for (const auto* child : EmailImportXml::children(plain->xmlElement()))
            out << EmailImportXml::name(child) + ":" + attribute(child, "key");
        return out;
    };
    // The overrides go to the row's mailbox record, never to the element counted among the children.
    manager->mailboxTVController()->selectRow(1);
    manager->popup("mailboxDedups")->setTitle("Same Folder Only");
    editor->onToggleDedupes();
    EXPECT_EQ(attribute(plain->mailboxAt(0)->xmlElement(), "deduplicate"), "Same Folder Only");
    EXPECT_FALSE(EmailImportXml::hasAttribute(note, "deduplicate"));
    manager->popup("mailboxDedups")->setTitle("(System Default)");
    editor->onToggleDedupes();
    EXPECT_FALSE(EmailImportXml::hasAttribute(plain->mailboxAt(0)->xmlElement(), "deduplicate"));
    manager->popup("mailboxAttachments")->setTitle("Detach");
    editor->onChangeAttachments();
    EXPECT_EQ(attribute(plain->mailboxAt(0)->xmlElement(), "attachments"), "Detach");

    manager->mailboxTVController()->selectRow(1);
    editor->onRemoveRuleSetOrMailbox();
    EXPECT_EQ(keys(), (QStringList{"note:", "mailbox:Archive"}));
    EXPECT_EQ(manager->mailboxTVController()->selectedRow(), 1);
    // The last one: the selection moves up.
    editor->onRemoveRuleSetOrMailbox();
    EXPECT_EQ(keys(), (QStringList{"note:"}));
    EXPECT_EQ(manager->mailboxTVController()->selectedRow(), 0);
}

TEST_F(EmailImportEditorTest, RuleSetsAreAddedWithADescriptionAndRemoved)
{
    ASSERT_TRUE(open(signIn("admin")));
    const std::size_t sets = manager->defaults()->stdrulesets().size();
    manager->field("arsKey")->clear();
    services.alerts().answer({});
    editor->onConfirmAddRuleSet();
    EXPECT_EQ(lastAlertMessage(), "Missing Key");
    manager->field("arsKey")->setText("Invoices");
    services.alerts().answer({});
    editor->onConfirmAddRuleSet();
    EXPECT_EQ(lastAlertTitle(), "Standard Rulesets");
    manager->field("arsKey")->setText("Legal");
    manager->field("arsDesription")->clear();
    editor->onConfirmAddRuleSet();
    ASSERT_EQ(manager->defaults()->stdrulesets().size(), sets + 1);
    auto legal = manager->selectedEIC();
    EXPECT_EQ(textOf(*legal, legal->xmlElement()), "<stdruleset key=\"Legal\" description=\".\"/>");
    const auto& rows = manager->connections();
    EXPECT_EQ(rows.at(rows.size() - 6), legal);
    EXPECT_TRUE(manager->popup("rlStdRuleset")->itemTitles().contains("Legal"));
    editor->onRemoveRuleSetOrMailbox();
    EXPECT_EQ(manager->defaults()->stdrulesets().size(), sets);
    EXPECT_FALSE(manager->popup("rlStdRuleset")->itemTitles().contains("Legal"));
    EXPECT_EQ(std::find(rows.begin(), rows.end(), legal), rows.end());
    EXPECT_EQ(legal->xmlElement()->getParentNode(), nullptr);
}

TEST_F(EmailImportEditorTest, SettingsReportAndDefaultsPanel)
{
    GuiDavClient* admin = signIn("admin");
    // The application's connect step copies the report definitions into the local mirror.
    admin->startTask(DavClient::GetFolderContentsTask::create(
        admin->client(), UrlName(Extension::getReportsFolderUrl().str()), FileName()));
    ASSERT_TRUE(admin->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(open(admin));
    select("Defaults");
    manager->show();
    VelLox::Test::grabToPng(manager, "EmailImportDefaults");
    editor->onShowSettings();
    ReportController* report = editor->settingsReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->report(), "mmSettings");
    ASSERT_TRUE(waitFor([&] { return report->model().rowCount() > 0; }));
    bool sawDefaults = false;
    for (int row = 0; row < report->model().rowCount(); ++row)
        for (int column = 0; column < report->model().columnCount(); ++column)
            sawDefaults = sawDefaults || report->model().index(row, column).data().toString() == "emailsync.xml";
    EXPECT_TRUE(sawDefaults);
    report->close();

    // Editing the defaults checks the document out; Undo returns to browsing.
    s_emulator->clearRequests();
    editor->onEditDefaults();
    ASSERT_TRUE(waitFor([&] { return !requests("CHECKOUT").empty() && manager->isEditing(); }));
    EXPECT_FALSE(manager->button("defEditButton")->isEnabled());
    editor->onUndoEditDefaults();
    EXPECT_FALSE(manager->isEditing());
}

TEST_F(EmailImportEditorTest, CancelAfterPanelEditsLeavesTheServerAsItWas)
{
    ASSERT_TRUE(open(signIn("admin")));
    auto office = select("Office365");
    editor->onEditTemplate();
    ASSERT_TRUE(waitFor([&] { return manager->button("ctConfirmButton")->isEnabled(); }));
    manager->field("ctServer")->setText("changed.example.com");
    editor->onConfirmEditTemplate();
    EXPECT_EQ(attribute(office->xmlElement(), "server"), "changed.example.com");
    s_emulator->clearRequests();
    services.alerts().answer(press(1)); // "Changes pending": "Undo changes"
    manager->onCancel();
    EXPECT_EQ(lastAlertTitle(), "Changes pending");
    ASSERT_TRUE(waitFor([&] { return !requests("UNCHECKOUT").empty(); }));
    EXPECT_TRUE(requests("PUT").empty());
    EXPECT_TRUE(requests("CHECKIN").empty());
    QFile saved(QString::fromStdString(
        (s_emulator->repository() / "tree/VelLoxConfig/Sync/Email/emailsync.xml").string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("changed.example.com"));
}

// Saving one edit of the main configuration rewrites nothing else in it, and names the window in the history.
TEST_F(EmailImportEditorTest, SavingAnEditKeepsTheRestOfTheFileAsItWas)
{
    const auto onServer = [] {
        return VelLox::Test::readFile(
            (s_emulator->repository() / "tree/VelLoxConfig/Sync/Email/emailsync.xml").string());
    };
    const std::string before = onServer();
    ASSERT_NE(before.find("<imagerules><rule/></imagerules>"), std::string::npos);
    ASSERT_TRUE(open(signIn("admin")));
    select("Office365");
    editor->onEditTemplate();
    ASSERT_TRUE(waitFor([&] { return manager->button("ctConfirmButton")->isEnabled(); }));
    manager->field("ctServer")->setText("changed.example.com");
    editor->onConfirmEditTemplate();
    s_emulator->clearRequests();
    manager->onSave();
    ASSERT_TRUE(waitFor([&] { return !requests("CHECKIN").empty(); }));
    std::string expected = before;
    expected.replace(expected.find("outlook.office365.com"), std::string("outlook.office365.com").size(),
                     "changed.example.com");
    EXPECT_EQ(onServer(), expected);
    bool named = false;
    for (const auto& request : s_emulator->requests())
        named = named || request.body.find("Updated in Email Import") != std::string::npos;
    EXPECT_TRUE(named);
}

// Every add panel has a Cancel of its own that leaves the add for the browse state; without it the only way
// out was finishing the add or leaving the whole window (whose Cancel the account add even disables).
TEST_F(EmailImportEditorTest, EveryAddPanelCancelsBackToBrowsing)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->show();
    const auto nudgeHeader = [this](const QString& name) {
        for (const auto& row : manager->connections())
            if (row->connectionName() == name && !row->xmlElement()) {
                manager->onNotifedByConnectionTableView(QString::number(row->displayedAsRow()));
                return;
            }
        ADD_FAILURE() << "no header " << name.toStdString();
    };
    const auto click = [this](const char* name) { manager->button(name)->click(); };
    const struct
    {
        const char* what;
        std::function<void()> start;
        const char* tab;
        const char* cancel;
    } cases[] = {
        {"account", [&] { click("addConnection"); }, "addconnection", "addconnectionCancelButton"},
        {"template", [&] { nudgeHeader("Connection Templates"); }, "addtemplate", "addtemplateCancelButton"},
        {"rule set", [&] { nudgeHeader("Standard Rulesets"); }, "addrule", "addruleCancelButton"},
        {"mailbox",
         [&] {
             select("bob/Sales");
             manager->onNotifedByMailboxTableView("0");
         },
         "splitview", "mailboxCancelButton"},
        {"known mailbox",
         [&] {
             select("Mailbox Patterns");
             click("knownMailboxAdd");
         },
         "addknownmailbox", "addknownmailboxCancelButton"},
        {"file-by",
         [&] {
             select("File-By Definitions");
             click("fileByAddButton");
         },
         "addfileby", "addfilebyCancelButton"},
        {"schedule",
         [&] {
             select("Schedules");
             click("scheduleAdd");
         },
         "addschedule", "addscheduleCancelButton"},
        {"period",
         [&] {
             select("Schedules");
             manager->table("schedulesTable")->selectRow(0);
             click("scheduleDetailsAdd");
         },
         "addscheduledetails", "addscheduledetailsCancelButton"},
    };
    for (const auto& c : cases) {
        c.start();
        ASSERT_TRUE(waitFor([&] { return manager->currentTab() == QLatin1String(c.tab); })) << c.what;
        EXPECT_TRUE(manager->isEditing()) << c.what;
        EXPECT_FALSE(manager->connectionTVController()->tableView()->isEnabled()) << c.what;
        QPushButton* cancel = manager->findChild<QPushButton*>(QLatin1String(c.cancel));
        ASSERT_NE(cancel, nullptr) << c.what;
        EXPECT_TRUE(cancel->isVisible()) << c.what;
        ASSERT_TRUE(cancel->isEnabled()) << c.what;
        cancel->click();
        EXPECT_FALSE(manager->isEditing()) << c.what;
        EXPECT_NE(manager->currentTab(), QLatin1String(c.tab)) << c.what;
        EXPECT_TRUE(manager->connectionTVController()->tableView()->isEnabled()) << c.what;
        EXPECT_TRUE(manager->button("cancelButton")->isEnabled()) << c.what;
        EXPECT_TRUE(manager->button("saveAllChangesButton")->isEnabled()) << c.what;
    }
    // Nothing was added.
    EXPECT_EQ(manager->defaults()->schedules().size(), 2u);
}

// Adding a mailbox hides only the folder chooser beside the form: the navigator keeps its width and the form
// its room, and the chooser slides in beside the form when asked for.
TEST_F(EmailImportEditorTest, AddingAMailboxHidesOnlyTheFolderChooser)
{
    ASSERT_TRUE(open(signIn("admin")));
    manager->show();
    select("bob/Sales");
    QCoreApplication::processEvents();
    QWidget* navigator = manager->findChild<QWidget*>(QStringLiteral("navigator"));
    QWidget* chooser = manager->panelWidgets().folderOutlineView;
    const int navigatorWidth = navigator->width();
    manager->onNotifedByMailboxTableView("0");
    ASSERT_TRUE(waitFor([&] { return manager->currentTab() == QLatin1String("splitview"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->width(), navigatorWidth);
    EXPECT_TRUE(chooser->visibleRegion().isEmpty());
    EXPECT_GT(manager->button("amfConfirmButton")->visibleRegion().boundingRect().width(), 0);
    manager->button("amfChooseFolderButton")->click();
    QCoreApplication::processEvents();
    EXPECT_GT(chooser->width(), 0);
    EXPECT_FALSE(chooser->visibleRegion().isEmpty());
    EXPECT_EQ(navigator->width(), navigatorWidth);
    VelLox::Test::grabToPng(manager, "EmailImportAddMailboxChooser");
}

} // namespace
} // namespace VelLox::App
