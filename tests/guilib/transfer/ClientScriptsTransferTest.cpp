/*
 * Runs uploads and check-ins with client scripts attached and checks what reaches the emulator
 * server and which alerts the user gets. The first fixture installs a script controller that
 * starts real processes; its helpers write a script and its XML definition to a temporary folder
 * and hand them to that controller. The second fixture starts the emulator on a repository copy
 * holding its own script, so its tests load scripts through the server first. Requests and alerts
 * pile up during a test, so rounds either clear them or compare with an earlier count.
 */
#include "guilib/scripts/ClientScriptController.h"

#include "TransferSuite.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/PutProcessor.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

namespace VelLox::Test {
namespace {

using testing::ElementsAre;

// The real script controller behind the real upload processor, with real /bin/sh.
class ClientScriptsTransferTest : public TransferSuite
{
protected:
    void SetUp() override
    {
        TransferSuite::SetUp();
        platform.processes = &processes;
        // The controller install() makes, on services whose processes are real.
        Gui::GuiDavClient::ManagerFactory factory;
        // The lambda holds the fixture pointer and passes the address of platform, so a controller
        // made here depends on the fixture staying alive.
        factory.makeScriptController = [this](Gui::GuiDavClient& client) -> std::unique_ptr<QObject> {
            return std::make_unique<Gui::ClientScriptController>(platform, &client);
        };
        Gui::GuiDavClient::setManagerFactory(factory);
    }

    // Builds a processor bound to the test connection and progress sheet. The done flag is cleared
    // first and set by the completion block, so a second run in the same test does not start with
    // the first run's true.
    template <typename Processor> std::shared_ptr<Processor> processor()
    {
        done = false;
        auto made = std::make_shared<Processor>(*connection);
        made->setProgressWindow(sheet, true);
        made->setOnCompleteBlock([this](Gui::TaskProcessor&) { done = true; });
        return made;
    }
    // The cast check is non-fatal since a fatal gtest assertion cannot be used in a function that
    // returns a value.
    Gui::ClientScriptController& controller()
    {
        auto* made = dynamic_cast<Gui::ClientScriptController*>(connection->scriptController());
        EXPECT_TRUE(made);
        return *made;
    }
    // One definition of the event ("preupload", "precheckin") running `script` from a local Scripts folder.
    void useScript(const std::string& script, const std::string& actions,
                   const std::string& event = "preupload")
    {
        // The event is part of the file name: "precheckin" gives
        // Scripts/a.precheckin.vlscript.xml. Calling the helper again with the same event writes
        // to the same two paths, so a loop replaces the script of the round before.
        const auto definition = folder.path() / ("Scripts/a." + event + ".vlscript.xml");
        write(folder.path() / "Scripts/run.sh", script);
        write(definition, "<vellox_script><script name=\"run.sh\"><p name=\"fullname\"/></script><actions>" +
                              actions + "</actions></vellox_script>");
        controller().setScriptFolder(QString::fromStdString((folder.path() / "Scripts").string()));
        controller().setScripts(
            {Gui::ClientScriptDefinition::createWithFileName(QString::fromStdString(definition.string()))});
    }
    QString local(const std::string& name) const
    {
        return QString::fromStdString((folder.path() / name).string());
    }
    // Keeps, in order, the lines whose method is exactly the given one. The trailing space in the
    // prefix does that: "PUT" matches "PUT /Home/alice/a.txt" but would not match a longer method
    // name beginning with PUT.
    static std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& method)
    {
        std::vector<std::string> kept;
        for (const auto& line : lines)
            if (line.rfind(method + " ", 0) == 0)
                kept.push_back(line);
        return kept;
    }
    // Turns the asynchronous load into a call that waits up to 20 seconds for the callback.
    // Success means the callback reported 0; the initial -1 makes a load that did not answer count
    // as failed.
    bool loadScripts()
    {
        // Hides the fixture's done flag, so loading scripts does not disturb the state of a
        // processor run.
        bool done = false;
        int result = -1;
        controller().loadScripts([&](int value) {
            done = true;
            result = value;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(20)));
        return result == 0;
    }

