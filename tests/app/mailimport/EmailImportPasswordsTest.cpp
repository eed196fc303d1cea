/*
 * Drives the window for resetting e-mail account passwords against an emulated server. A
 * repository is prepared once per suite, and each test runs its own server on a copy of it. `open`
 * signs in, downloads the documents and prepares the dialog; `reset` checks an account out and
 * opens its form; tests then press buttons and judge the result by table rows, alerts, received
 * requests and files on both sides. Answers to alerts have to be queued before the action that
 * raises them. The dialog and the manager keep process-wide state that outlives them, so TearDown
 * resets it.
 */
#include "app/mailimport/EmailImportPasswords.h"

#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportManager.h"
#include "app/mailimport/EmailImportSecrets.h"
#include "app/mailimport/EmailImportTestSupport.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/commands/RecordingController.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace VelLox::App {
namespace {

using MailImportTesting::press;
namespace fs = std::filesystem;
using Gui::GuiDavClient;

// Request targets start with a slash, while the keys in the server's state.json do not, so this
// prefix fits only the former.
const std::string s_emailPath = "/VelLoxConfig/Sync/Email/";
const char* const s_newPassword = "n3w-secret";
// Not added to the mail server's accounts by the set-up, so that a connection test with it is
// refused.
const char* const s_wrongPassword = "wr0ng-secret";
// alice's Work account as the sample stores it.
const char* const s_workPassword = "005QhvcrOg//scNch/12ng==";

// The form in which a password is kept and sent. Comparing against it relies on the encryption
// giving the same text for the same input on each call.
QString stored(const char* plain)
{
    return EmailImportSecrets::encryptAndBase64String(QString::fromUtf8(plain));
}

// Text that is not valid JSON gives an empty object here, not an error.
QJsonObject readJson(const fs::path& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(VelLox::Test::readFile(path))).object();
}

