// The planning that runs before a transfer batch is queued, against the protocol emulator: the check-in walk
// of a folder hierarchy checked out to the user (main-thread time, requests per document: folder reads
// only), and the upload planning of many local files into existing server folders (planning-thread time,
// main-thread time of turning the plan into tasks, requests per file).
//   vellox_transfer_planning_bench [DOCUMENTS] [FILES]      (defaults 2000 and 10000)
// Runs offscreen; nothing is uploaded or checked in: each run is cancelled once its tasks are made.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/PutOrAppendProcessor.h"
#include "netlib/URL.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"
#include "platform/ThreadedNotificationCenter.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace VelLox;
using Bench::threadSeconds;
namespace fs = std::filesystem;
// Used for both the server's and the local hierarchy: document 250 lies in f002 as d00250.txt.
// With the defaults there are 20 server folders and 100 local ones, so uploads in f000 to f019
// meet existing folders and the rest do not.
constexpr int s_perFolder = 100;

// Turns the emulator's request log into a tally; a method seen for the first time starts from the
// map's zero.
std::map<std::string, int> countByMethod(const std::vector<Test::Emulator::Request>& requests)
{
    std::map<std::string, int> counts;
    for (const auto& request : requests)
        ++counts[request.method];
    return counts;
}

// Prints the methods in alphabetical order, the order of the map. 20 requests for 2,000 items show
// as 0.010 per item, so a figure near 1 means a request for each item.
void printCounts(const std::map<std::string, int>& counts, int items)
{
    for (const auto& [method, count] : counts)
        std::printf("    %-10s %6d  (%.3f per item)\n", method.c_str(), count, double(count) / items);
}

} // namespace

