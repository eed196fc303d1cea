/*
 * Drives the metatag editor end to end: it opens and closes the editor through MetatagCommand
 * against an emulated WebDAV server, then checks the server's request log, the files and state on
 * its disk, and the questions asked. Each test calls start() first, which builds a private copy of
 * the sample repository, starts the emulator on it, signs in "admin" and wires the command to a
 * window and a controller. Answers to questions are queued before the step that raises them, and
 * settle() lets the background requests end before anything is compared. The request log is shared
 * by the checks of a test, so tests clear it between opening and closing to see only the requests
 * of one phase.
 */
#include "../commands/CommandSession.h"

#include "TagdefFixtures.h"
#include "app/tagdefs/MetatagCommand.h"
#include "app/tagdefs/MetatagMaintenanceController.h"
#include "app/tagdefs/MetatagModel.h"
#include "app/tagdefs/MetatagOutlineModel.h"
#include "app/tagdefs/PicklistTableModel.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/PropertyDef.h"
#include "guilib/tags/GetNameDialogController.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditModel.h"
#include "guilib/tags/TagEditRow.h"
#include "guilib/transfer/CheckinDialog.h"
#include "support/LockedFolder.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QStackedWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace VelLox::Gui::Test {

using App::MetatagCommand;
using App::MetatagMaintenanceController;

