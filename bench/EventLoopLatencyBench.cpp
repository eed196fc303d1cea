// The main thread's event-loop latency while the client works against the protocol emulator, offscreen, on
// the application's own platform services: a 10 ms timer's lateness (99th percentile and maximum) while
//   1. the check-in processor checks in one large document (progress sheet on the window),
//   2. the content pane refreshes a folder of many documents (the Refresh command's road),
//   3. a search tab's pane runs a search with many results,
//   4. the check-out processor downloads a package document of many files and unpacks it.
//   vellox_latency_bench [SIZE_MIB] [DOCUMENTS] [RESULTS] [PACKAGE_FILES]
//                                         (defaults 1024, 10000, 5000 and 2000)
// The aim: under 50 ms at the 99th percentile and no stall above 250 ms. The load average and the build
// are printed beside the figures: a loaded machine or a sanitizer build makes every figure worse.
// With VELLOX_STALL_STACKS set, the main thread's stack is written to standard error whenever it has kept
// the timer waiting for 200 ms (addresses: turn them into lines with addr2line -f -C -e <bench> <offset>).
#include "BenchClock.h"
#include "BenchSession.h"
#include "PaneOwner.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "app/search/SearchDataSource.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/tasks/CheckoutDocumentTask.h"
#include "davclient/tasks/PutTask.h"
#include "davlib/PropPatchProperties.h"
#include "davlib/WebDavNames.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/search/SearchResults.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "guilib/transfer/CheckinProcessor.h"
#include "guilib/transfer/CheckoutObjectProcessor.h"
#include "platform/QtServices.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QTimer>

#include <fmt/format.h>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using Bench::Clock;

// The stall watch: a thread that, while the main thread keeps the timer waiting 200 ms, has it write its
// stack once.
std::atomic<std::int64_t> s_lastTick{0};
std::atomic<bool> s_watching{false};

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void writeStack(int)
{
    void* frames[80];
    const int count = ::backtrace(frames, 80);
    static const char heading[] = "--- main thread stalled; its stack:\n";
    (void)!::write(2, heading, sizeof heading - 1);
    ::backtrace_symbols_fd(frames, count, 2);
}

void startStallWatch()
{
    void* warm[2];
    ::backtrace(warm, 2); // loads the unwinder before any signal needs it
    ::signal(SIGUSR2, writeStack);
    const pthread_t mainThread = ::pthread_self();
    std::thread([mainThread] {
        std::int64_t reported = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::int64_t last = s_lastTick.load();
            if (s_watching.load() && last != reported && nowNanoseconds() - last > 200'000'000) {
                reported = last;
                ::pthread_kill(mainThread, SIGUSR2);
            }
        }
    }).detach();
}

// A timer that should fire every 10 ms: how late each tick comes is how long the main thread was kept from
// its events.
class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_lateness.push_back(std::chrono::duration<double>(now - m_expected).count());
            m_expected = now + std::chrono::milliseconds(10);
            s_lastTick.store(nowNanoseconds());
        });
    }
    void start()
    {
        m_lateness.clear();
        m_expected = Clock::now() + std::chrono::milliseconds(10);
        s_lastTick.store(nowNanoseconds());
        s_watching.store(true);
        m_timer.start(10);
    }
    void stop()
    {
        // The time since the last tick counts too: a stall at the very end would go unseen.
        m_lateness.push_back(std::max(0.0, std::chrono::duration<double>(Clock::now() - m_expected).count()));
        m_timer.stop();
        s_watching.store(false);
    }
    double percentile(double p) const
    {
        if (m_lateness.empty())
            return 0;
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }
    double maximum() const
    {
        return m_lateness.empty() ? 0 : *std::max_element(m_lateness.begin(), m_lateness.end());
    }
    std::size_t ticks() const { return m_lateness.size(); }

private:
    QTimer m_timer;
    Clock::time_point m_expected;
    std::vector<double> m_lateness;
};

struct Figures
{
    std::string name;
    bool ok = false;
    double p99 = 0;
    double max = 0;
    double wall = 0;
    double mainCpu = 0;
    std::size_t ticks = 0;
};

// Runs `start` with the probe ticking and serves events until `finished` holds (at most `limit`).
Figures measure(const std::string& name, const std::function<void()>& start,
                const std::function<bool()>& finished, std::chrono::seconds limit)
{
    LatencyProbe probe;
    Figures figures;
    figures.name = name;
    const double cpu0 = Bench::threadSeconds();
    const auto begin = Clock::now();
    probe.start();
    start();
    const auto deadline = begin + limit;
    while (!finished() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    probe.stop();
    figures.ok = finished();
    figures.wall = Bench::secondsSince(begin);
    figures.mainCpu = Bench::threadSeconds() - cpu0;
    figures.p99 = probe.percentile(0.99);
    figures.max = probe.maximum();
    figures.ticks = probe.ticks();
    if (!figures.ok)
        std::fprintf(stderr, "%s: not finished after %lld s\n", name.c_str(),
                     static_cast<long long>(limit.count()));
    return figures;
}

void writeRandomFile(const fs::path& path, std::size_t mib)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t i = 0; i < mib; ++i) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