void writeText(const fs::path& path, const std::string& text)
{
    // Some of the owners' folders may not exist in the copied sample, so they are made on demand.
    // The temporary stream is closed at the end of its statement, so the file is complete on
    // return.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The sample with more accounts: a document held by bob and one alice held before, a template that does not
// exist, documents that give no row, a folder of another owner in capitals and one that dana may only read.
// Its mail server also knows alice's new password.
class EmailImportPasswordsTest : public VelLox::Test::EmulatorSuite
{
protected:
    // Runs once for each suite built on this fixture, including the two parameterised ones, which
    // inherit it; s_prepared is therefore rebuilt for each of them.
    static void SetUpTestSuite()
    {
        s_prepared = std::make_unique<VelLox::Test::TempDir>();
        const fs::path seed = s_prepared->path() / "seed";
        fs::copy(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository", seed,
                 fs::copy_options::recursive);
        const fs::path email = seed / "tree/VelLoxConfig/Sync/Email";
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        writeText(
            email / "alice/Shared.emailsync.xml",
            head + "<server server=\"imap.shared.example.com\" type=\"IMAP\" security=\"SSL\" port=\"993\" "
                   "user=\"team\" password=\"c2hhcmVk\"/>\n");
        // Its root is not a server element, so it gives no row.
        writeText(email / "alice/Notes.emailsync.xml", head + "<settings user=\"x\"/>\n");
        // The tag is left open: a document that cannot be parsed must be passed over without
        // disturbing the other rows.
        writeText(email / "alice/Broken.emailsync.xml", head + "<server user=\"x\"\n");
        // With no such template the server column stays empty and the row says why. hold="0" reads
        // as not held, so the account still shows as enabled.
        writeText(email / "alice/Spare.emailsync.xml",
                  head + "<server template=\"Nowhere\" user=\"spare\" password=\"c3BhcmU=\" hold=\"0\"/>\n");
        // Well-formed, yet no row is expected for it; the only unusual thing about it is the
        // extension in capitals.
        writeText(email / "alice/Upper.EMAILSYNC.XML", head + "<server server=\"upper.example.com\"/>\n");
        // Names no server of its own, so the outlook.office365.com in its row can only come from
        // the template.
        writeText(email / "Carol/Home.emailsync.xml",
                  head + "<server template=\"Office365\" user=\"carol@example.com\" hold=\"no\"/>\n");
        writeText(email / "dana/Mail.emailsync.xml",
                  head + "<server server=\"mail.example.com\" type=\"POP\" security=\"SSL\" port=\"995\" "
                         "user=\"dana\"/>\n");

        std::string users =
            VelLox::Test::readFile(fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/users.json");
        const std::string accounts = "\"mailAccounts\": [";
        // The account goes to the front of the first such list. Its trailing comma needs at least
        // one entry to follow, and if the marker text were not found, replace would throw and stop
        // the set-up.
        users.replace(users.find(accounts), accounts.size(),
                      accounts +
                          R"({"server": "imap.example.com", "type": "IMAP", "security": "None", "port": "143",
                      "username": "alice", "password": ")" +
                          stored(s_newPassword).toStdString() + "\"},");
        writeText(s_prepared->path() / "users.json", users);

        // The emulator takes the new files in (with a first version each); its copy is then given the
        // check-outs and permissions.
        VelLox::Test::Emulator::Options options;
        // First run: the server starts from the plain files, which have no check-outs or special
        // permissions yet.
        options.repository = seed;
        options.users = s_prepared->path() / "users.json";
        startEmulator(options);
        // Copied from the emulator's own repository and not from the seed, because only the former
        // has the state.json that is edited below. It has to happen before the emulator, which is
        // asked for the path, is dropped.
        fs::copy(s_emulator->repository(), s_prepared->path() / "repository", fs::copy_options::recursive);
        s_emulator.reset();
        const fs::path statePath = s_prepared->path() / "repository/state.json";
        QJsonObject state = readJson(statePath);
        QJsonObject objects = state.value("objects").toObject();
        // QJsonObject works by value: the entry taken out is a copy and must be put back. A path
        // that is not in the state would get a new entry holding only this key, so a typing error
        // here goes unnoticed.
        const auto change = [&objects](const QString& path, const char* key, const QJsonValue& value) {
            QJsonObject entry = objects.value("VelLoxConfig/Sync/Email/" + path).toObject();
            entry.insert(key, value);
            objects.insert("VelLoxConfig/Sync/Email/" + path, entry);
        };
        const auto rights = [](bool write) {
            return QJsonObject{{"read", true}, {"write", write}, {"delete", write}, {"admin", false}};
        };
        const QJsonObject nobody{{"read", false}, {"write", false}, {"delete", false}, {"admin", false}};
        // Held by somebody else, so neither alice nor admin may reset it.
        change("alice/Shared.emailsync.xml", "checked_out", "bob");
        // Held by alice herself: she may reset it and it counts as checked out before the run,
        // while admin finds it refused.
        change("alice/Holiday.emailsync.xml", "checked_out", "alice");
        // dana keeps read access only, which leads to her read-only alert. The expected rows show
        // that admin still sees dana/Mail in spite of the "*" entry.
        change("dana", "acl", QJsonObject{{"dana", rights(false)}, {"*", nobody}});
        // `objects` is a copy as well; without this the changes would not reach the file.
        state.insert("objects", objects);
        writeText(statePath, QJsonDocument(state).toJson().toStdString());
    }
    static void TearDownTestSuite() { s_prepared.reset(); }

    void SetUp() override
    {
        // Every test changes the server: each gets a fresh copy.
        VelLox::Test::Emulator::Options options;
        options.repository = s_prepared->path() / "repository";
        options.users = s_prepared->path() / "users.json";
        startEmulator(options);
        // Set before `signIn` passes services.services() on to the connection.
        services.threadedNotificationCenter = &center;
        window.resize(900, 600);
    }

    void TearDown() override
    {
        // The dialog and the manager were given the bare connection pointer, so they go first.
        // Running tasks are then waited for, local copies are removed while the connections can
        // still be handed over, and the server stops last because the connections talk to it.
        dialog.reset();
        manager.reset();
        for (auto& connection : connections)
            connection->nonBlockingWaitAllWithWarnAfter(20);
        MailImportTesting::forgetLocalCopies(connections);
        connections.clear();
        EmailImportPasswords::resetProcessWideState();
        EmailImportManager::resetProcessWideState();
        s_emulator.reset();
        // Neither a typed password nor a stored form reaches the log.
        for (const QString& secret : {QString(s_newPassword), stored(s_newPassword), QString(s_wrongPassword),
                                      stored(s_wrongPassword), QString(s_workPassword)})
            for (const auto& line : log.core())
                EXPECT_EQ(line.text.find(secret.toStdString()), std::string::npos) << line.text;
    }

    // The server restarted on a copy of the prepared repository that `change` edits first.
    void restartWith(const std::function<void(const fs::path&)>& change)
    {
        // Belongs before `open`, because signing in reads the port of whichever server is running
        // then.
        s_emulator.reset();
        // Kept in a member so that the folder stays for as long as the test needs the server
        // started on it.
        variant = std::make_unique<VelLox::Test::TempDir>();
        fs::copy(s_prepared->path() / "repository", variant->path(), fs::copy_options::recursive);
        change(variant->path());
        VelLox::Test::Emulator::Options options;
        options.repository = variant->path();
        options.users = s_prepared->path() / "users.json";
        startEmulator(options);
    }

    // Renames an entry of the Email folder, and everything below it, in the server's state.
    static void renameInState(const fs::path& repository, const QString& from, const QString& to)
    {
        // Changes only the recorded state. The caller renames the file or folder in the tree
        // itself, and the two have to agree.
        const QString base = "VelLoxConfig/Sync/Email/";
        QJsonObject state = readJson(repository / "state.json");
        QJsonObject objects = state.value("objects").toObject();
        // keys() returns a separate list, so the object can change during the loop. From "alice"
        // to "ALICE", the key ending in "Email/alice/Work.emailsync.xml" keeps
        // "/Work.emailsync.xml" after the cut. Requiring the slash spares a sibling whose name
        // merely begins the same way.
        for (const QString& key : objects.keys())
            if (key == base + from || key.startsWith(base + from + "/"))
                objects.insert(base + to + key.mid(base.size() + from.size()), objects.take(key));
        state.insert("objects", objects);
        writeText(repository / "state.json", QJsonDocument(state).toJson().toStdString());
    }

    // Returns a pointer that the fixture owns; it stays valid when more connections are added,
    // since the vector holds unique_ptrs.
    GuiDavClient* signIn(const QString& login)
    {
        auto connection = std::make_unique<GuiDavClient>(services.services());
        connection->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, login, login, false, false,
                            false);
        connection->client()->setServices(DavClient::ClientServices::create());
        connection->startTask(DavClient::LoginTask::create(connection->client()));
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
        // A failed login is recorded and the test goes on.
        EXPECT_TRUE(connection->nonBlockingWaitAllWithWarnAfter(20));
        EXPECT_TRUE(connection->isConnected());
        // Copies of an earlier test's server stay out of this one.
        QDir(connection->localPathOfDavObject(nullptr)).removeRecursively();
        // The controller must know the connection before `open` runs the download command through
        // it.
        controller.client = connection.get();
        connections.push_back(std::move(connection));
        return connections.back().get();
    }

    // False means that the condition did not come true in time, so callers that depend on it wrap
    // the call in ASSERT_TRUE.
    template <typename Condition> bool waitFor(Condition condition)
    {
        return VelLox::Test::waitUntil([&] { return bool(condition()); });
    }

    // The menu command's steps: the manager's items (and `extraFolders` of the Email folder, as if
    // downloaded before), the download, the dialog's `run` without its modal wait.
    bool open(const QString& login, const QStringList& extraFolders = {})
    {
        GuiDavClient* connection = signIn(login);
        manager = std::make_unique<EmailImportManager>(services.services(), connection, &window, &controller);
        // Whether password reset is supported is found out in the background. The wait ends at
        // once when there is no report monitor, and its result is not checked here.
        waitFor([&] { return !EmailImportManager::emReportMonitor() || manager->isPasswordSupported(); });
        auto items = manager->itemsToDownLoad();
        // In this case no dialog is made. When prepareRun returns false at the end, the dialog
        // does exist and can be examined.
        if (!items)
            return false;
        // Compared with exact case, so "ALICE" has to be asked for in just that spelling.
        for (const auto& folder : manager->syncEmailFolder()->folders())
            if (extraFolders.contains(folder->baseName()))
                items->push_back(folder);
        auto get = GuiAction_get::createWithController(&controller);
        get->setObjects(*items);
        get->invoke();
        connection->nonBlockingWaitAllWithWarnAfter(20);
        // Lets handlers queued by the finished download run before the dialog looks for the local
        // documents.
        QCoreApplication::processEvents();
        dialog = std::make_unique<EmailImportPasswords>(services.services());
        dialog->initWithConnection(connection, &window, &controller);
        // Watches the model for the rest of the test: each change the dialog makes is checked
        // against the rules for item models, and a breach ends the process through qFatal.
        tester = std::make_unique<QAbstractItemModelTester>(
            dialog->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return dialog->prepareRun();
    }

    // Finds a row by its displayed key, which is "alice/Work" for an administrator but plain
    // "Work" for the owner. A missing key is recorded as a failure and gives -1.
    int rowOf(const QString& key) const
    {
        for (int row = 0; row < dialog->model()->rowCount(); ++row)
            if (dialog->model()->index(row, EmailImportPasswordsModel::KeyColumn).data().toString() == key)
                return row;
        ADD_FAILURE() << "no row " << key.toStdString();
        return -1;
    }

    // Selects exactly one row, which onSetPassword insists on.
    void select(const QString& key) { dialog->connectionsTable()->selectRow(rowOf(key)); }

    // Reset of a row up to the edit form; false when the form did not open.
    bool reset(const QString& key)
    {
        select(key);
        dialog->onSetPassword();
        // The check-out runs in the background. Either the form opens, or the busy indicator
        // disappears without it, as after a refusal; waiting for the form alone would then run
        // into the timeout.
        waitFor([&] { return dialog->isEditing() || dialog->busyIndicator()->isHidden(); });
        return dialog->isEditing();
    }

    QStringList rowTexts() const
    {
        QStringList out;
        for (int row = 0; row < dialog->model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < EmailImportPasswordsModel::ColumnCount; ++column)
                cells << dialog->model()->index(row, column).data().toString();
            // The message is not part of the model but comes from the process-wide list, so this
            // relies on both having the same order.
            const QString message = EmailImportPasswords::connections()[std::size_t(row)]->message();
            out << cells.join(" | ") + (message.isEmpty() ? QString() : " (" + message + ")");
        }
        return out;
    }

    // Targets in order of arrival since the last clearRequests(), which tests call to leave out
    // the traffic of signing in and downloading.
    std::vector<std::string> requests(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            if (request.method == method)
                out.push_back(request.target);
        return out;
    }

    // The bodies of the PROPPATCH requests received, one after the other: where a version's comment goes.
    static std::string proppatchBodies()
    {
        std::string bodies;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPPATCH")
                bodies += request.body;
        return bodies;
    }

    // Answers the next alert and waits for it; its message.
    QString nextAlertAfter(const std::function<void()>& action, int button = 0)
    {
        // The alert may be raised while `action` is still running or only later, after a reply
        // from the server. So the answer is queued first and the count is taken beforehand;
        // afterwards any growth counts as the alert.
        const std::size_t before = services.alerts().requests().size();
        services.alerts().answer(press(button));
        action();
        if (!waitFor([&] { return services.alerts().requests().size() > before; }))
            return "(no alert)";
        return services.alerts().requests().back().message;
    }

    // What a test of the edit form sent to the server.
    std::string lastReportBody() const
    {
        // A copy, so that both iterators come from the same list. It is searched from the end
        // because reports sent earlier in the test are still in it.
        const auto sent = s_emulator->requests();
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->method == "RUNREPORT")
                return it->body;
        return {};
    }

    // Reads straight from the emulator's repository, bypassing the client, and therefore needs a
    // running server.
    fs::path serverFile(const std::string& relative) const
    {
        return s_emulator->repository() / "tree/VelLoxConfig/Sync/Email" / relative;
    }

    // Belongs to the connection signed in last, so it can only be used after `open`.
    QString localFile(const QString& relative) const
    {
        return QDir(connections.back()->localPathOfDavObject(nullptr))
            .filePath("VelLoxConfig/Sync/Email/" + relative);
    }

    // Static, because it is made before the first fixture object and shared by the tests of a
    // suite, which only copy from it or start servers on it.
    static inline std::unique_ptr<VelLox::Test::TempDir> s_prepared;
    std::unique_ptr<VelLox::Test::TempDir> variant;
    // Declared ahead of the services and connections, so it captures what they log from their
    // construction on.
    VelLox::Test::LogCapture log;
    VelLox::Test::TestServices services;
    // Built from `services`, which must therefore be declared before it.
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    QMainWindow window;
    Gui::Test::RecordingController controller;
    // Declared before the manager and the dialog, so that it is destroyed after them even if
    // TearDown did not clear it.
    std::vector<std::unique_ptr<GuiDavClient>> connections;
    std::unique_ptr<EmailImportManager> manager;
    std::unique_ptr<EmailImportPasswords> dialog;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// What one user is expected to see on opening the window. An empty readOnlyAlert means that no
// alert appears and Save is enabled.
struct ReadingCase
{
    const char* login;
    QStringList rows; // Key | Server | Email Account | Enabled | Reset (message)
    int checkedOutBefore;
    QString readOnlyAlert;
};

class EmailImportPasswordsReadingTest : public EmailImportPasswordsTest,
                                        public ::testing::WithParamInterface<ReadingCase>
{
};

TEST_P(EmailImportPasswordsReadingTest, RowsShowWhatTheUserMayReset)
{
    const ReadingCase& expected = GetParam();
    // Queued before `open`, since the alert comes up while the dialog is being prepared, and only
    // for the user who is expected to get it.
    if (!expected.readOnlyAlert.isEmpty())
        services.alerts().answer({});
    ASSERT_TRUE(open(expected.login));
    EXPECT_EQ(rowTexts(), expected.rows);
    EXPECT_EQ(EmailImportPasswords::checkedOutBeforeThisRun(), expected.checkedOutBefore);
    // Opening the window must not check anything out, whatever was held before.
    EXPECT_EQ(EmailImportPasswords::checkedOutThisRun(), 0);
    EXPECT_TRUE(dialog->isRunning());
    // Save is available exactly when there was no read-only warning.
    EXPECT_EQ(dialog->saveButton()->isEnabled(), expected.readOnlyAlert.isEmpty());
    if (!expected.readOnlyAlert.isEmpty()) {
        ASSERT_EQ(services.alerts().requests().size(), 1u);
        EXPECT_EQ(services.alerts().requests().back().title, "VelLox Email");
        EXPECT_EQ(services.alerts().requests().back().message, expected.readOnlyAlert);
    }
    // Nothing was written by reading.
    EXPECT_FALSE(EmailImportPasswords::connections().front()->checkedOutThisRun());
}

// An administrator sees accounts of several owners, prefixed with the owner; the others see their
// own without a prefix. Carol's place between bob and dana shows sorting without regard to case.
// Holiday counts as checked out before for alice, who holds it, but not for admin. Each case is
// named after its login.
INSTANTIATE_TEST_SUITE_P(
    Users, EmailImportPasswordsReadingTest,
    ::testing::Values(
        ReadingCase{"admin",
                    {"alice/Holiday | pop.example.com | alice.h | No | Why? (Checked Out to alice)",
                     "alice/Shared | imap.shared.example.com | team | Yes | Why? (Checked Out to bob)",
                     "alice/Spare |  | spare | Yes | Why? (unable to find template)",
                     "alice/Work | imap.example.com | alice | Yes | Reset",
                     "bob/Sales | imap.example.com | bob | Yes | Reset",
                     "Carol/Home | outlook.office365.com | carol@example.com | Yes | Reset",
                     "dana/Mail | mail.example.com | dana | Yes | Reset"},
                    0,
                    {}},
        ReadingCase{"alice",
                    {"Holiday | pop.example.com | alice.h | No | Reset",
                     "Shared | imap.shared.example.com | team | Yes | Why? (Checked Out to bob)",
                     "Spare |  | spare | Yes | Why? (unable to find template)",
                     "Work | imap.example.com | alice | Yes | Reset"},
                    1,
                    {}},
        ReadingCase{"dana",
                    {"Mail | mail.example.com | dana | Yes | Reset"},
                    0,
                    "You have read only permission.  You will not be able to reset anything!"}),
    [](const auto& info) { return std::string(info.param.login); });

TEST_F(EmailImportPasswordsTest, AUserWithoutAccountsIsToldAndSeesNoWindow)
{
    // viewer may not check the Email folder in, and has no folder of her own to decide otherwise.
    services.alerts().answer({});
    // Two answers for two alerts: the first concerns the Email folder, the second says that there
    // are no accounts to change.
    services.alerts().answer({});
    EXPECT_FALSE(open("viewer"));
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox Email");
    EXPECT_EQ(services.alerts().requests()[1].title, "VelLox Email Passwords");
    EXPECT_EQ(services.alerts().requests()[1].message,
              "Either you don't have any Email Accounts defined or the Administrator has prevented you from "
              "changing the passwords for them.");
    // The dialog object exists although preparing it failed, but it was neither shown nor started.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isRunning());
}

TEST_F(EmailImportPasswordsTest, ASystemDocumentNamedInOtherCaseStillGivesTheTemplates)
{
    restartWith([](const fs::path& repository) {
        const fs::path email = repository / "tree/VelLoxConfig/Sync/Email";
        // The file and its entry in the state are renamed together, as the server needs both under
        // the same name.
        fs::rename(email / "emailsync.xml", email / "EmailSync.XML");
        renameInState(repository, "emailsync.xml", "EmailSync.XML");
    });
    ASSERT_TRUE(open("admin"));
    EXPECT_EQ(rowTexts()[rowOf("alice/Work")], "alice/Work | imap.example.com | alice | Yes | Reset");
    // The stronger of the two checks: Carol's document has no server of its own, so this row would
    // have an empty server column if the templates had not been read.
    EXPECT_EQ(rowTexts()[rowOf("Carol/Home")],
              "Carol/Home | outlook.office365.com | carol@example.com | Yes | Reset");
}

TEST_F(EmailImportPasswordsTest, AliceReadsHerFolderNamedInCapitals)
{
    restartWith([](const fs::path& repository) {
        const fs::path email = repository / "tree/VelLoxConfig/Sync/Email";
        fs::rename(email / "alice", email / "ALICE");
        renameInState(repository, "alice", "ALICE");
    });
    // The manager's download takes only a folder named exactly "alice": this one is fetched as if earlier.
    ASSERT_TRUE(open("alice", {"ALICE"}));
    // The same rows as with a lower-case folder, and without the "ALICE/" prefix: the folder is
    // recognised as hers regardless of case.
    EXPECT_EQ(rowTexts(),
              (QStringList{"Holiday | pop.example.com | alice.h | No | Reset",
                           "Shared | imap.shared.example.com | team | Yes | Why? (Checked Out to bob)",
                           "Spare |  | spare | Yes | Why? (unable to find template)",
                           "Work | imap.example.com | alice | Yes | Reset"}));
    // The owner is kept as the folder spells it, not as the login does.
    EXPECT_EQ(EmailImportPasswords::connections().front()->owner(), "ALICE");
}

TEST_F(EmailImportPasswordsTest, AliceResetsTestsAndSavesHerWorkPassword)
{
    ASSERT_TRUE(open("alice"));
    dialog->show();
    EXPECT_FALSE(VelLox::Test::grabToPng(dialog.get(), "EmailImportPasswordsList").isEmpty());
    // From here on only requests caused by the reset are counted.
    s_emulator->clearRequests();
    ASSERT_TRUE(reset("Work"));
    // Resetting checks out this one document and no other.
    EXPECT_EQ(requests("CHECKOUT"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    EXPECT_EQ(EmailImportPasswords::checkedOutThisRun(), 1);
    EXPECT_EQ(dialog->txtOwner()->text(), "alice");
    EXPECT_EQ(dialog->txtKey()->text(), "Work");
    EXPECT_EQ(dialog->txtServer()->text(), "imap.example.com");
    EXPECT_EQ(dialog->txtUsername()->text(), "alice");
    EXPECT_TRUE(dialog->btnIsEnabled()->isChecked());
    // The field is masked and starts empty: the stored password is not put into the form.
    EXPECT_EQ(dialog->txtPasssword()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->txtPasssword()->text().isEmpty());

    // Test: the empty field sends the stored password as read, typed text its stored form; only the six
    // values go.
    const QString succeeded = "Connection succeeded.\n\nReturned:Connected to imap.example.com";
    EXPECT_EQ(nextAlertAfter([&] { dialog->testButton()->click(); }), succeeded);
    EXPECT_EQ(services.alerts().requests().back().style, Platform::AlertStyle::Informational);
    std::string body = lastReportBody();
    EXPECT_NE(body.find(s_workPassword), std::string::npos);
    EXPECT_NE(body.find("$testemailconnection$"), std::string::npos);
    std::size_t parameters = 0;
    // Each parameter in the report begins with "@{", so counting these openings counts the values
    // sent. Searching on from at + 1 moves past the one just found.
    for (std::size_t at = body.find("@{"); at != std::string::npos; at = body.find("@{", at + 1))
        ++parameters;
    EXPECT_EQ(parameters, 6u);
    // The Test and OK buttons both run the report; this value tells which of them is waiting for
    // the result, "info" for Test and "ok" for OK below.
    EXPECT_EQ(EmailImportPasswords::onDataReturnedAction(), "info");
    dialog->txtPasssword()->setText(s_newPassword);
    EXPECT_EQ(nextAlertAfter([&] { dialog->testButton()->click(); }), succeeded);
    body = lastReportBody();
    EXPECT_NE(body.find(stored(s_newPassword).toStdString()), std::string::npos);
    // The typed text itself must not travel, only its stored form found above.
    EXPECT_EQ(body.find(s_newPassword), std::string::npos);
    EXPECT_TRUE(dialog->testButton()->isEnabled());
    EXPECT_TRUE(dialog->busyIndicator()->isHidden());
    VelLox::Test::grabToPng(dialog.get(), "EmailImportPasswordsEdit");

    // OK on an enabled account: a refused test changes nothing and keeps the form.
    dialog->txtPasssword()->setText(s_wrongPassword);
    // For an enabled account OK runs the connection test first and takes the values over only if
    // it succeeds.
    EXPECT_EQ(nextAlertAfter([&] { dialog->okButton()->click(); }),
              "The mail server refused the connection: Login failed");
    EXPECT_TRUE(dialog->isEditing());
    EXPECT_EQ(EmailImportPasswords::connections()[std::size_t(rowOf("Work"))]->password(), s_workPassword);
    // Accepted, with the user name field empty: the name stays, the password changes.
    dialog->txtPasssword()->setText(s_newPassword);
    dialog->txtUsername()->clear();
    // Compared after OK to show that an accepted test closes the form silently, whereas the Test
    // button reports success with an alert.
    const std::size_t asked = services.alerts().requests().size();
    dialog->okButton()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isEditing(); }));
    EXPECT_EQ(services.alerts().requests().size(), asked);
    EXPECT_EQ(EmailImportPasswords::onDataReturnedAction(), "ok");
    const auto& work = EmailImportPasswords::connections()[std::size_t(rowOf("Work"))];
    EXPECT_EQ(work->username(), "alice");
    EXPECT_EQ(work->password(), stored(s_newPassword));

    // Help, then Save: the Email folder is checked in with the comment, the documents checked out to alice.
    dialog->findChild<QPushButton*>("helpButton")->click();
    EXPECT_EQ(services.help().calls, QStringList{"pgs/topicEmailPasswordApplication.html"});
    // Read from the server before saving, to be compared with the result further down.
    const std::string before = VelLox::Test::readFile(serverFile("alice/Work.emailsync.xml"));
    s_emulator->clearRequests();
    dialog->saveButton()->click();
    // Saving goes on in the background after the click; the dialog stops running only once it is
    // finished.
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    std::string sent;
    // A list of the traffic, collected just to be printed if the check-in is not found.
    for (const auto& request : s_emulator->requests())
        sent += request.method + " " + request.target + "\n";
    const std::vector<std::string> checkedIn = requests("CHECKIN");
    // Looks for the Work document among the check-ins and does not demand that it is the only one.
    EXPECT_NE(std::find(checkedIn.begin(), checkedIn.end(), s_emailPath + "alice/Work.emailsync.xml"),
              checkedIn.end())
        << sent;
    bool comment = false;
    // The comment travels in a PROPPATCH request, not in the CHECKIN itself.
    for (const auto& request : s_emulator->requests())
        comment = comment ||
                  (request.method == "PROPPATCH" && request.body.find("Password reset") != std::string::npos);
    EXPECT_TRUE(comment);

    // Only user, password and hold changed.
    const auto parse = [](const std::string& text) {
        // Parses both versions the same way, so that they can be compared as documents.
        auto document = std::make_shared<XML_Document>();
        document->fromBytes(text);
        return document;
    };
    const auto after = parse(VelLox::Test::readFile(serverFile("alice/Work.emailsync.xml")));
    const auto original = parse(before);
    xercesc::DOMElement* root = after->documentElement();
    EXPECT_EQ(EmailImportXml::attribute(root, "user"), "alice");
    EXPECT_EQ(EmailImportXml::attribute(root, "password"), stored(s_newPassword));
    // Enabled as it was read: no "hold" is added.
    EXPECT_FALSE(EmailImportXml::hasAttribute(root, "hold"));
    // With the three attributes that may change taken out of both documents, writing them in the
    // same layout shows any other difference, while mere formatting of the stored files does not
    // count.
    for (const char* name : {"user", "password", "hold"}) {
        after->removeAttribute(root, name);
        original->removeAttribute(original->documentElement(), name);
    }
    EXPECT_EQ(after->toBytes(XML_Document::Layout::Pretty), original->toBytes(XML_Document::Layout::Pretty));
    // The local Email folder is the user's alone.
    EXPECT_EQ(fs::status(localFile("").toStdString()).permissions(), fs::perms::owner_all);
}

