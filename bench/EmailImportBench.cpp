// The e-mail import window opened by an administrator over many user folders of accounts, read from the
// protocol emulator by the menu command's steps (support probe, items to download, download, run) until the
// window shows: the requests of each step by method, the folder reads of the run (a document needs none of its
// own), wall time and the main thread's processor time.
//   vellox_email_import_bench [USERS] [ACCOUNTS]      (defaults 100 and 5)
// Runs offscreen. The folders are made in a copy of the emulator's sample repository.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "app/commands/GuiAction_get.h"
#include "app/mailimport/EmailImportManager.h"
#include "guilib/commands/RecordingController.h"

#include <QApplication>
#include <QMainWindow>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using namespace VelLox;

// The requests the emulator logged since the last clear, by method, and how many of them named a document.
struct RequestCount
{
    // Sorted by method name, so the printed lines of different runs can be compared directly.
    std::map<std::string, int> byMethod;
    int total = 0;
    int propfindOfDocuments = 0;
    // A set, so a folder asked for several times counts once. Its size against the number of
    // PROPFIND requests shows repeated reads.
    std::set<std::string> propfindTargets;
};

// Reads the log and then clears it, so each call covers just the requests since the call before.
// The calls in main must therefore stand exactly at the ends of the steps; an extra call in
// between would take requests away from the next figure.
RequestCount countRequests(Test::Emulator& emulator)
{
    RequestCount count;
    for (const auto& request : emulator.requests()) {
        ++count.byMethod[request.method];
        ++count.total;
        if (request.method == "PROPFIND")
            count.propfindTargets.insert(request.target);
        // A target ending in .xml is taken for a single account document, such as
        // account-0.emailsync.xml, while a folder's target has no such ending. The length is
        // tested first because size() - 4 would wrap around for a shorter target.
        if (request.method == "PROPFIND" && request.target.size() > 4 &&
            request.target.compare(request.target.size() - 4, 4, ".xml") == 0)
            ++count.propfindOfDocuments;
    }
    emulator.clearRequests();
    return count;
}