const char* buildKind()
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
#if defined(NDEBUG)
    return sanitized ? "optimised, AddressSanitizer" : "optimised";
#else
    return sanitized ? "debug, AddressSanitizer" : "debug";
#endif
}

// What the measured steps share: the connection, its home folder, and a window the pane and sheets sit on.
struct Session
{
    const Platform::Services& services;
    Gui::GuiDavClient& gui;
    Test::Emulator& emulator;
    fs::path work;

    bool idle() { return gui.nonBlockingWaitAllWithWarnAfter(600); }

    Gui::GuiDavFolderPtr home()
    {
        const auto object = gui.davObjectFromUrlIfExists("/Home/alice/");
        const auto folder = object ? object->asCollection() : nullptr;
        if (folder) {
            gui.forceChildUpdate(folder);
            idle();
        }
        return folder;
    }

    // Uploads `local` (a file, or a package folder with `composite` set) into alice's home folder.
    Gui::GuiDavObjectPtr upload(const fs::path& local, const std::string& composite)
    {
        Properties::PropPatchProperties properties;
        if (!composite.empty())
            properties.setString(WebDAV::PropertyNames::CompositeFileType, composite);
        const auto core = gui.client();
        gui.startTask(DavClient::PutTask::create(core, core->getCollection("/Home/alice/"), FileName(),
                                                 FileName(local.string()), properties, false));
        idle();
        home();
        return gui.davObjectFromUrlIfExists(
            QString::fromStdString("/Home/alice/" + local.filename().string()));
    }
};

// 1. A checked-out document whose working copy grew to `mib` MiB, checked in with a comment.
Figures checkinLargeDocument(Session& session, QWidget* window, std::size_t mib)
{
    const fs::path source = session.work / "large.bin";
    std::ofstream(source) << "first version";
    const auto document = session.upload(source, {});
    if (!document) {
        std::fprintf(stderr, "the large document was not uploaded\n");
        return {"check-in", false};
    }
    const auto core = session.gui.client();
    const FileName working = core->getLocalPath(document->davObject());
    session.gui.startTask(DavClient::CheckoutDocumentTask::create(core, document->davObject(), working));
    session.idle();
    fs::permissions(working.str(), fs::perms::owner_write, fs::perm_options::add);
    std::printf("writing the %zu MiB working copy...\n", mib);
    writeRandomFile(working.str(), mib);

    auto processor = std::make_shared<Gui::CheckinProcessor>(session.gui, window);
    processor->setProgressWindow(std::make_shared<Gui::ProgressWindowController>(session.services, window));
    processor->setComment("latency bench");
    bool done = false;
    processor->setOnCompleteBlock([&](Gui::TaskProcessor&) { done = true; });
    auto figures = measure(
        fmt::format("check-in of {} MiB", mib),
        [&] { processor->startWithObjects({document}, QString()); }, [&] { return done; },
        std::chrono::minutes(30));
    figures.ok = figures.ok && processor->isComplete() && !processor->hadError();
    session.idle();
    std::error_code ignored;
    fs::remove(working.str(), ignored);
    return figures;
}

// 2. The Refresh command on a pane showing the folder: the data source refreshes, the connection's queue
// is waited for with events served, and the pane repopulates from the change notification.
Figures refreshFolder(Session& session, App::ViewPaneController& pane, const Gui::GuiDavFolderPtr& folder,
                      int documents)
{
    pane.setDataSource(Gui::FolderTreeViewItem::create(&session.gui, folder, &pane));
    session.idle();
    QApplication::processEvents();
    bool done = false;
    auto figures = measure(
        fmt::format("refresh of {} documents", documents),
        [&] {
            QTimer::singleShot(0, [&] {
                pane.forceRefresh();
                session.gui.nonBlockingWaitAllWithWarnAfter(600);
                pane.contentPane()->viewport()->repaint();
                done = true;
            });
        },
        [&] { return done; }, std::chrono::minutes(10));
    figures.ok = figures.ok && pane.rows().rowCount() == documents;
    if (pane.rows().rowCount() != documents)
        std::fprintf(stderr, "the refreshed pane shows %d rows\n", pane.rows().rowCount());
    return figures;
}