namespace {

// Both ends of this path carry a slash: changes() strips it as a prefix and addFault() puts a file
// name straight after it.
const char* const s_folder = "/VelLoxConfig/MetaTags/";
// Kept in byte order, with "_System.xml" last because '_' sorts after the capital letters. Tests
// compare sorted(changes()) with each(method, s_files), which is not sorted again, so a name added
// out of order would fail them.
const std::vector<std::string> s_files = {"Client tags.xml",  "Detail tags.xml", "MergeTags.xml",
                                          "Project tags.xml", "UserTags.xml",    "_System.xml"};

// EXPECT rather than ASSERT, since ASSERT works only in a function that returns void. A file that
// can't be opened or parsed gives an empty object after the failure is noted.
QJsonObject readJson(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The file is closed, and so fully written, when `file` goes out of scope. start() relies on this:
// the emulator is started on these files right after they are written.
void writeJson(const std::filesystem::path& path, const QJsonObject& object)
{
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

} // namespace

// The administrator "admin" signed in on an emulator of its own: a copy of the sample whose MetaTags
// folder also holds a prefixed UserTags.xml, MergeTags.xml and _System.xml, and whose users file names a
// second administrator, "otto".
class MetatagEditorServerTest : public VelLox::Test::EmulatorSuite
{
protected:
    // These two hide any suite-wide set-up and tear-down of the base class, which GoogleTest would
    // otherwise call for this fixture. The server is started per test by start() instead, since
    // the tests change the repository and some need files checked out beforehand.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}

    // `checkedOut`: file name → login that holds it when the server starts.
    void start(const std::map<std::string, std::string>& checkedOut = {})
    {
        namespace fs = std::filesystem;
        // The sample is copied into the temporary folder and only the copy is changed, so
        // check-ins and faults of one test can't reach another test or the source tree.
        const fs::path sample = fs::path(VelLox::Test::sourceDir()) / "tests/emulator/sample";
        fs::copy(sample / "repository", m_copy.path() / "repository", fs::copy_options::recursive);
        const fs::path tags = m_copy.path() / "repository/tree/VelLoxConfig/MetaTags";
        m_copy.write("repository/tree/VelLoxConfig/MetaTags/UserTags.xml",
                     VelLox::Test::tagdefFixture("UserTags.xml"));
        m_copy.write("repository/tree/VelLoxConfig/MetaTags/MergeTags.xml", VelLox::Test::s_mergeTagsFile);
        m_copy.write("repository/tree/VelLoxConfig/MetaTags/_System.xml",
                     VelLox::Test::tagdefFixture("_System.xml"));
        // Read after the three extra files are written, so the originals hold the fixtures' text.
        // Tests compare the server's files with these byte for byte to prove that nothing was
        // saved.
        for (const auto& name : s_files)
            m_original[name] = VelLox::Test::readFile(tags / name);
        // The login and password of the added user are the same text, which is what signIn()
        // counts on.
        QJsonObject users = readJson(sample / "users.json");
        QJsonArray list = users.value("users").toArray();
        list.append(QJsonObject{{"login", "otto"},
                                {"password", "otto"},
                                {"fullName", "Otto Other"},
                                {"admin", true},
                                {"groups", QJsonArray{"Administrators", "users"}},
                                {"rights", "ALL"},
                                {"level", 0},
                                {"authentication", 3}});
        users.insert("users", list);
        writeJson(m_copy.path() / "users.json", users);
        // The check-outs are written into the state file before the server starts, so they stand
        // without any CHECKOUT request in the log.
        if (!checkedOut.empty()) {
            QJsonObject state = readJson(m_copy.path() / "repository/state.json");
            QJsonObject objects = state.value("objects").toObject();
            for (const auto& [name, login] : checkedOut) {
                // QJson objects are values: `entry` and `objects` are copies, so each must be
                // inserted back into its parent or the change is lost. An entry already there
                // keeps its other fields; a file without one gets an entry holding only
                // "checked_out".
                const QString key = QStringLiteral("VelLoxConfig/MetaTags/") + QString::fromStdString(name);
                QJsonObject entry = objects.value(key).toObject();
                entry.insert("checked_out", QString::fromStdString(login));
                objects.insert(key, entry);
            }
            state.insert("objects", objects);
            writeJson(m_copy.path() / "repository/state.json", state);
        }
        VelLox::Test::Emulator::Options options;
        options.repository = m_copy.path() / "repository";
        options.users = m_copy.path() / "users.json";
        startEmulator(options);
        ASSERT_TRUE(s_emulator);
        m_gui = signIn("admin");
        ASSERT_TRUE(m_gui && m_gui->isConnected());
        window.resize(900, 600);
        window.show();
        controller.client = m_gui.get();
        controller.window = &window;
        controller.sheet = &sheet;
        // The client and the controller are passed as functions, so the command sees whatever they
        // return when it calls them. A test that needs another pane, or none, replaces this
        // command with one whose function returns its own variable.
        m_command = std::make_unique<MetatagCommand>(
            services.services(), &window, [this] { return m_gui; }, [this] { return &controller; });
        // Drops the sign-in traffic, so changes() starts from nothing when a test opens the
        // editor.
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        // Requests under way are finished while the server still runs. The check for null covers a
        // start() that stopped before the sign-in.
        if (m_gui)
            m_gui->nonBlockingWaitAllWithWarnAfter(20);
        // The command goes before the client it works with, and the client before the server it
        // talks to. The emulator is static and would outlive the fixture, so it is dropped here
        // for the next test to start its own.
        m_command.reset();
        m_gui.reset();
        s_emulator.reset();
    }

    std::shared_ptr<GuiDavClient> signIn(const std::string& login)
    {
        // The login is passed twice, the second time as the password, so this works only for users
        // whose password equals their login. The result is returned even when the wait fails;
        // start() checks the connection itself.
        auto made = std::make_shared<GuiDavClient>(services.services());
        made->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, QString::fromStdString(login),
                      QString::fromStdString(login), false, false, false);
        made->client()->setServices(DavClient::ClientServices::create());
        made->startTask(DavClient::LoginTask::create(made->client()));
        EXPECT_TRUE(made->nonBlockingWaitAllWithWarnAfter(20));
        return made;
    }
    MetatagMaintenanceController* editor() { return m_command->metatagDialog(); }
    void settle()
    {
        // Waits twice because finishing one task can start others. The condition in the middle is
        // never true, so the full 100 ms pass, giving follow-up work time to begin before the
        // second wait catches it. Checks that something did not happen depend on this pause.
        m_gui->nonBlockingWaitAllWithWarnAfter(20);
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        m_gui->nonBlockingWaitAllWithWarnAfter(20);
    }
    // "METHOD name" of the changing requests to the definition files, in order.
    static std::vector<std::string> changes()
    {
        // The target is percent-decoded first, as the names hold spaces:
        // "/VelLoxConfig/MetaTags/Client%20tags.xml" becomes "Client tags.xml". Requests to the
        // folder itself and reading methods are left out. A status of 400 or more is appended, as
        // in "PUT UserTags.xml 423", so a line without a number stands for a request that was not
        // refused.
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests()) {
            const std::string path =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(request.target)).toStdString();
            if (path.rfind(s_folder, 0) != 0 || path.size() == std::strlen(s_folder))
                continue;
            if (request.method == "PROPFIND" || request.method == "GET" || request.method == "HEAD" ||
                request.method == "REPORT")
                continue;
            lines.push_back(request.method + " " + path.substr(std::strlen(s_folder)) +
                            (request.status >= 400 ? " " + std::to_string(request.status) : std::string()));
        }
        return lines;
    }
    std::string onServer(const std::string& name)
    {
        // Reads the repository on disk rather than asking the server, so looking adds no request
        // to the log and doesn't depend on what a client has cached.
        return VelLox::Test::readFile(s_emulator->repository() / "tree/VelLoxConfig/MetaTags" / name);
    }
    QString holder(const std::string& name)
    {
        // A missing object, entry or field turns into an empty value at each step, so "" means
        // that nobody holds the file, whether or not the state file mentions it.
        const QJsonObject state = readJson(s_emulator->repository() / "state.json");
        return state.value("objects")
            .toObject()
            .value(QStringLiteral("VelLoxConfig/MetaTags/") + QString::fromStdString(name))
            .toObject()
            .value("checked_out")
            .toString();
    }
    // The emulator does `action` at the next `method` on the definition file `name`; `user` for
    // "checkout-to".
    static void addFault(const char* action, const char* method, const std::string& name,
                         const char* user = "")
    {
        VelLox::Test::Emulator::Fault fault;
        fault.action = action;
        fault.method = method;
        fault.path = std::string(s_folder) + name;
        fault.user = user;
        // A cut upload is sent once more on a new connection: both tries are cut.
        if (std::string_view(action) == "close-mid-request")
            fault.times = 2;
        s_emulator->addFault(fault);
    }
    void addTag(const QString& text)
    {
        // The name dialog is looked up among the editor's children, and only a visible one counts,
        // because a dialog closed earlier may still be a child. The tag's name is made from the
        // text without its spaces: "Budget Code" is later found as "RAZEZE:/BudgetCode".
        editor()->onAddTag();
        GetNameDialogController* dialog = nullptr;
        for (auto* open : editor()->findChildren<GetNameDialogController*>())
            if (open->isVisible())
                dialog = open;
        ASSERT_TRUE(dialog);
        dialog->nameEdit()->setText(text);
        dialog->onOk();
    }
    // Selects the outline row shown as `name`, opening the groups above it, as a click does.
    void select(const QString& name)
    {
        // The search is recursive, so it finds tags inside groups, and stops at the first exact
        // match. A name shown twice in the outline would select the first one.
        auto* model = editor()->outlineModel();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        for (QModelIndex at = found.front().parent(); at.isValid(); at = at.parent())
            editor()->groupNamesTableView()->expand(at);
        editor()->groupNamesTableView()->selectionModel()->select(
            found.front(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The row of the pick-list table showing `value`.
    int picklistRow(const QString& value)
    {
        // Rows are looked up by the text shown now, so after a rename the old text gives -1 and
        // the new one must be asked for. Callers check for -1 before using the row where a missing
        // value would mislead them.
        auto* model = editor()->picklistModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, App::PicklistTableModel::ValueColumn).data().toString() == value)
                return row;
        return -1;
    }
    // Waits for a question titled `title` after the first `after` questions; its message, or "" when none.
    QString waitForQuestion(const QString& title, std::size_t after = 0)
    {
        // The list of questions is never emptied here, so a test that expects a title for the
        // second time passes the count taken before its click as `after`. With 3 questions so far,
        // `after` = 3 makes the search begin at the fourth. A matching question with an empty
        // message counts as not found.
        QString message;
        VelLox::Test::waitUntil([&] {
            const auto& requests = services.alerts().requests();
            for (std::size_t i = after; i < requests.size(); ++i)
                if (requests[i].title == title)
                    message = requests[i].message;
            return !message.isEmpty();
        });
        return message;
    }
    // The document at a server path, its folders read on the way.
    GuiDavObjectPtr document(const std::string& path)
    {
        // For "/Contents/Projects/plan.txt" this reads "/", then "/Contents/", then
        // "/Contents/Projects/", and only then looks up the document. The search for slashes
        // starts at 1 to pass over the leading one, and the last part is not read as a folder
        // because no slash follows it.
        std::string walked = "/";
        m_gui->ensureChildUpdate(m_gui->davObjectFromUrl(QString::fromStdString(walked)));
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            m_gui->ensureChildUpdate(m_gui->davObjectFromUrl(QString::fromStdString(path.substr(0, slash + 1))));
        return m_gui->davObjectFromUrl(QString::fromStdString(path));
    }
    static Platform::AlertAnswer press(int button)
    {
        // The number is the button's position in the question: in the save and delete questions of
        // these tests 0 is Yes and 1 is No. Answers are used in the order they were queued.
        Platform::AlertAnswer answer;
        answer.button = button;
        return answer;
    }
    QStringList asked()
    {
        // Covers the whole test from start(), not just the last step, so comparing it with a list
        // of one title also proves that no other question came up.
        QStringList titles;
        for (const auto& request : services.alerts().requests())
            titles << request.title;
        return titles;
    }
    static std::vector<std::string> sorted(std::vector<std::string> lines)
    {
        // For requests whose order between files is not part of what a test promises. Where order
        // matters, the lines are compared unsorted.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    static std::vector<std::string> each(const std::string& method, std::vector<std::string> names)
    {
        for (auto& name : names)
            name = method + " " + name;
        return names;
    }

    // Members are destroyed in reverse order, so this order matters: the command, declared last,
    // goes first, before the sheet, controller, window and client it uses, and `services` goes
    // last, as the notification center and the client are built on it.
    VelLox::Test::TestServices services;
    Platform::ThreadedNotificationCenter center{services.mainThread(), services.modalGate()};
    VelLox::Test::TempDir m_copy{"metatag-server"};
    std::map<std::string, std::string> m_original;
    std::shared_ptr<GuiDavClient> m_gui;
    QMainWindow window;
    CommandController controller;
    CountingSheet sheet;
    std::unique_ptr<MetatagCommand> m_command;
};

// The baseline for the other tests: opening takes all six files, and closing without a change
// gives each back with neither a question nor an upload.
TEST_F(MetatagEditorServerTest, NoChangeOnlyChecksOutAndReleases)
{
    start();
    services.threadedNotificationCenter = &center;
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(sorted(changes()), each("CHECKOUT", s_files));
    EXPECT_EQ(editor()->defaultFile(), "UserTags.xml");
    EXPECT_TRUE(editor()->findTag("RAZEZE:/Notes"));
    EXPECT_TRUE(editor()->findTag("VELLOX:/Customer"));
    s_emulator->clearRequests();
    editor()->onClose();
    settle();
    EXPECT_TRUE(asked().isEmpty()) << asked().join(", ").toStdString();
    EXPECT_EQ(sorted(changes()), each("UNCHECKOUT", s_files));
    for (const auto& name : s_files) {
        EXPECT_EQ(onServer(name), m_original[name]) << name;
        EXPECT_EQ(holder(name), "") << name;
    }
    EXPECT_FALSE(m_command->isRunning());
}

// Opened a second time, the editor shows nothing selected, as the first time: not the tag shown last, with
// its buttons live over values not read for it.
TEST_F(MetatagEditorServerTest, ASecondOpeningStartsWithNothingSelected)
{
    start();
    services.threadedNotificationCenter = &center;
    m_command->onMetatags();
    ASSERT_TRUE(editor() && editor()->isVisible());
    EXPECT_EQ(editor()->contentAreaView()->currentWidget(), editor()->emptyView());
    select("Status");
    // Proves that the first opening really left a tag on show; without it the checks after the
    // second opening could pass for the wrong reason.
    ASSERT_NE(editor()->contentAreaView()->currentWidget(), editor()->emptyView());
    EXPECT_TRUE(editor()->deleteTagButton()->isEnabled());
    editor()->onClose();
    settle();
    ASSERT_FALSE(m_command->isRunning());
    m_command->onMetatags();
    ASSERT_TRUE(editor() && editor()->isVisible());
    EXPECT_EQ(editor()->contentAreaView()->currentWidget(), editor()->emptyView());
    EXPECT_FALSE(editor()->deleteTagButton()->isEnabled());
    EXPECT_TRUE(editor()->groupNamesTableView()->selectionModel()->selectedRows().isEmpty());
    editor()->onClose();
    settle();
}

TEST_F(MetatagEditorServerTest, AddedTagIsSavedCheckedInAndReadAgain)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    addTag("Budget Code");
    ASSERT_TRUE(editor()->findTag("RAZEZE:/BudgetCode"));
    s_emulator->clearRequests();
    services.alerts().answer(press(0)); // Save changes now? Yes
    editor()->onClose();
    settle();
    EXPECT_EQ(asked(), QStringList{"Changes pending..."});
    std::vector<std::string> expected =
        each("UNCHECKOUT",
             {"Client tags.xml", "Detail tags.xml", "MergeTags.xml", "Project tags.xml", "_System.xml"});
    for (const char* step : {"PUT UserTags.xml", "PROPPATCH UserTags.xml", "CHECKIN UserTags.xml"})
        expected.push_back(step);
    // The releases first, in any order, then the check-in of the changed file.
    auto lines = changes();
    // Must stop the test on a wrong count, because the sort below reaches five lines in. Only
    // those five releases are sorted; the PUT, PROPPATCH and CHECKIN after them stay in the order
    // they were sent, so a check-in ahead of its upload fails the comparison.
    ASSERT_EQ(lines.size(), expected.size());
    std::sort(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(lines, expected);
    bool comment = false;
    for (const auto& request : s_emulator->requests())
        comment = comment || (request.method == "PROPPATCH" &&
                              request.body.find("Modified in Metatag Maintenance") != std::string::npos);
    EXPECT_TRUE(comment);
    const std::string saved = onServer("UserTags.xml");
    EXPECT_NE(saved.find(R"(tag="RAZEZE:/BudgetCode")"), std::string::npos) << saved;
    // Exactly one definition more than before: the new tag is there and no old one was lost or
    // doubled by the rewrite.
    EXPECT_EQ(App::checkDefinitions(saved), App::checkDefinitions(m_original["UserTags.xml"]) + 1);
    // Read again by this connection, and by everyone who signs in afterwards.
    EXPECT_TRUE(VelLox::Test::waitUntil(
        [&] { return bool(m_gui->client()->getMetaTagDefList().find("RAZEZE:/BudgetCode")); },
        std::chrono::seconds(10)));
    // A new connection has nothing cached, so finding the tag here shows that it comes from the
    // server and not from the editor's own copy.
    auto alice = signIn("alice");
    EXPECT_TRUE(alice->client()->getMetaTagDefList().find("RAZEZE:/BudgetCode"));
    alice->nonBlockingWaitAllWithWarnAfter(20);
}

// The pane that had focus at the opening is gone when the editor closes: the pane with focus then gives the
// files back; with no pane at all nothing can run, and the user is told which files stay checked out.
TEST_F(MetatagEditorServerTest, FocusGoneAtCloseStillReleasesOrTells)
{
    start();
    services.threadedNotificationCenter = &center;
    std::unique_ptr<CommandController> opening;
    CommandController* focus = nullptr;
    // Replaces the command of start() with one that asks `focus` for the pane at each call, so the
    // test can switch or remove the pane between opening and closing.
    m_command = std::make_unique<MetatagCommand>(
        services.services(), &window, [this] { return m_gui; }, [&focus] { return focus; });
    const auto openWithPaneThatCloses = [&] {
        opening = std::make_unique<CommandController>();
        opening->client = m_gui.get();
        opening->window = &window;
        opening->sheet = &sheet;
        focus = opening.get();
        m_command->onMetatags();
        s_emulator->clearRequests();
        // The pane is destroyed while the editor is open, so a command still holding a pointer to
        // it would use freed memory at the close. `focus` still points to it here and must be set
        // anew before onClose().
        opening.reset();
        return editor() && editor()->isVisible();
    };

    ASSERT_TRUE(openWithPaneThatCloses());
    focus = &controller;
    editor()->onClose();
    settle();
    EXPECT_EQ(sorted(changes()), each("UNCHECKOUT", s_files));
    EXPECT_TRUE(asked().isEmpty()) << asked().join(", ").toStdString();

    ASSERT_TRUE(openWithPaneThatCloses());
    focus = nullptr;
    services.alerts().answer(press(0));
    editor()->onClose();
    settle();
    EXPECT_TRUE(changes().empty());
    ASSERT_EQ(asked(), QStringList{"Warning..."});
    for (const auto& name : s_files)
        EXPECT_TRUE(services.alerts().requests().back().message.contains(QString::fromStdString(name)))
            << name;
    EXPECT_EQ(holder("UserTags.xml"), "admin");
    EXPECT_FALSE(m_command->isRunning());
    // The command's function refers to the local `focus`, so the command has to go before this
    // test returns; TearDown() would be too late.
    m_command.reset();
}

TEST_F(MetatagEditorServerTest, FileHeldByAnotherAdministratorOpensNothing)
{
    start({{"UserTags.xml", "otto"}});
    services.alerts().answer(press(0));
    m_command->onMetatags();
    EXPECT_EQ(asked(), QStringList{"Warning..."});
    EXPECT_TRUE(services.alerts().requests().front().message.startsWith(
        "Another administrator is editing metatags.\n\notto has checked out UserTags.xml.\n\n"))
        << services.alerts().requests().front().message.toStdString();
    // The holder is noticed before any CHECKOUT is sent, so there is nothing to give back.
    EXPECT_TRUE(changes().empty());
    EXPECT_FALSE(editor() && editor()->isVisible());
    EXPECT_FALSE(m_command->isRunning());
}

TEST_F(MetatagEditorServerTest, RaceForAFileShowsTheErrorAndReleasesThisRunsFiles)
{
    start();
    // The other administrator takes the file only when our CHECKOUT of it arrives, so the check
    // for holders made at the opening finds all files free and the failure comes in the middle of
    // the run.
    addFault("checkout-to", "CHECKOUT", "MergeTags.xml", "otto");
    services.alerts().answer(press(0));
    m_command->onMetatags();
    settle();
    EXPECT_FALSE(editor() && editor()->isVisible());
    EXPECT_FALSE(sheet.errors.isEmpty());
    EXPECT_EQ(holder("MergeTags.xml"), "otto");
    for (const auto& name : s_files) {
        if (name != "MergeTags.xml") {
            EXPECT_EQ(holder(name), "") << name;
        }
    }
    EXPECT_EQ(asked(), QStringList{"Warning..."});
}

TEST_F(MetatagEditorServerTest, TakeoverWhileEditingKeepsTheirVersionAndOurEdits)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    addTag("Taken Over");
    // They undo our check-out and take the file just before our upload.
    addFault("checkout-to", "PUT", "UserTags.xml", "otto");
    // Noted while the editor is open, since the path is needed after the close to show that the
    // edit survives in the local copy.
    const QString local = editor()->localFolder() + "/UserTags.xml";
    services.alerts().answer(press(0));
    editor()->onClose();
    settle();
    EXPECT_EQ(onServer("UserTags.xml"), m_original["UserTags.xml"]);
    EXPECT_EQ(holder("UserTags.xml"), "otto");
    const auto lines = changes();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CHECKIN UserTags.xml"), 0);
    // 423 is WebDAV's "Locked": the upload was tried and refused, rather than never sent.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PUT UserTags.xml 423"), lines.end());
    // The failure may be shown on the pane's sheet or as a second question after the one about
    // saving; either satisfies this, and only silence fails.
    EXPECT_FALSE(sheet.errors.isEmpty() && services.alerts().requests().size() < 2);
    EXPECT_NE(VelLox::Test::readFile(local.toStdString()).find("RAZEZE:/TakenOver"), std::string::npos);
}