int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 2000;
    const int files = argc > 2 ? std::stoi(argv[2]) : 10000;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-planning-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    std::string why;
    auto emulator = Test::Emulator::start({}, why);
    if (!emulator) {
        std::fprintf(stderr, "emulator did not start: %s\n", why.c_str());
        return 1;
    }
    Bench::ConnectionServices platform;
    Platform::IniUserDefaults defaults(platform.mainThread,
                                       QString::fromStdString((work / "VelLoxClient.conf").string()));
    // Hands over a pointer to a local object, in place before the login; it is taken back at the
    // end, before that object goes.
    Gui::PreferenceController::setDefaults(&defaults);
    platform.services.userDefaults = &defaults;
    auto gui = Bench::loginAlice(platform.services, *emulator);
    if (!gui)
        return 1;
    const auto core = gui->client();
    const auto connection = core->getConnection();
    const std::string base = emulator->baseUrl();

    // A hierarchy of checked-out documents with their working copies, the top folder checked out.
    std::printf("setting up %d checked-out documents...\n", documents);
    // MKCOL does not create missing parents, so the top folder comes before its subfolders.
    DavClient::ClientMKCOL::send(connection, Net::URL(base + "Home/alice/Walk/"));
    const fs::path content = work / "content.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first PUT reads it.
    std::ofstream(content) << "server content";
    for (int i = 0; i < documents; ++i) {
        const std::string folder = fmt::format("Home/alice/Walk/f{:03}/", i / s_perFolder);
        // True for documents 0, 100, 200 and so on: each subfolder is made just before its first
        // document.
        if (i % s_perFolder == 0)
            DavClient::ClientMKCOL::send(connection, Net::URL(base + folder));
        const Net::URL url(base + folder + fmt::format("d{:05}.txt", i));
        // The order matters: the resource must exist before it can be put under version control,
        // and must be under version control before it can be checked out.
        DavClient::ClientPUT::send(connection, url, FileName(content.string()), nullptr);
        DavClient::ClientVERSIONCONTROL::send(connection, url);
        DavClient::ClientCHECKOUT::send(connection, url);
    }
    DavClient::ClientCHECKOUT::send(connection, Net::URL(base + "Home/alice/Walk/"));
    const auto walkFolder = gui->davObjectFromUrlIfExists("/Home/alice/Walk/");
    const fs::path local = core->getLocalPath(walkFolder->davObject()).str();
    for (int i = 0; i < documents; ++i) {
        // Repeats the server's folder and file names below the local path of the top folder, so
        // each checked-out document has its working copy where the client looks for it.
        const fs::path path = local / fmt::format("f{:03}", i / s_perFolder) / fmt::format("d{:05}.txt", i);
        fs::create_directories(path.parent_path());
        // Differs from the uploaded "server content", so each working copy is an edited one.
        std::ofstream(path) << "edited locally " << i;
    }

    // Drops the set-up requests, so the count below covers the walk alone.
    emulator->clearRequests();
    auto checkin = std::make_shared<Gui::CheckinProcessor>(*gui, nullptr);
    checkin->setComment("bench");
    // Processor time of this thread is taken beside wall time; the gap between the two is time
    // this thread spent waiting.
    double cpu = threadSeconds();
    auto start = std::chrono::steady_clock::now();
    checkin->createTasksWithObjects({walkFolder}, QString(), "Check-In Files");
    const double walkWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double walkCpu = threadSeconds() - cpu;
    const auto walkRequests = countByMethod(emulator->requests());
    // A missing task list counts as nothing planned.
    const auto planned = checkin->taskList() ? checkin->taskList()->getTasks().size() : 0;

    // Local files for an upload merged into the same server folders.
    std::printf("setting up %d local files...\n", files);
    const fs::path drop = work / "drop";
    for (int i = 0; i < files; ++i) {
        const fs::path path = drop / fmt::format("f{:03}", i / s_perFolder) / fmt::format("u{:05}.txt", i);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "upload " << i;
    }
    QStringList top;
    // Only the folders directly below drop are handed over, 100 for 10,000 files; finding the
    // files in them is part of the planning being timed.
    for (const auto& entry : fs::directory_iterator(drop))
        top.push_back(QString::fromStdString(entry.path().string()));
    // Starts a new count, so the walk's requests do not show up under the upload planning.
    emulator->clearRequests();
    auto merge = std::make_shared<Gui::PutOrAppendProcessor>(*gui);
    // Set by the callback whatever result it is given. The callback holds a reference to this
    // local, and the loop below keeps main here until it has run.
    bool ready = false;
    start = std::chrono::steady_clock::now();
    cpu = threadSeconds();
    merge->prepareWithFolder(walkFolder->asCollection(), top, [&](bool) { ready = true; });
    QEventLoop loop;
    while (!ready)
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double planWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double planMainCpu = threadSeconds() - cpu;
    const auto planRequests = countByMethod(emulator->requests());
    // A new reading, so turning the finished plan into tasks is timed apart from the planning.
    cpu = threadSeconds();
    merge->runTasksWithProperties({}, false);
    const double tasksCpu = threadSeconds() - cpu;
    // Both runs are cancelled before the wait, so it is for tasks winding down and not for
    // thousands of transfers.
    merge->cancelTask();
    checkin->cancelTask();
    gui->nonBlockingWaitAllWithWarnAfter(120);

    std::printf("check-in walk, %d documents in %d folders (%d tasks)\n", documents, documents / s_perFolder,
                int(planned));
    std::printf("  main thread: %.3f s processor, %.3f s wall (%.1f us processor per document)\n", walkCpu,
                walkWall, walkCpu * 1e6 / documents);
    printCounts(walkRequests, documents);
    std::printf("upload planning, %d files in %d folders (%zu planned)\n", files, files / s_perFolder,
                merge->taskCount());
    std::printf("  planning: %.3f s wall, main thread %.3f s processor while it ran\n", planWall,
                planMainCpu);
    // Seconds to microseconds per file: 0.2 s for 10,000 files shows as 20.0 us.
    std::printf("  tasks made on the main thread: %.3f s processor (%.1f us per file)\n", tasksCpu,
                tasksCpu * 1e6 / files);
    printCounts(planRequests, files);
    // Taken down in reverse order of dependence: the processors were built on the client, and the
    // client talks to the emulator. The work folder goes last, when nothing is left that uses
    // files in it.
    checkin.reset();
    merge.reset();
    gui.reset();
    Gui::PreferenceController::setDefaults(nullptr);
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