// 3. A search tab's pane over a search of the folder that stops at `results` results.
Figures searchFolder(Session& session, App::ViewPaneController& pane, const Gui::GuiDavFolderPtr& folder,
                     int results)
{
    auto search = DavClient::SavedSearch::create();
    search->setResultLimit(results);
    auto dataSource = App::SearchDataSource::create(session.services, &session.gui, folder, &pane);
    dataSource->setSearch(search);
    pane.setDataSource(dataSource);
    QApplication::processEvents();
    auto figures = measure(
        fmt::format("search with {} results", results), [&] { dataSource->startSearch(); },
        [&] { return pane.rows().rowCount() == results; }, std::chrono::minutes(10));
    pane.contentPane()->viewport()->repaint();
    session.idle();
    return figures;
}

// 4. A package document of `files` files checked out into a local folder: download, then unpack.
Figures checkoutPackage(Session& session, QWidget* window, int files)
{
    const fs::path package = session.work / "upload" / "Slides.key";
    for (int i = 0; i < files; ++i) {
        const fs::path path = package / fmt::format("part-{:02}", i / 100) / fmt::format("entry-{:05}.xml", i);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << fmt::format("<entry n=\"{}\">{}</entry>\n", i, std::string(512, 'x'));
    }
    const auto core = session.gui.client();
    const std::string composite = core->getServerProtocol() == 1 ? WebDAV::CompositeFileTypes::PackageTar
                                                                 : WebDAV::CompositeFileTypes::PackageZip;
    const auto document = session.upload(package, composite);
    if (!document) {
        std::fprintf(stderr, "the package was not uploaded\n");
        return {"package", false};
    }
    const fs::path target = session.work / "checkout";
    fs::create_directories(target);
    auto processor = Gui::CheckoutObjectProcessor::createWithClient(session.gui);
    processor->setProgressWindow(std::make_shared<Gui::ProgressWindowController>(session.services, window));
    bool done = false;
    processor->setOnCompleteBlock([&](Gui::TaskProcessor&) { done = true; });
    auto figures = measure(
        fmt::format("check-out of a package of {} files", files),
        [&] {
            processor->startWithObjects({document}, QString::fromStdString(target.string()),
                                        "Check Out Files");
        },
        [&] { return done; }, std::chrono::minutes(10));
    int unpacked = 0;
    if (fs::exists(target / "Slides.key"))
        for (const auto& entry : fs::recursive_directory_iterator(target / "Slides.key"))
            unpacked += entry.is_regular_file() ? 1 : 0;
    if (unpacked != files)
        std::fprintf(stderr, "the package unpacked into %d files\n", unpacked);
    figures.ok = figures.ok && processor->isComplete() && unpacked == files;
    session.idle();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int documents = argc > 2 ? std::stoi(argv[2]) : 10000;
    const int results = argc > 3 ? std::stoi(argv[3]) : 5000;
    const int packageFiles = argc > 4 ? std::stoi(argv[4]) : 2000;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-latency-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);
    if (::getenv("VELLOX_STALL_STACKS"))
        startStallWatch();
    const std::string loadBefore = loadAverage();

    auto emulator = Bench::startEmulatorWithDocuments(work, documents);
    if (!emulator)
        return 1;
    int status = 1;
    std::vector<Figures> all;
    {
        Platform::QtServices platform;
        const Platform::Services services = platform.services();
        Gui::PreferenceController::setDefaults(services.userDefaults, services.workspace);
        auto [gui, folder] = Bench::openBenchFolder(services, *emulator, 600);
        if (!gui)
            return 1;
        Session session{services, *gui, *emulator, work};

        App::Test::PaneOwner owner;
        App::ViewPaneController pane;
        pane.setDelegate(&owner);
        pane.setDavClient(gui.get());
        pane.view()->resize(1000, 700);
        pane.view()->show();
        QApplication::processEvents();

        if (!session.home())
            return 1;

        all.push_back(checkinLargeDocument(session, pane.view(), mib));
        all.push_back(refreshFolder(session, pane, folder, documents));
        all.push_back(searchFolder(session, pane, folder, results));
        all.push_back(checkoutPackage(session, pane.view(), packageFiles));

        std::printf("\nbuild: %s; load average before %s, after %s; %u processors\n", buildKind(),
                    loadBefore.c_str(), loadAverage().c_str(), std::thread::hardware_concurrency());
        std::printf("%-42s %9s %9s %9s %9s %7s\n", "scenario (10 ms timer lateness)", "p99", "max", "wall",
                    "main cpu", "ticks");
        status = 0;
        for (const auto& f : all) {
            std::printf("%-42s %7.1fms %7.1fms %8.2fs %8.2fs %7zu%s%s\n", f.name.c_str(), f.p99 * 1e3,
                        f.max * 1e3, f.wall, f.mainCpu, f.ticks, f.ok ? "" : "  FAILED",
                        f.ok && (f.p99 > 0.050 || f.max > 0.250) ? "  over the aim" : "");
            if (!f.ok)
                status = 1;
        }
        gui.reset();
        Gui::PreferenceController::setDefaults(nullptr);
    }
    emulator.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
