/*
 * Drives the print command against an emulated server and process runners that stand in for the
 * print tools, except for one test that uses the real ones. A run first asks lpstat for a default
 * printer, then fetches the documents that have no local copy, and hands each file to lpr. The
 * tests judge a run from outside, by the lpr calls, the GET requests and the alerts it leaves
 * behind. Those records are shared by the whole fixture, so they are cleared before a run whose
 * counts matter. Runs outlive invoke(), so a test must wait for isRunning() to turn false before
 * it reads them.
 */
#include "app/history/GuiAction_print.h"

#include "../commands/CommandSession.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"
#include "platform/QtProcesses.h"
#include "qtsupport/RecordingProcesses.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

class PrintCommandTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        upload(base + "a.txt", "aaaa");
        // Blanks, a dollar sign, backticks and both kinds of quote would be changed or split by a
        // shell, so this name shows that the path reaches lpr untouched as one argument.
        upload(base + "odd $x `id` 'q' \"d\".txt", "odd");
        mkcol(base + "sub/");
        upload(base + "b.txt", "bb");
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
        // The uploads and the folder update leave requests of their own; without clearing, gets()
        // and printed() would not start from zero.
        services.processes().clearCalls();
        s_emulator->clearRequests();
    }

    // Returns one entry per lpr call in call order, whether or not the call succeeded, so it shows
    // what was handed over rather than what came out on paper.
    QStringList printed()
    {
        QStringList paths;
        for (const auto& call : services.processes().calls()) {
            if (call.request.program == "lpstat")
                continue; // the question for a printer
            EXPECT_EQ(call.request.program, "lpr");
            EXPECT_EQ(call.request.arguments.size(), 1);
            // Joining keeps one entry per call even if the argument count is wrong: two arguments
            // would show up as "x|y" and also fail the comparison of paths.
            paths << call.request.arguments.join("|");
        }
        return paths;
    }
    int gets() const
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            count += request.method == "GET";
        return count;
    }
    // The wait covers the part of a run that goes on after invoke() returns. A failed assertion
    // here leaves only this helper, and the calling test goes on.
    void runToTheEnd(GuiAction_print& command)
    {
        run(command);
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command.isRunning(); }));
    }
};

TEST_F(PrintCommandTest, PrintsDocumentsInSelectionOrderAndSkipsFolders)
{
    select({base + "b.txt", base + "sub/", base + "odd $x `id` 'q' \"d\".txt"});
    auto command = GuiAction_print::createWithController(&controller);
    EXPECT_EQ(command->title(), "Print");
    ASSERT_TRUE(command->can());
    // Index 1 is the folder, so the documents expected at the printer are 0 and 2, in that order.
    const QString first = gui->cachePathOfDavObject(controller.selection[0]);
    const QString odd = gui->cachePathOfDavObject(controller.selection[2]);
    command->invoke();
    EXPECT_FALSE(command->can()); // one run at a time
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command->isRunning(); }));
    EXPECT_EQ(printed(), QStringList({first, odd}));
    // One GET for each of the two documents; the folder adds none.
    EXPECT_EQ(gets(), 2);
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "odd");
    EXPECT_TRUE(command->can());
}

// One run at a time for the application, not for one command: the menus and the toolbar make a fresh command
// each time they are asked, so a second one must wait while the first run's printer question is held.
TEST_F(PrintCommandTest, AFreshCommandCannotStartASecondRunWhileOneIsHeld)
{
    select({base + "a.txt"});
    services.processes().hold("lpstat");
    auto first = GuiAction_print::createWithController(&controller);
    ASSERT_TRUE(first->can());
    first->invoke();
    // Waits until the first run is really parked at its lpstat question, so that the second
    // command meets a run in progress and not one about to start.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return services.processes().waiting() == 1; }));
    auto second = GuiAction_print::createWithController(&controller);
    EXPECT_FALSE(second->can()) << "a fresh command starts a second run";
    // Invoked although can() is false: invoke() itself has to refuse, since the count of questions
    // below must stay at 1.
    second->invoke();
    // Lets the held question go, so that the first run can finish.
    services.processes().hold({});
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !first->isRunning(); }));
    ASSERT_TRUE(settle());
    int questions = 0;
    for (const auto& call : services.processes().calls())
        questions += call.request.program == "lpstat";
    EXPECT_EQ(questions, 1) << "the second command ran too";
    EXPECT_EQ(printed(), QStringList({gui->cachePathOfDavObject(controller.selection[0])}));
    EXPECT_TRUE(GuiAction_print::createWithController(&controller)->can()) << "the ended run still counts";
}

