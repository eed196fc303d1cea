// Merge planning of many documents onto an equal copy of themselves, against the protocol emulator: the
// walk's wall time, the requests it sends per document, and the longest pause of the main thread's event
// loop meanwhile (a 5 ms timer's largest gap), which shows that the walk does not block it.
//   vellox_merge_planning_bench [FOLDERS] [DOCUMENTS_PER_FOLDER]      (defaults 100 and 20)
// Runs offscreen. The two trees are made in a copy of the emulator's sample repository with equal dates.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "app/movecopy/MergeProcessors.h"
#include "davclient/tasks/CompositeMonitoredTask.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The sheet of the run: the walk is over when the bar becomes determinate.
class PlanningSheet : public VelLox::Gui::ProgressMonitor
{
public:
    void startWithTitle(const QString&, CancelFunction) override {}
    void finish() override { finished = true; }
    void setProgress(double, double) override {}
    void setTaskProgress(double, double) override {}
    void setTaskText(const QString&) override {}
    void error(const QString&, const QString&) override {}
    bool isVisible() const override { return false; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return m_indeterminate; }
    void setIndeterminate(bool value) override
    {
        // Only the change from true to false counts. The flag starts as false, so a call with
        // false before the bar was ever indeterminate does not end the wait early. Once set,
        // planned stays set.
        if (m_indeterminate && !value)
            planned = true;
        m_indeterminate = value;
    }
    bool planned = false;
    // The wait in main tests this beside planned, so a run that finishes without the bar turning
    // determinate still ends the loop.
    bool finished = false;

private:
    bool m_indeterminate = false;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace VelLox;
    namespace fs = std::filesystem;
    const int folders = argc > 1 ? std::stoi(argv[1]) : 100;
    const int perFolder = argc > 2 ? std::stoi(argv[2]) : 20;
    // The process id keeps the folders of runs at the same time apart.
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-merge-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    auto emulator = Bench::startEmulatorOnSample(work, [&](const fs::path& repository) {
        // One time is taken for both trees, so a document and its copy get the same date however
        // long the writing takes.
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24);
        // The second tree is Dst/Src because copying the folder Src into Dst lands there, so each
        // document meets its twin. The defaults give 100 * 20 = 2000 documents per tree, 4000
        // files in all.
        for (const char* top : {"tree/Contents/MergeBench/Src", "tree/Contents/MergeBench/Dst/Src"})
            for (int f = 0; f < folders; ++f) {
                const fs::path folder = repository / top / fmt::format("folder-{:03}", f);
                fs::create_directories(folder);
                for (int d = 0; d < perFolder; ++d) {
                    const fs::path file = folder / fmt::format("document-{:03}.txt", d);
                    // The content depends on f and d but not on top, which makes the copies equal.
                    // The temporary stream closes at the end of this statement, so the date set
                    // next is not overwritten by a late flush.
                    std::ofstream(file) << "content " << f << "/" << d;
                    fs::last_write_time(file, when);
                }
            }
    });
    if (!emulator)
        return 1;
    Bench::ConnectionServices connection;
    auto gui = Bench::loginAlice(connection.services, *emulator);
    if (!gui)
        return 1;
    const auto source = gui->davObjectFromUrl("/Contents/MergeBench/Src/");
    const auto destination =
        std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Contents/MergeBench/Dst/"));
    // Goes from the root down to the destination, and comes before clearRequests, so that requests
    // already recorded for these folders are not charged to the walk.
    for (const char* path : {"/", "/Contents/", "/Contents/MergeBench/", "/Contents/MergeBench/Dst/"})
        gui->ensureChildUpdate(gui->davObjectFromUrl(path));

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    // restart returns the milliseconds since the previous tick and starts again from zero. An idle
    // loop gives about 5; a handler that holds the main thread for 80 ms shows up as a gap of
    // about 80.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    auto sheet = std::make_shared<PlanningSheet>();
    auto processor = std::make_shared<Gui::MergeDeepCopyProcessor>(*gui);
    processor->setProgressWindow(sheet, false);
    emulator->clearRequests();
    sinceTick.start();
    ticker.start(5);
    const auto start = Bench::Clock::now();
    processor->startWithObjects({source}, destination);
    // WaitForMoreEvents sleeps until something arrives. The ticker wakes it about every 5 ms, so
    // the two flags are checked again even when nothing else happens.
    while (!sheet->planned && !sheet->finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Taken before the wait for the remaining tasks, as is the request count, so both figures
    // describe the planning and not what follows it.
    const double wall = Bench::secondsSince(start);
    ticker.stop();
    const std::size_t requests = emulator->requests().size();
    gui->nonBlockingWaitAllWithWarnAfter(120);
    // Counts one tree only: 2000 with the defaults, so 300 requests would print as 0.15 per
    // document.
    const int documents = folders * perFolder;

    std::printf("documents (folders)                     %d (%d)\n", documents, folders);
    std::printf("merge planning (wall)                   %.3f s\n", wall);
    std::printf("requests per document                   %.2f\n", double(requests) / documents);
    std::printf("tasks planned (equal copies: none)      %zu\n",
                processor->taskList() ? processor->taskList()->getTasks().size() : std::size_t(0));
    std::printf("longest event-loop pause                %lld ms\n", static_cast<long long>(longestGap));
    // Released in order of dependence: the processor was built on *gui, gui is logged in to the
    // emulator, and the emulator works on the folder removed last.
    processor.reset();
    gui.reset();
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