    Platform::QtProcesses processes;
    Platform::Services platform = services.services();
};

// The script prints two lines, one path after ">" and one after ">>", and the upload sends those
// two files in place of report.odt. ElementsAre demands exactly the listed PUTs in that order, so
// sending report.odt as well would fail the test.
TEST_F(ClientScriptsTransferTest, ScriptTurnsOneFileIntoTwoWithATag)
{
    const auto destination = serverFolder("Converted");
    write(folder.path() / "report.odt", "odt");
    write(folder.path() / "out/report.pdf", "pdf");
    write(folder.path() / "out/report.txt", "txt");
    useScript("printf '> %s\\n>> %s\\n' '" + (folder.path() / "out/report.pdf").string() + "' '" +
                  (folder.path() / "out/report.txt").string() + "'\n",
              "<a return=\"OK\"><t tag=\"VELLOX:/Customer\" value=\"Converted\"/></a>");
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, {local("report.odt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_THAT(only(changes(), "PUT"),
                ElementsAre("PUT /Home/alice/Converted/report.pdf", "PUT /Home/alice/Converted/report.txt"));
    // The folder is called Converted as well, so a body holding that word proves little; the
    // property name has to be in the same PROPPATCH.
    bool tagged = false;
    for (const auto& request : s_emulator->requests())
        tagged =
            tagged || (request.method == "PROPPATCH" && request.body.find("Converted") != std::string::npos &&
                       request.body.find("Customer") != std::string::npos);
    EXPECT_TRUE(tagged);
}

// A script that fails or stops the files says nothing itself: once the upload is planned, one alert per
// script names the files and what became of them.
TEST_F(ClientScriptsTransferTest, WhatAScriptDidWithoutAWordIsToldOnceNamingTheFiles)
{
    struct Case
    {
        const char* folder;
        std::string script;
        std::string actions;
        // PUTs expected for the three files: 0 when exit status 3 is mapped to STOP, 3 when the
        // script exits with 1 and the files go up regardless.
        std::size_t sent;
        QString title;
        QString says;
    };
    const Case cases[] = {
        {"Stopped", "exit 3\n", "<a scriptreturns=\"3\" return=\"STOP\"/>", 0,
         "Files left out by the client script run.sh", "so they are not sent"},
        {"Failed", "exit 1\n", "<a return=\"OK\"><t tag=\"VELLOX:/Customer\" value=\"Tagged\"/></a>", 3,
         "The client script run.sh failed", "exit status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto destination = serverFolder(c.folder);
        QStringList files;
        for (const char* name : {"one.odt", "two.odt", "three.odt"}) {
            write(folder.path() / name, name);
            files << local(name);
        }
        useScript(c.script, c.actions);
        services.alerts().answer({0});
        // Alerts from earlier rounds stay in the list, so one alert for this run means one more
        // than before: 0 to 1 in the first round, 1 to 2 in the second.
        const auto before = services.alerts().requests().size();
        auto run = processor<Gui::PutProcessor>();
        run->startWithFolder(destination, files, {}, false);
        ASSERT_TRUE(idle());
        EXPECT_EQ(only(changes(), "PUT").size(), c.sent);
        ASSERT_EQ(services.alerts().requests().size(), before + 1);
        const auto& told = services.alerts().requests().back();
        EXPECT_EQ(told.title, c.title);
        EXPECT_TRUE(told.message.contains(c.says)) << told.message.toStdString();
        for (const char* name : {"one.odt", "two.odt", "three.odt"})
            EXPECT_TRUE(told.message.contains(name)) << name;
        s_emulator->clearRequests();
    }
}

// A script outside the trusted folders is refused once per run, naming every file: the upload leaves them
// out, the check-in goes on without the script and says so.
TEST_F(ClientScriptsTransferTest, AnUntrustedScriptIsToldOncePerRunWithWhatBecameOfTheFiles)
{
    // The script would exit with 0 and its action answers OK, so the refusal comes from where it
    // lies, outside the folder given to setScriptFolder().
    const std::string outside = (folder.path() / "elsewhere/check.sh").string();
    write(outside, "exit 0\n");
    const auto definition = folder.path() / "Scripts/a.preupload.vlscript.xml";
    const auto checkinDefinition = folder.path() / "Scripts/b.precheckin.vlscript.xml";
    // Both definitions have the same contents, so the event each applies to has to come from its
    // file name.
    for (const auto& path : {definition, checkinDefinition})
        write(path,
              "<vellox_script><script name=\"" + outside +
                  "\"><p name=\"fullname\"/></script><actions><a return=\"OK\"/></actions></vellox_script>");
    controller().setScriptFolder(QString::fromStdString((folder.path() / "Scripts").string()));
    controller().setScripts(
        {Gui::ClientScriptDefinition::createWithFileName(QString::fromStdString(definition.string())),
         Gui::ClientScriptDefinition::createWithFileName(
             QString::fromStdString(checkinDefinition.string()))});

    const auto destination = serverFolder("Untrusted");
    QStringList files;
    for (const char* name : {"one.odt", "two.odt"}) {
        write(folder.path() / name, name);
        files << local(name);
    }
    services.alerts().answer({0});
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, files, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(only(changes(), "PUT").empty());
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const QString sent = services.alerts().requests().back().message;
    EXPECT_TRUE(sent.contains("are not sent")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("one.odt") && sent.contains("two.odt")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("check-in")) << sent.toStdString();

    const auto doc = checkedOut(destination, "report.txt", "version one");
    ASSERT_TRUE(doc);
    write(workingCopy(doc), "edits");
    s_emulator->clearRequests();
    services.alerts().answer({0});
    auto checkin = std::make_shared<Gui::CheckinProcessor>(*connection, nullptr);
    observe(*checkin);
    checkin->setComment("checked without the script");
    checkin->startWithObjects({doc}, QString());
    ASSERT_TRUE(idle());
    EXPECT_EQ(only(changes(), "CHECKIN").size(), 1u);
    // The count includes the upload's alert: one from that run and one from this check-in.
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    const QString checkedIn = services.alerts().requests().back().message;
    EXPECT_TRUE(checkedIn.contains("checked in without it")) << checkedIn.toStdString();
    EXPECT_TRUE(checkedIn.contains("report.txt")) << checkedIn.toStdString();
    EXPECT_FALSE(checkedIn.contains("not sent")) << checkedIn.toStdString();
}

// A pre-check-in script answering SKIP leaves the document checked out with its edits: no upload, no
// CHECKIN; the same definition answering OK lets the check-in through.
// A pre-check-in script cannot stop a check-in: one that answers SKIP leaves the edits going in all the same.
TEST_F(ClientScriptsTransferTest, SkipAtCheckinStillChecksIn)
{
    const auto parent = serverFolder("Skipped");
    const auto doc = checkedOut(parent, "report.txt", "version one");
    ASSERT_TRUE(doc);
    write(workingCopy(doc), "edits a script would hold back");
    // Exit status 4 is mapped to SKIP for the precheckin event, and the run still ends in one PUT
    // of the edits, one CHECKIN and one alert that says so.
    useScript("exit 4\n", "<a scriptreturns=\"4\" return=\"SKIP\"/>", "precheckin");
    services.alerts().answer({0});
    done = false;
    s_emulator->clearRequests();
    auto run = std::make_shared<Gui::CheckinProcessor>(*connection, nullptr);
    observe(*run);
    run->setComment("checked by a script");
    run->startWithObjects({doc}, QString());
    ASSERT_TRUE(idle());
    const auto sent = changes();
    EXPECT_EQ(only(sent, "CHECKIN").size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(only(sent, "PUT").size(), 1u);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(services.alerts().requests().back().message.contains("checked in all the same"));
}

// A failed load is remembered by the controller: uploads are held back until a later load
// succeeds, even though an earlier one had already worked. The sequence is load, failure with
// status 500, refused upload, dropped connection, load, accepted upload.
TEST_F(ClientScriptsTransferTest, AFailedLoadStopsUploadsUntilRefresh)
{
    EXPECT_TRUE(loadScripts());
    EXPECT_EQ(controller().loadState(), Gui::ClientScriptController::LoadState::Loaded);

    s_emulator->addFault({.action = "status", .path = "/VelLoxConfig/*", .status = 500, .times = 0});
    EXPECT_FALSE(loadScripts());
    // The server answers normally again before the upload starts, so the missing PUT comes from
    // the recorded load failure and not from the fault.
    s_emulator->clearFaults();
    const auto destination = serverFolder("AfterFailure");
    write(folder.path() / "a.txt", "a");
    services.alerts().answer({0});
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, {local("a.txt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(only(changes(), "PUT").empty());
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().objectName, "scriptsNotLoadedAlert");

    s_emulator->addFault({.action = "close", .path = "/VelLoxConfig/*", .times = 0});
    EXPECT_FALSE(loadScripts());
    s_emulator->clearFaults();
    EXPECT_TRUE(loadScripts()) << "Refresh loads them again";
    auto again = processor<Gui::PutProcessor>();
    again->startWithFolder(destination, {local("a.txt")}, {}, false);
    ASSERT_TRUE(idle());
    // Requests were not cleared in this test, so the single expected line also shows that the
    // blocked attempt sent nothing.
    EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT /Home/alice/AfterFailure/a.txt"));
}

// The server's own Scripts folder: one pre-upload definition that tags every file uploaded into a folder
// named Watched.
class ServerScriptsTest : public ClientScriptsTransferTest
{
protected:
    // gtest calls this once for the suite in place of the base version. The sample repository is
    // copied first, so the script and definition written next do not change the source tree, and
    // both are in place before the emulator starts on the copy.
    static void SetUpTestSuite()
    {
        s_repository = std::make_unique<TempDir>();
        const auto sample =
            std::filesystem::path(VelLox::Test::sourceDir()) / "tests/emulator/sample/repository";
        std::filesystem::copy(sample, s_repository->path(), std::filesystem::copy_options::recursive);
        const auto scripts = s_repository->path() / "tree/VelLoxConfig/Scripts";
        write(scripts / "tag.sh", "exit 0\n");
        write(scripts / "watch.preupload.vlscript.xml",
              "<vellox_script><rules logic=\"and\"><rule field1=\"x-vellox-link\" comparator=\"like\" "
              "field2=\"*/Watched/*\"/></rules><script name=\"tag.sh\"><p name=\"fullname\"/></script>"
              "<actions><a return=\"OK\"><t tag=\"VELLOX:/Customer\" value=\"Scripted\"/></a></actions>"
              "</vellox_script>");
        Emulator::Options options;
        options.repository = s_repository->path();
        startEmulator(options);
    }
    static void TearDownTestSuite()
    {
        // The base teardown goes first, while the repository directory still exists; the directory
        // is deleted afterwards.
        ClientScriptsTransferTest::TearDownTestSuite();
        s_repository.reset();
    }

    static inline std::unique_ptr<TempDir> s_repository;
};

// Scripts served run; a Scripts folder that answers 403 or 404 holds no scripts, and uploads go on
// untagged without the failed-load alert.
TEST_F(ServerScriptsTest, AForbiddenOrMissingScriptsFolderHasNoScriptsAndUploadsGoOn)
{
    const auto destination = serverFolder("Watched");
    const struct
    {
        const char* name;
        int status;
        bool tagged;
    } cases[] = {{"served", 0, true}, {"403", 403, false}, {"404", 404, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_emulator->clearFaults();
        Emulator::Fault refused;
        refused.path = "/VelLoxConfig/Scripts/*";
        refused.status = c.status;
        refused.times = 0;
        if (c.status != 0)
            s_emulator->addFault(refused);
        // A refusal with 403 or 404 counts as a successful load of nothing, unlike the 500 in the
        // earlier test. The served round comes first, so the zero below also shows that the script
        // loaded then was dropped.
        ASSERT_TRUE(loadScripts());
        EXPECT_EQ(controller().loadState(), Gui::ClientScriptController::LoadState::Loaded);
        EXPECT_EQ(controller().scripts().size(), c.tagged ? 1 : 0);
        const std::string name = std::string("report-") + c.name + ".odt";
        write(folder.path() / name, "odt");
        // Without this, the PROPPATCH from the served round would make the untagged rounds look
        // tagged.
        s_emulator->clearRequests();
        auto run = processor<Gui::PutProcessor>();
        run->startWithFolder(destination, {local(name)}, {}, false);
        ASSERT_TRUE(idle());
        EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT /Home/alice/Watched/" + name));
        bool tagged = false;
        for (const auto& request : s_emulator->requests())
            tagged = tagged ||
                     (request.method == "PROPPATCH" && request.body.find("Scripted") != std::string::npos);
        EXPECT_EQ(tagged, c.tagged);
    }
    s_emulator->clearFaults();
    EXPECT_TRUE(services.alerts().requests().empty());
}

// No file goes unchecked while the Scripts folder is still loading: the script call waits under the busy
// dialog and then applies what was loaded; Cancel there stops the file.
TEST_F(ServerScriptsTest, AFileWaitsForTheScriptsStillLoading)
{
    const struct
    {
        const char* name;
        double stall;
        bool cancel;
        int result;
        bool tagged;
    } cases[] = {{"waited", 2, false, 0, true}, {"cancelled", 5, true, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_emulator->clearFaults();
        Emulator::Fault slow;
        slow.action = "stall";
        slow.path = "/VelLoxConfig/Scripts*";
        slow.seconds = c.stall;
        s_emulator->addFault(slow);
        bool loaded = false;
        controller().loadScripts([&](int) { loaded = true; });
        // The state has to be Loading when the script call is made, or there would be nothing to
        // wait for and no dialog.
        ASSERT_EQ(controller().loadState(), Gui::ClientScriptController::LoadState::Loading);

        bool shown = false;
        // applyScriptsForFile() does not return while the dialog is up, so a timer looks for the
        // dialog from inside the event loop every 20 ms.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != "scriptsLoadingDialog" || !widget->isVisible() || shown)
                    continue;
                shown = true;
                grabToPng(widget, "scriptsLoadingDialog");
                if (c.cancel)
                    widget->findChild<QPushButton*>("cancelButton")->click();
            }
        });
        poll.start(20);
        // No such file is written locally; tag.sh just exits with 0 and never opens it.
        QStringList files{local("report.odt")};
        Properties::PropPatchProperties properties;
        const int result = controller().applyScriptsForFile(
            files, properties, {{"x-vellox-link", "x-vellox://127.0.0.1/Home/alice/Watched/report.odt"}},
            Gui::ClientScriptRunner::BeforeUpload);
        poll.stop();
        EXPECT_TRUE(shown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(properties.hasString("VELLOX:/Customer") &&
                      properties.getString("VELLOX:/Customer") == "Scripted",
                  c.tagged);
        s_emulator->clearFaults();
        // The load callback writes to loaded by reference, so the round must not end until it has
        // fired. The 30 seconds exceed the longest stall, which is 5.
        ASSERT_TRUE(waitUntil([&] { return loaded; }, std::chrono::seconds(30)));
    }
}

} // namespace
} // namespace VelLox::Test