TEST_F(PrintCommandTest, ALocalCopyIsPrintedWithoutDownload)
{
    select({base + "a.txt"});
    const QString cached = gui->cachePathOfDavObject(controller.selection[0]);
    // Opening a file for writing does not create its folders, and nothing has been downloaded here
    // yet that would have made them.
    QFileInfo(cached).dir().mkpath(".");
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cached");
    // Closing flushes the text to disk before the command looks for the copy.
    file.close();
    auto command = GuiAction_print::createWithController(&controller);
    runToTheEnd(*command);
    EXPECT_EQ(printed(), QStringList({cached}));
    EXPECT_EQ(gets(), 0);
}

// A version's name and folder are its document's, but the document's working copy is not that version: a
// version prints its own cached copy, fetched when there is none yet; the document prints its working copy.
TEST_F(PrintCommandTest, AVersionPrintsItsOwnCopyNotTheDocumentsWorkingCopy)
{
    const auto document = read(base + "a.txt");
    gui->forceVersionsUpdate(document);
    ASSERT_TRUE(settle());
    const GuiDavObjectPtr version = document->asDocument()->version(0);
    ASSERT_TRUE(version);
    const QString working = gui->localPathOfDavObject(document);
    const QString versionCache = gui->cachePathOfDavObject(version);
    ASSERT_FALSE(versionCache.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(working).path()));
    QFile file(working);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my edits");
    file.close();
    // The order of the rows matters: the second fetches the version with one GET and leaves it in
    // the cache, which is why the third expects none.
    const struct
    {
        const char* what;
        GuiDavObjectPtr object;
        QString printed;
        int gets;
    } cases[] = {
        {"the document", document, working, 0},
        {"its version, not yet cached", version, versionCache, 1},
        {"its version, cached", version, versionCache, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services.processes().clearCalls();
        s_emulator->clearRequests();
        controller.selection = {c.object};
        auto command = GuiAction_print::createWithController(&controller);
        runToTheEnd(*command);
        EXPECT_EQ(printed(), QStringList({c.printed}));
        EXPECT_EQ(gets(), c.gets);
    }
    QFile cached(versionCache);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // The server's text, not "my edits": the fetch for the version did not pick up the working
    // copy.
    EXPECT_EQ(cached.readAll(), "aaaa");
    QFile::remove(working);
}

TEST_F(PrintCommandTest, OnlyFoldersSelectedIsNothingToPrint)
{
    select({base + "sub/"});
    auto command = GuiAction_print::createWithController(&controller);
    EXPECT_FALSE(command->can());
    // Invoking in spite of can() must end at once and quietly: not even lpstat is asked.
    runToTheEnd(*command);
    EXPECT_TRUE(services.processes().calls().empty());
}