// Saving into a local folder nothing can be written to: the reason is shown, every working copy stays byte for
// byte as it was and nothing is checked in.
TEST_F(MetatagEditorServerTest, AnUnwritableLocalFolderIsReportedAndChecksNothingIn)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    addTag("Not Written");
    const std::filesystem::path folder = editor()->localFolder().toStdString();
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before[entry.path().filename().string()] = VelLox::Test::readFile(entry.path());
    // An empty folder would make the comparison of `before` and `after` true without proving
    // anything.
    ASSERT_FALSE(before.empty());
    s_emulator->clearRequests();
    {
        // The lock lasts only for this block, so the folder is writable again before the copies
        // are read back and the fixture cleans up.
        VelLox::Test::LockedFolder lock(folder);
        ASSERT_TRUE(lock.locked()) << lock.whyNot();
        services.alerts().answer(press(0)); // Save changes now? Yes
        services.alerts().answer(press(0)); // the failure
        editor()->onClose();
        settle();
    }
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_TRUE(services.alerts().requests().back().message.contains("was not saved"))
        << services.alerts().requests().back().message.toStdString();
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        after[entry.path().filename().string()] = VelLox::Test::readFile(entry.path());
    EXPECT_EQ(after, before);
    const auto lines = changes();
    // Matches by the start of the line, so refused attempts, which end in a status number, count
    // as well.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("CHECKIN"); }),
              0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("PUT"); }),
              0);
}