// An account reset and confirmed as it was is not written, and Save makes no version of it: its check-out is
// undone, and the server keeps its bytes.
TEST_F(EmailImportPasswordsTest, AnAccountConfirmedUnchangedIsNotCheckedIn)
{
    ASSERT_TRUE(open("alice"));
    const std::string server = VelLox::Test::readFile(serverFile("alice/Work.emailsync.xml"));
    ASSERT_TRUE(reset("Work"));
    // Taken after the check-out, so that the later comparison shows only what OK and Save do to
    // the local copy.
    const std::string local = VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString());
    dialog->okButton()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isEditing(); }));
    // Leaves the check-out and the test of the form out of what follows, so that only the traffic
    // of Save is examined.
    s_emulator->clearRequests();
    dialog->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    EXPECT_TRUE(requests("CHECKIN").empty());
    // Holiday, checked out to alice before the window opened, stays hers: only the window's own check-out is
    // undone.
    EXPECT_EQ(requests("UNCHECKOUT"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    EXPECT_EQ(VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString()), local);
    EXPECT_EQ(VelLox::Test::readFile(serverFile("alice/Work.emailsync.xml")), server);

    // Once the window has gone, nothing it kept for the process holds the connection's core, which would
    // otherwise be torn down among the exit handlers.
    const std::weak_ptr<DavClient::WebDavClient> core = connections.front()->client();
    // Takes the same steps as TearDown, which then finds nothing left to release. The process-wide
    // state has deliberately not been reset yet: a static still holding the core would keep the
    // weak pointer alive and fail the check.
    dialog.reset();
    manager.reset();
    connections.front()->nonBlockingWaitAllWithWarnAfter(20);
    MailImportTesting::forgetLocalCopies(connections);
    connections.clear();
    EXPECT_TRUE(core.expired()) << core.use_count() << " references";
}