// One GET and seven PROPFINDs print a total of 8 and then "( GET 1 PROPFIND 7 )".
void printRequests(const char* step, const RequestCount& count)
{
    std::string methods;
    for (const auto& [method, n] : count.byMethod)
        methods += fmt::format(" {} {}", method, n);
    std::printf("%-34s %5d  (%s )\n", step, count.total, methods.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const int users = argc > 1 ? std::stoi(argv[1]) : 100;
    const int accounts = argc > 2 ? std::stoi(argv[2]) : 5;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-email-import-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    // One folder per user with one file per account: the defaults make user-000 to user-099 with
    // account-0 to account-4 in each, 500 files. The exit code at the end is checked against this
    // product.
    auto emulator = Bench::startEmulatorOnSample(work, [users, accounts](const fs::path& repository) {
        const fs::path email = repository / "tree/VelLoxConfig/Sync/Email";
        for (int u = 0; u < users; ++u) {
            const fs::path folder = email / fmt::format("user-{:03}", u);
            fs::create_directories(folder);
            for (int a = 0; a < accounts; ++a)
                std::ofstream(folder / fmt::format("account-{}.emailsync.xml", a))
                    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    << fmt::format("<server server=\"imap{}.example.com\" type=\"IMAP\" security=\"SSL\" "
                                   "port=\"993\" oauthtype=\"None\" user=\"user-{:03}\" "
                                   "password=\"Vl3kMlymgpQiazIBHCZhQz==\">\n",
                                   a, u)
                    << "  <mailbox key=\"INBOX\" attachments=\"Detach\">\n"
                    << "    <rule type=\"default\" velloxfolder=\"\" subfolder=\"(System Default)\" "
                       "tag=\"(System Default)\"/>\n"
                    << "  </mailbox>\n  <mailbox key=\"Sent\"/>\n</server>\n";
        }
    });
    if (!emulator)
        return 1;
    Bench::ConnectionServices connection;
    auto gui = std::make_unique<Gui::GuiDavClient>(connection.services);
    gui->setHost("127.0.0.1", "Emulator", emulator->port(), 0, "admin", "admin", false, false, false);
    // The services are in place before the login task is made from the same client.
    gui->client()->setServices(DavClient::ClientServices::create());
    gui->startTask(DavClient::LoginTask::create(gui->client()));
    // Both tests are needed: the wait says whether the tasks ended in time, and isConnected()
    // whether the login succeeded.
    if (!gui->nonBlockingWaitAllWithWarnAfter(60) || !gui->isConnected()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    QMainWindow window;
    window.resize(1000, 700);
    // Stands in for the main window's controller. The download action gets its client and window
    // from here, so both are set before the action is created.
    Gui::Test::RecordingController controller;
    controller.client = gui.get();
    controller.window = &window;
    // Drops the requests of the login, which would otherwise count as part of the probe.
    emulator->clearRequests();

    const auto start = Bench::Clock::now();
    const double cpu = Bench::threadSeconds();
    auto manager = std::make_unique<App::EmailImportManager>(connection.services, gui.get(), &window, &controller);
    // Creating the manager starts the probe, whose answer arrives through the event loop. The loop
    // ends when import is supported or when there is no monitor any more, so a negative answer
    // does not hang here. Waiting for events instead of spinning keeps idle time out of the main
    // thread's figure.
    while (App::EmailImportManager::emReportMonitor() && !manager->isSupported())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double probeWall = Bench::secondsSince(start);
    const RequestCount probe = countRequests(*emulator);

    const auto items = manager->itemsToDownLoad();
    // The loop above also ends without support, so that is asked again here, and the items are
    // checked before they are dereferenced.
    if (!manager->isSupported() || !items) {
        std::fprintf(stderr, "e-mail import not offered\n");
        return 1;
    }
    auto get = App::GuiAction_get::createWithController(&controller);
    get->setObjects(*items);
    get->invoke();
    // invoke() may return with the downloads still running. The wait, and the round of events
    // after it, let their results reach the client before prepareRun() needs them.
    gui->nonBlockingWaitAllWithWarnAfter(600);
    QCoreApplication::processEvents();
    // Measured from the start of the command, so it contains the probe. The run below has a clock
    // of its own, and the whole command is measured from the first one.
    const double downloadWall = Bench::secondsSince(start);
    const RequestCount download = countRequests(*emulator);

    const auto runStart = Bench::Clock::now();
    const double runCpu = Bench::threadSeconds();
    // Comes before show(), and a refusal ends the bench, since no window would appear to wait for.
    if (!manager->prepareRun())
        return 1;
    manager->show();
    // The window may become visible only in a later turn of the event loop. The extra round after
    // it handles what was queued by then, so that this work is still inside the measured time.
    while (!manager->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const double runWall = Bench::secondsSince(runStart);
    // Processor time of this thread alone. A wall time of 0.4 s beside 0.1 s here means that about
    // 0.3 s went to waiting or to other threads.
    const double runMain = Bench::threadSeconds() - runCpu;
    const double totalWall = Bench::secondsSince(start);
    const double totalMain = Bench::threadSeconds() - cpu;
    const RequestCount run = countRequests(*emulator);

    int rows = 0;
    // Counts only entries of the connection type that have a server object behind them, so entries
    // of other kinds do not inflate the number of accounts read.
    for (const auto& entry : manager->connections())
        rows += entry->connectionType() == u"connection" && entry->guiDavObject() ? 1 : 0;
    std::printf("user folders x accounts                  %d x %d (%d account rows read)\n", users, accounts, rows);
    printRequests("requests: probe", probe);
    printRequests("requests: download", download);
    printRequests("requests: run to window shown", run);
    std::printf("run: PROPFIND of single documents        %d\n", run.propfindOfDocuments);
    std::printf("run: folders read (distinct targets)     %zu\n", run.propfindTargets.size());
    std::printf("probe answered (wall)                    %.3f s\n", probeWall);
    std::printf("probe and download (wall)                %.3f s\n", downloadWall);
    std::printf("run to window shown (wall)               %.3f s\n", runWall);
    std::printf("run to window shown (main thread)        %.3f s\n", runMain);
    std::printf("whole command (wall)                     %.3f s\n", totalWall);
    std::printf("whole command (main thread)              %.3f s\n", totalMain);
    // The manager was given plain pointers to the client, the window and the controller, so it is
    // destroyed while they still exist; then the client, and then the emulator it talks to.
    manager.reset();
    gui.reset();
    emulator.reset();
    fs::remove_all(work);
    // Exit code 2 means the window came up with fewer accounts than were made, apart from the 1 of
    // a step that failed. More rows than that are accepted.
    return rows >= users * accounts ? 0 : 2;
}