TEST_F(MetatagEditorServerTest, CutUploadLeavesTheServerVersionAndTheCheckOut)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    addTag("Cut Short");
    // Added after the opening, so it is the save that is cut. The file must stay checked out to
    // "admin" afterwards, because its changes have not reached the server.
    addFault("close-mid-request", "PUT", "UserTags.xml");
    services.alerts().answer(press(0));
    editor()->onClose();
    settle();
    const std::string server = onServer("UserTags.xml");
    EXPECT_EQ(server, m_original["UserTags.xml"]);
    EXPECT_GT(App::checkDefinitions(server), 0u);
    EXPECT_EQ(holder("UserTags.xml"), "admin");
}

TEST_F(MetatagEditorServerTest, FileAlreadyCheckedOutToUsIsOnlyChangedLocally)
{
    start({{"Project tags.xml", "admin"}});
    services.alerts().answer(press(0)); // Warning: already checked out to you
    services.alerts().answer(press(0)); // Warnings: its working copy was never downloaded
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    EXPECT_EQ(asked().value(0), "Warning");
    const auto lines = changes();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CHECKOUT Project tags.xml"), 0);
    // One CHECKOUT for each of the other five files: the one already held is not taken again, and
    // below it is not released either, since this run didn't check it out.
    EXPECT_EQ(lines.size(), s_files.size() - 1);
    s_emulator->clearRequests();
    editor()->onClose();
    settle();
    const auto released = changes();
    EXPECT_EQ(std::count(released.begin(), released.end(), "UNCHECKOUT Project tags.xml"), 0);
    EXPECT_EQ(holder("Project tags.xml"), "admin");
}