TEST_F(EmailImportPasswordsTest, RowButtonsExplainRefuseAndNeedASingleRow)
{
    ASSERT_TRUE(open("alice"));
    dialog->show();
    // A click on the Why? of bob's document explains.
    QTableView* table = dialog->connectionsTable();
    // The index of the Why? cell; the click is aimed at its centre on the viewport.
    const QModelIndex button =
        dialog->model()->index(rowOf("Shared"), EmailImportPasswordsModel::ResetColumn);
    // The cell has no area until the table has been shown and laid out, and a click before that
    // would miss it.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !table->visualRect(button).isEmpty(); }));
    const QRect cell = table->visualRect(button);
    const QString why =
        nextAlertAfter([&] { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center()); });
    EXPECT_EQ(why, "Reason for being disabled: Checked Out to bob");
    // The click also selects the row it lands on.
    EXPECT_EQ(rowOf("Shared"), table->selectionModel()->selectedRows().front().row());

    // Not exactly one row: nothing starts.
    s_emulator->clearRequests();
    const QString single = "You may only set the password for a single row!";
    table->clearSelection();
    // With no row selected and, next, with all of them, both the reset and the explanation ask for
    // a single row before doing anything else.
    EXPECT_EQ(nextAlertAfter([&] { dialog->onSetPassword(); }), single);
    table->selectAll();
    EXPECT_EQ(nextAlertAfter([&] { dialog->onWhy(); }), single);
    EXPECT_EQ(EmailImportPasswords::checkedOutThisRun(), 0);

    // A refused check-out is reported and opens no edit form.
    const std::size_t asked = services.alerts().requests().size();
    addRefusal("CHECKOUT", 423, "Work is locked");
    // Queued now because `reset` itself raises the alert when the refusal arrives.
    services.alerts().answer({});
    EXPECT_FALSE(reset("Work"));
    // The request did reach the server, so the refusal comes from there and not from a check in
    // the client.
    EXPECT_EQ(requests("CHECKOUT"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    ASSERT_EQ(services.alerts().requests().size(), asked + 1);
    EXPECT_EQ(services.alerts().requests().back().message,
              "Work could not be checked out, so its password cannot be reset now.");
    EXPECT_TRUE(dialog->busyIndicator()->isHidden());
    // The list has to be usable again after a refusal, or no other account could be chosen.
    EXPECT_TRUE(dialog->connectionsTable()->isEnabled());

    // A test whose task fails leaves the form open and usable.
    ASSERT_TRUE(reset("Holiday"));
    // The count is still the one from the refused attempt, as the log has not been cleared since.
    EXPECT_EQ(requests("CHECKOUT").size(), 1u) << "Holiday was checked out to alice already";
    addRefusal("RUNREPORT", 500, "Report engine down");
    dialog->testButton()->click();
    // Checked straight after the click, before any reply can be handled: the button is blocked
    // while a test is under way, and its return marks the end.
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return dialog->testButton()->isEnabled(); }));
    EXPECT_TRUE(dialog->isEditing());
    EXPECT_TRUE(dialog->busyIndicator()->isHidden());
    // The other controls must come back along with the Test button, otherwise a failed report
    // would leave the form stuck.
    for (QWidget* control : std::initializer_list<QWidget*>{dialog->txtUsername(), dialog->txtPasssword(),
                                                            dialog->okButton(), dialog->undoButton()})
        EXPECT_TRUE(control->isEnabled());

    // Nothing was changed: closing asks nothing and writes nothing; the refused Work stays as it was.
    dialog->undoButton()->click();
    const std::string work = VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString());
    const std::size_t beforeClose = services.alerts().requests().size();
    dialog->onCancel();
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    EXPECT_EQ(services.alerts().requests().size(), beforeClose);
    EXPECT_EQ(VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString()), work);
}

