// The local file monitor on a large working tree, against the protocol emulator:
//   - the initial scan of 20,000 files in 100 folders (none of them on the server): wall time until every
//     file is listed as new and the checking thread has ended, and the main thread's processor time;
//   - a burst of 10,000 new files in one folder that exists on the server, seen through the real inotify
//     events: wall time from the first file until the new-file list settles, the main thread's processor
//     time per event batch (the longest and the mean), and the server requests the look-ups sent (the
//     folder is read once, not once per file).
//   vellox_monitor_bench [FILES] [BURST]      (defaults 20000 and 10000)
#include "BenchClock.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/monitor/LocalFileMonitor.h"
#include "netlib/URL.h"
#include "platform/InotifyFileEvents.h"
#include "platform/QtServices.h"
#include "support/Emulator.h"
#include "support/Isolation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <fmt/format.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using VelLox::Bench::secondsSince;
using VelLox::Bench::threadSeconds;

using namespace VelLox;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The real events, with the processor time of each batch's handling on the main thread recorded.
class TimedFileEvents : public Platform::FileEvents
{
public:
    explicit TimedFileEvents(Platform::FileEvents& real) : m_real(real) {}
    std::unique_ptr<Platform::FileEventStream> watch(const QString& root, std::chrono::milliseconds latency,
                                                     Callback callback) override
    {
        return m_real.watch(root, latency, [this, callback](const QList<Event>& events) {
            const double start = threadSeconds();
            callback(events);
            batches.push_back(threadSeconds() - start);
        });
    }
    std::vector<double> batches;

private:
    Platform::FileEvents& m_real;
};

bool serveUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void writeFile(const fs::path& path)
{
    std::ofstream(path) << "local";
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int burst = argc > 2 ? std::atoi(argv[2]) : 10000;
    constexpr int folders = 100;
    Test::isolateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    std::string why;
    const auto emulator = Test::Emulator::start({}, why);
    if (!emulator) {
        fmt::print(stderr, "emulator: {}\n", why);
        return 1;
    }
    Platform::QtServices owner;
    TimedFileEvents events(*owner.services().fileEvents);
    auto services = owner.services();
    services.fileEvents = &events;
    Gui::GuiDavClient connection(services);
    connection.setHost("127.0.0.1", "Emulator", emulator->port(), 0, "alice", "alice", false, false, false);
    connection.client()->setServices(DavClient::ClientServices::create());
    connection.startTask(DavClient::LoginTask::create(connection.client()));
    if (!connection.nonBlockingWaitAllWithWarnAfter(30) || !connection.isConnected()) {
        fmt::print(stderr, "login failed\n");
        return 1;
    }
    Net::URL burstFolder = connection.client()->getURL();
    burstFolder.setPath("/Contents/Burst/");
    DavClient::ClientMKCOL::send(connection.client()->getConnection(), burstFolder);

    const fs::path root = connection.localPath().toLocalFile().toStdString();
    for (int folder = 0; folder < folders; ++folder) {
        const fs::path path = root / fmt::format("Scan/Folder {}", folder);
        fs::create_directories(path);
        for (int file = folder; file < files; file += folders)
            writeFile(path / fmt::format("file {}.txt", file));
    }
    fs::create_directories(root / "Contents/Burst");

    Gui::LocalFileMonitor monitor(connection);
    const auto scanStart = Clock::now();
    const double scanCpu = threadSeconds();
    monitor.start();
    const bool scanned = serveUntil(
        [&] {
            return !monitor.isSearching() && !monitor.isChecking() && monitor.filesCreatedCount() >= files;
        },
        std::chrono::seconds(600));
    const double scanWall = secondsSince(scanStart);
    const double scanMain = threadSeconds() - scanCpu;
    fmt::print("initial scan of {} files: {:.2f} s until listed{}, main thread {:.2f} s\n", files, scanWall,
               scanned ? "" : " (NOT SETTLED)", scanMain);

    emulator->clearRequests();
    events.batches.clear();
    const auto burstStart = Clock::now();
    for (int file = 0; file < burst; ++file)
        writeFile(root / fmt::format("Contents/Burst/new {}.txt", file));
    const double written = secondsSince(burstStart);
    const bool settled =
        serveUntil([&] { return !monitor.isChecking() && monitor.filesCreatedCount() >= files + burst; },
                   std::chrono::seconds(600));
    const double burstWall = secondsSince(burstStart);
    double longest = 0;
    double total = 0;
    for (double batch : events.batches) {
        longest = std::max(longest, batch);
        total += batch;
    }
    int requests = 0;
    for (const auto& request : emulator->requests())
        requests += request.status != 401;
    fmt::print("burst of {} files in one folder: written in {:.2f} s, list settled after {:.2f} s{}\n", burst,
               written, burstWall, settled ? "" : " (NOT SETTLED)");
    fmt::print("  {} event batches, main thread per batch: longest {:.1f} ms, mean {:.1f} ms\n",
               events.batches.size(), longest * 1000,
               events.batches.empty() ? 0.0 : total * 1000 / static_cast<double>(events.batches.size()));
    fmt::print("  server requests during the burst: {}\n", requests);
    return scanned && settled ? 0 : 2;
}