// The sample's "Open" of the Status list, which plan.txt carries, renamed in the table with the keyboard: the
// editor says how many documents keep the old value; once saved, plan.txt still checks in, its Status kept
// as it is (marked, with a text that names it).
TEST_F(MetatagEditorServerTest, RenamingACarriedValueSaysWhoKeepsItAndTheyStillCheckIn)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    select("Status");
    ASSERT_EQ(editor()->currentObject(), editor()->findTag("VELLOX:/Status"));
    QTableView* table = editor()->picklistValuesTableView();
    const int open = picklistRow("Open");
    ASSERT_GE(open, 0);
    table->setFocus();
    table->setCurrentIndex(editor()->picklistModel()->index(open, App::PicklistTableModel::ValueColumn));
    QTest::keyClick(table, Qt::Key_F2);
    QLineEdit* field = nullptr;
    // F2 makes the table create a line edit for the cell; the visible one is taken, as others
    // could be left from earlier edits.
    for (auto* open : table->findChildren<QLineEdit*>())
        if (open->isVisible())
            field = open;
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, "Opened");
    services.alerts().answer(press(0));
    QTest::keyClick(field, Qt::Key_Return);
    const QString note = waitForQuestion("Documents keep their value");
    EXPECT_TRUE(note.startsWith("1 document carries \"Open\" in Status.")) << note.toStdString();
    EXPECT_TRUE(note.contains("Renaming the value to \"Opened\" does not change them")) << note.toStdString();
    // The default followed its row.
    EXPECT_EQ(editor()->typeDefaultField()->text(), "Opened");

    // A value no document carries goes without a word.
    const std::size_t before = services.alerts().requests().size();
    const int closed = picklistRow("In review");
    ASSERT_GE(closed, 0);
    // Set through the model, since the keyboard path was covered above. The settle() that follows
    // gives a count of documents time to end, so a question it raised would be seen.
    editor()->picklistModel()->setData(editor()->picklistModel()->index(closed, App::PicklistTableModel::ValueColumn),
                                       "Reviewed");
    settle();
    EXPECT_EQ(services.alerts().requests().size(), before);
    // Nor does the table take an empty value.
    EXPECT_FALSE(editor()->picklistModel()->setData(
        editor()->picklistModel()->index(closed, App::PicklistTableModel::ValueColumn), QString()));
    EXPECT_EQ(picklistRow("Reviewed"), closed);

    services.alerts().answer(press(0)); // Save changes now? Yes
    editor()->onClose();
    settle();
    // The definitions are read again in the background after the check-in. Both halves are needed:
    // "Open" gone and "Opened" there, or the dialog below could still judge plan.txt by the old
    // list.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] {
        const auto status = m_gui->client()->getMetaTagDefList().find("VELLOX:/Status");
        return status && !status->isValidValue("Open") && status->isValidValue("Opened");
    }, std::chrono::seconds(10)));

    const auto plan = document("/Contents/Projects/plan.txt");
    ASSERT_TRUE(plan);
    CheckinDialog dialog(services.services());
    dialog.setFileText("plan.txt");
    bool enabled = false;
    QString tip;
    // runModalWithWindow() doesn't return until the dialog closes, so the checks are queued
    // beforehand and run inside its event loop.
    QTimer::singleShot(0, &dialog, [&] {
        enabled = VelLox::Test::waitUntil([&] { return dialog.okButton()->isEnabled(); });
        for (const auto& row : dialog.tagsController()->tagRows())
            if (row->propertyDef() && row->propertyDef()->tagName() == "VELLOX:/Status") {
                EXPECT_TRUE(row->isKeptValue());
                EXPECT_EQ(row->tagValue(), "Open");
                tip = TagEditModel::validityToolTip(*row);
            }
        // The dialog has to be closed either way: if OK never becomes enabled, Cancel ends the
        // modal loop and the test fails instead of hanging.
        if (enabled)
            dialog.okButton()->click();
        else
            dialog.findChild<QPushButton*>("cancelButton")->click();
    });
    ASSERT_TRUE(dialog.runModalWithWindow(&window, m_gui.get(), plan->parent(), plan));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(tip, "\"Open\" is no longer one of the values of Status. It is kept as it is until you choose "
                   "another.");
    // Sent as it stands, as every value of the table is.
    EXPECT_EQ(dialog.getProperties().getString("VELLOX:/Status"), "Open");
}