// One way of closing the window after edits. `resets` lists the rows edited beforehand, and
// `undone` the check-outs expected to be given back, in sorted order.
struct ClosingCase
{
    const char* name;
    const char* login;
    QStringList resets;
    int answer; // 0 "Save", 1 "Leave Checked Out", 2 "Cancel Checkout"
    QString question;
    std::vector<std::string> undone;
    // A case that gives no value here expects the local copy to be unchanged.
    const char* localHold; // "hold" of the local Work copy afterwards
};

class EmailImportPasswordsClosingTest : public EmailImportPasswordsTest,
                                        public ::testing::WithParamInterface<ClosingCase>
{
};

// Each reset row is edited to a disabled account (no test needed), then the dialog is closed.
TEST_P(EmailImportPasswordsClosingTest, TheClosingQuestionDecidesWhatBecomesOfTheEdits)
{
    const ClosingCase& expected = GetParam();
    ASSERT_TRUE(open(expected.login));
    s_emulator->clearRequests();
    for (const QString& key : expected.resets) {
        ASSERT_TRUE(reset(key));
        // A password typed for one account never carries over to the next.
        EXPECT_TRUE(dialog->txtPasssword()->text().isEmpty()) << key.toStdString();
        dialog->txtPasssword()->setText(s_newPassword);
        // A disabled account is accepted without a connection test, so OK closes the form at once;
        // the next check therefore needs no waiting.
        dialog->btnIsEnabled()->setChecked(false);
        dialog->okButton()->click();
        EXPECT_FALSE(dialog->isEditing());
    }
    // Confirms that no mail server was contacted for the disabled accounts.
    EXPECT_TRUE(requests("RUNREPORT").empty());
    // Taken after the edits were confirmed but before the closing question, so that the comparison
    // below shows the effect of the answer alone.
    const std::string localBefore =
        VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString());
    const QString question =
        nextAlertAfter([&] { dialog->findChild<QPushButton*>("closeButton")->click(); }, expected.answer);
    EXPECT_EQ(question, expected.question);
    // Index 0 is right because nothing before the closing question raises an alert in this test.
    EXPECT_EQ(services.alerts().requests()[0].buttons,
              (QStringList{"Save", "Leave Checked Out", "Cancel Checkout"}));
    // Return saves; Escape and the window's close button leave the check-outs as they are.
    EXPECT_EQ(services.alerts().requests()[0].defaultButton, 0);
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests()[0]);
    EXPECT_EQ(ending.escape, 1);
    EXPECT_EQ(ending.close, 1);
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    // None of the cases answers with "Save", so no new version may appear.
    EXPECT_TRUE(requests("CHECKIN").empty());
    std::vector<std::string> undone = requests("UNCHECKOUT");
    // The order in which check-outs are given back is not part of the expectation, so the targets
    // are sorted to match the list in the case.
    std::sort(undone.begin(), undone.end());
    EXPECT_EQ(undone, expected.undone);
    const std::string localAfter =
        VelLox::Test::readFile(localFile("alice/Work.emailsync.xml").toStdString());
    if (expected.localHold[0] == '\0') {
        EXPECT_EQ(localAfter, localBefore);
    } else {
        // "hold" is the inverse of enabled, so disabling the account is written as hold="yes",
        // next to the new password in its stored form.
        EXPECT_NE(localAfter.find(std::string("hold=\"") + expected.localHold + "\""), std::string::npos);
        EXPECT_NE(localAfter.find(stored(s_newPassword).toStdString()), std::string::npos);
        // Written for the user alone.
        EXPECT_EQ(fs::status(localFile("alice/Work.emailsync.xml").toStdString()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Holiday was alice's before the window opened, so her question mentions one earlier definition,
// and "Cancel Checkout" gives that one back as well. Nothing was held by admin before, which leads
// to the shorter wording. Leaving the documents checked out still writes the edits locally, hence
// "yes"; cancelling leaves the local file alone.
INSTANTIATE_TEST_SUITE_P(
    Answers, EmailImportPasswordsClosingTest,
    ::testing::Values(
        ClosingCase{
            "LeaveCheckedOut",
            "alice",
            {"Holiday", "Work"},
            1,
            "There were 1 definitions checked out before this run and you have checked out a further 2 "
            "documents.\n\nDo you want to Cancel Checkout for ALL these documents or leave checked out",
            {},
            "yes"},
        ClosingCase{
            "CancelCheckout",
            "alice",
            {"Holiday", "Work"},
            2,
            "There were 1 definitions checked out before this run and you have checked out a further 2 "
            "documents.\n\nDo you want to Cancel Checkout for ALL these documents or leave checked out",
            {s_emailPath + "alice/Holiday.emailsync.xml", s_emailPath + "alice/Work.emailsync.xml"},
            ""},
        ClosingCase{
            "AdministratorLeaves",
            "admin",
            {"alice/Work"},
            1,
            "There are 1 documents checked out.\n\nDo you want to Cancel Checkout for these documents or "
            "leave checked out",
            {},
            "yes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancel on an account's page gives back the check-out that opened it; an account only disabled is checked in
// saying so, not as a reset password; closing after nothing was changed asks nothing.
TEST_F(EmailImportPasswordsTest, CancelReleasesTheAccountAndTheCommentSaysWhatChanged)
{
    ASSERT_TRUE(open("alice"));
    dialog->show();
    s_emulator->clearRequests();
    ASSERT_TRUE(reset("Work"));
    ASSERT_EQ(requests("CHECKOUT"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    QTest::mouseClick(dialog->undoButton(), Qt::LeftButton);
    // The request appears in the server's log before the client has dealt with the reply, so the
    // busy indicator is waited for too; only then is the count below settled.
    ASSERT_TRUE(waitFor([&] { return !requests("UNCHECKOUT").empty() && dialog->busyIndicator()->isHidden(); }));
    EXPECT_FALSE(dialog->isEditing());
    EXPECT_EQ(requests("UNCHECKOUT"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    // Back from 1 to 0: the released document no longer counts as checked out by this window.
    EXPECT_EQ(EmailImportPasswords::checkedOutThisRun(), 0);

    // Disabled and saved: one version, whose comment says that.
    ASSERT_TRUE(reset("Work"));
    // The password field is left empty, so being disabled is the only change.
    dialog->btnIsEnabled()->setChecked(false);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog->isEditing(); }));
    // Cleared after OK, so that the comments collected below belong to the save alone.
    s_emulator->clearRequests();
    dialog->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    const std::string comments = proppatchBodies();
    EXPECT_NE(comments.find("Account disabled"), std::string::npos) << comments;
    EXPECT_EQ(comments.find("Password reset"), std::string::npos) << comments;
}

// Closing with changes asks, and Return saves them.
TEST_F(EmailImportPasswordsTest, TheClosingQuestionSavesOnReturn)
{
    ASSERT_TRUE(open("alice"));
    ASSERT_TRUE(reset("Work"));
    // Two changes at once, a new password and a disabled account, which the version's comment has
    // to name together.
    dialog->txtPasssword()->setText(s_newPassword);
    dialog->btnIsEnabled()->setChecked(false);
    dialog->okButton()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->isEditing(); }));
    s_emulator->clearRequests();
    // Button 0 is "Save", the default that Return would press. The wording of the question does
    // not matter here, only that it was asked.
    EXPECT_NE(nextAlertAfter([&] { dialog->findChild<QPushButton*>("closeButton")->click(); }), "(no alert)");
    ASSERT_TRUE(waitFor([&] { return !dialog->isRunning(); }));
    EXPECT_EQ(services.alerts().requests().back().defaultButton, 0);
    EXPECT_EQ(requests("CHECKIN"), std::vector<std::string>{s_emailPath + "alice/Work.emailsync.xml"});
    const std::string comments = proppatchBodies();
    EXPECT_NE(comments.find("Password reset, Account disabled"), std::string::npos) << comments;
}

TEST_F(EmailImportPasswordsTest, KeysEscapeAndRunWorkAsTheUserExpects)
{
    ASSERT_TRUE(open("alice"));
    dialog->show();
    // Return on a row presses its button; Escape leaves the form unchanged; Return in the form is OK.
    select("Work");
    // A key press on the table, not a call of onSetPassword, so the table's own handling of Return
    // is covered.
    QTest::keyClick(dialog->connectionsTable(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog->isEditing(); }));
    dialog->txtUsername()->setText("someone");
    QTest::keyClick(dialog->txtUsername(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isEditing());
    // The name typed before Escape was dropped and did not reach the account.
    EXPECT_EQ(EmailImportPasswords::connections()[std::size_t(rowOf("Work"))]->username(), "alice");
    QTest::keyClick(dialog->connectionsTable(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog->isEditing(); }));
    // Disabling avoids the connection test, so Return finishes the form within the key press and
    // the next line needs no wait.
    dialog->btnIsEnabled()->setChecked(false);
    QTest::keyClick(dialog->txtUsername(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isEditing());
    EXPECT_FALSE(EmailImportPasswords::connections()[std::size_t(rowOf("Work"))]->isEnabled());
    // The model shows the confirmed change at once, before anything is saved.
    EXPECT_EQ(dialog->model()->index(rowOf("Work"), EmailImportPasswordsModel::EnabledColumn).data(), "No");
    dialog.reset();

    // `run` serves events until the dialog closes; closing with nothing checked out asks nothing.
    EmailImportPasswords::resetProcessWideState();
    // A second dialog on the same connection, without `open`: the documents are already in the
    // local folder from the first part.
    dialog = std::make_unique<EmailImportPasswords>(services.services());
    dialog->initWithConnection(connections.back().get(), &window, &controller);
    const std::size_t asked = services.alerts().requests().size();
    QElapsedTimer clock;
    clock.start();
    // run() does not return until the dialog closes, so the Escape key has to come from a timer
    // served by its event loop. Ticks before the dialog is running do nothing, and after ten
    // seconds exitNow() ends a loop that would otherwise hang the test.
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (dialog->isRunning())
            QTest::keyClick(dialog->connectionsTable(), Qt::Key_Escape);
        else if (clock.elapsed() > 10000)
            dialog->exitNow();
    });
    poke.start(10);
    dialog->run();
    poke.stop();
    // Fails if the loop had to be ended by the time limit and not by Escape.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(services.alerts().requests().size(), asked);
}

TEST_F(EmailImportPasswordsTest, AFailedWriteIsReportedAndChecksNothingIn)
{
    ASSERT_TRUE(open("alice"));
    ASSERT_TRUE(reset("Work"));
    dialog->btnIsEnabled()->setChecked(false);
    dialog->okButton()->click();
    // The local copy cannot be replaced: a folder stands in its place.
    const QString local = localFile("alice/Work.emailsync.xml");
    ASSERT_TRUE(QFile::remove(local));
    // The folder is given a child, so that it cannot simply be replaced by a file of the same
    // name.
    ASSERT_TRUE(QDir().mkpath(local + "/in-the-way"));
    s_emulator->clearRequests();
    const QString message = nextAlertAfter([&] { dialog->saveButton()->click(); });
    EXPECT_TRUE(message.startsWith("The account Work could not be saved:")) << message.toStdString();
    // The dialog stays open after the failure, so the edit is not lost and can be tried again.
    EXPECT_TRUE(dialog->isRunning());
    // Gives tasks that might have been started time to reach the server; without it the absence of
    // a check-in would prove little.
    connections.back()->nonBlockingWaitAllWithWarnAfter(5);
    EXPECT_TRUE(requests("CHECKIN").empty());
    // "Leave Checked Out" meets the same failure and keeps the dialog open too.
    services.alerts().answer(press(1));
    // The second answer is for the failure alert that follows the closing question.
    services.alerts().answer({});
    dialog->onCancel();
    // The last alert is the failure and not the question, which shows that the answer was acted on
    // before the dialog decided to stay open.
    EXPECT_TRUE(
        services.alerts().requests().back().message.startsWith("The account Work could not be saved:"));
    EXPECT_TRUE(dialog->isRunning());
}

} // namespace
} // namespace VelLox::App