// No printer, as the print system says before anything is fetched, or as lpr says at the first file: the
// user reads one sentence under "Print"; the first failure ends the list.
TEST_F(PrintCommandTest, WithoutAPrinterTheUserIsToldInOneSentence)
{
    // The one result is given to lpstat and lpr alike. In the first row lpstat exits with 0 and
    // only its text tells that no printer exists, so there are no GETs and no lpr calls. In the
    // second row that answer from lpstat does not stop the run: both files are fetched, 2 GETs,
    // and the first lpr call fails, so b.txt is never handed over. The first row must stay first,
    // as the second leaves both files cached.
    const struct
    {
        const char* what;
        const char* output;
        int exitCode;
        int printedFiles;
        int gets;
    } cases[] = {
        {"the print system has no default printer: nothing is fetched", "no system default destination\n", 0, 0, 0},
        {"lpr finds no printer", "lpr: Error - No default destination.", 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services.processes().clearCalls();
        s_emulator->clearRequests();
        select({base + "a.txt", base + "b.txt"});
        Platform::ProcessResult result;
        result.started = true;
        result.exitCode = c.exitCode;
        result.output = c.output;
        services.processes().setResult(result);
        services.alerts().answer({});
        auto command = GuiAction_print::createWithController(&controller);
        runToTheEnd(*command);
        ASSERT_FALSE(services.processes().calls().empty());
        EXPECT_EQ(services.processes().calls()[0].request.program, "lpstat");
        EXPECT_EQ(services.processes().calls()[0].request.arguments, QStringList{"-d"});
        EXPECT_EQ(printed().size(), c.printedFiles);
        EXPECT_EQ(gets(), c.gets);
        ASSERT_FALSE(services.alerts().requests().empty());
        // Alerts are not cleared between the rows, so the last one is the one that belongs to this
        // run.
        EXPECT_EQ(services.alerts().requests().back().title, "Print");
        EXPECT_EQ(services.alerts().requests().back().message,
                  "No printer is set up: add one in the desktop's printer settings, then print again.");
        EXPECT_TRUE(command->can()) << "the run is over";
    }
}

// The real print tool on a machine without a printer fails, and the user reads why in one sentence.
TEST_F(PrintCommandTest, RealPrintToolWithoutAPrinterShowsPrint)
{
    if (QStandardPaths::findExecutable("lpr").isEmpty())
        GTEST_SKIP() << "lpr is not installed";
    // Declared before the connection that points to it, so it is destroyed after it.
    Platform::QtProcesses processes;
    Platform::Services real = services.services();
    // Only the process runner is replaced; alerts still go to the recording service, where the
    // test can read them.
    real.processes = &processes;
    services.alerts().answer({});
    // The command reaches its tools through the connection's services; this connection has the real ones.
    auto realGui = signedIn("alice", real);
    Gui::Test::CommandController other;
    other.client = realGui.get();
    other.window = &window;
    other.sheet = &sheet;
    other.selection << read(*realGui, base + "a.txt");
    auto command = GuiAction_print::createWithController(&other);
    command->invoke();
    ASSERT_TRUE(realGui->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !command->isRunning(); }, std::chrono::seconds(30)));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "Print");
    const QString message = services.alerts().requests()[0].message;
    // The wording depends on the machine, so two openings are accepted, but the raw "lpr:" prefix
    // of the tool must not reach the user.
    EXPECT_TRUE(message.startsWith("No printer is set up") || message.startsWith("\"")) << message.toStdString();
    EXPECT_FALSE(message.contains("lpr:")) << message.toStdString();
}

// A print tool that waits on its spooler until it is cancelled.
class WaitingSpooler : public Platform::Processes
{
public:
    Platform::ProcessResult run(const Platform::ProcessRequest& request) override
    {
        Platform::ProcessResult result;
        result.started = true;
        // Names a default printer so that the run gets past the question and on to lpr, the call
        // that is to block.
        if (request.program == "lpstat") {
            result.exitCode = 0;
            result.output = "system default destination: office\n";
            return result;
        }
        // Set before blocking, so the test knows that the tool is being waited on when it ends the
        // run.
        entered = true;
        if (!request.cancel)
            return result;
        // Blocks while the flag is still false; "ended" is therefore set only after the run has
        // been cancelled.
        request.cancel->wait(false);
        result.cancelled = true;
        ended = true;
        return result;
    }
    bool startDetached(const Platform::ProcessRequest&) override { return false; }

    // Atomic because run() blocks on the command's thread while the test reads both flags from its
    // own.
    std::atomic<bool> entered{false};
    std::atomic<bool> ended{false};
};

TEST_F(PrintCommandTest, QuittingWhileThePrintToolWaitsEndsItBeforeTheServicesGo)
{
    // Held by pointer so that the test can destroy it while the connection and the command still
    // exist, as happens when the services go first.
    auto spooler = std::make_unique<WaitingSpooler>();
    Platform::Services waiting = services.services();
    waiting.processes = spooler.get();
    auto waitingGui = signedIn("alice", waiting);
    Gui::Test::CommandController other;
    other.client = waitingGui.get();
    other.window = &window;
    other.sheet = &sheet;
    other.selection << read(*waitingGui, base + "a.txt");
    auto command = GuiAction_print::createWithController(&other);
    command->invoke();
    ASSERT_TRUE(waitingGui->nonBlockingWaitAllWithWarnAfter(20));
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return spooler->entered.load(); }));
    EXPECT_EQ(GuiAction_print::runningThreads(), 1u);
    // Has to return only after the thread is finished: the checks below do not wait, and the
    // spooler is destroyed right after them.
    GuiAction_print::endAllRuns();
    EXPECT_TRUE(spooler->ended) << "the print tool is stopped as the application quits";
    EXPECT_EQ(GuiAction_print::runningThreads(), 0u);
    // The services go now; nothing of the run may touch them any more.
    spooler.reset();
    command.reset();
    // Delivers what the ended run may have left in the event queue, now that the command and the
    // spooler are gone, so that a late use of either would show up here.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace VelLox::App