// The sample's "Acme Ltd" is stored as "ACME": documents carry "ACME", and that is what is counted before
// the value leaves the list. Renaming its text changes nothing documents carry, so nothing is said.
TEST_F(MetatagEditorServerTest, ACarriedPicklistValueIsCountedByItsStoredValue)
{
    start();
    // Sent directly to the server before the editor opens, so that one document carries the stored
    // value "ACME" and the count below has a known result.
    Net::URL plan = m_gui->client()->getURL();
    plan.setPath("/Contents/Projects/plan.txt");
    DavClient::ClientPROPPATCH patch(m_gui->client()->getConnection(), plan);
    patch.setString("VELLOX:/Account", "ACME");
    patch.send();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    select("Account");
    ASSERT_GE(picklistRow("Acme Ltd"), 0);
    const std::size_t before = services.alerts().requests().size();
    editor()->picklistModel()->setData(
        editor()->picklistModel()->index(picklistRow("Acme Ltd"), App::PicklistTableModel::ValueColumn),
        "Acme Limited");
    settle();
    EXPECT_EQ(services.alerts().requests().size(), before) << "a renamed text is no value left out";

    editor()->picklistValuesTableView()->selectRow(picklistRow("Acme Limited"));
    services.alerts().answer(press(0));
    QTest::mouseClick(editor()->findChild<QPushButton*>("picklistDeleteButton"), Qt::LeftButton);
    // By now the row shows "Acme Limited", while the document still holds "ACME". The count of 1
    // can therefore come only from searching for the stored value, and the message names both.
    const QString note = waitForQuestion("Documents keep their value", before);
    EXPECT_TRUE(note.startsWith("1 document carries \"Acme Limited\" (stored as \"ACME\") in Account."))
        << note.toStdString();
    services.alerts().answer(press(1)); // Save? No
    services.alerts().answer(press(0)); // Close without making changes? Yes
    editor()->onClose();
    settle();
}

// Deleting the Status tag, which two documents carry, and its "Closed" value, which one carries: each
// question says how many carry it and what becomes of their values; the count failing says so instead.
TEST_F(MetatagEditorServerTest, DeletingACarriedTagOrValueSaysHowManyCarryIt)
{
    start();
    m_command->onMetatags();
    ASSERT_TRUE(editor());
    select("Status");
    QTableView* table = editor()->picklistValuesTableView();
    table->selectRow(picklistRow("Closed"));
    services.alerts().answer(press(0));
    QTest::mouseClick(editor()->findChild<QPushButton*>("picklistDeleteButton"), Qt::LeftButton);
    const QString note = waitForQuestion("Documents keep their value");
    EXPECT_TRUE(note.startsWith("1 document carries \"Closed\" in Status. Deleting the value from the list "
                                "does not change them"))
        << note.toStdString();
    EXPECT_EQ(picklistRow("Closed"), -1);

    // Taken anew before each click on the delete button, because both questions have the same
    // title and the first would otherwise be found again for the second.
    std::size_t asked = services.alerts().requests().size();
    services.alerts().answer(press(1)); // No
    QTest::mouseClick(editor()->deleteTagButton(), Qt::LeftButton);
    QString question = waitForQuestion("Are You Sure?", asked);
    // Button 1 is No, so pressing Return out of habit keeps the tag.
    EXPECT_EQ(VelLox::Test::endingAnswers(services.alerts().requests().back()).enter, 1)
        << "Return deletes the tag";
    EXPECT_TRUE(question.startsWith("Delete tag requested\n\n2 documents carry \"Status\". Their values stay on "
                                    "the server"))
        << question.toStdString();
    EXPECT_TRUE(editor()->findTag("VELLOX:/Status"));
    EXPECT_TRUE(editor()->deleteTagButton()->isEnabled());

    // Makes the next SEARCH fail with 503, which is how the count of documents is made to fail. No
    // path is set, so the fault isn't tied to one file as those of addFault() are.
    VelLox::Test::Emulator::Fault fault;
    fault.method = "SEARCH";
    fault.status = 503;
    s_emulator->addFault(fault);
    asked = services.alerts().requests().size();
    services.alerts().answer(press(0)); // Yes
    QTest::mouseClick(editor()->deleteTagButton(), Qt::LeftButton);
    question = waitForQuestion("Are You Sure?", asked);
    EXPECT_TRUE(question.startsWith("Delete tag requested\n\nHow many documents carry \"Status\" could not be "
                                    "found"))
        << question.toStdString();
    // A failed count doesn't block the deletion: the question is still asked, and Yes removes the
    // tag.
    EXPECT_FALSE(editor()->findTag("VELLOX:/Status"));
    services.alerts().answer(press(1)); // Save? No
    services.alerts().answer(press(0)); // Close without making changes? Yes
    editor()->onClose();
    settle();
}

} // namespace VelLox::Gui::Test
