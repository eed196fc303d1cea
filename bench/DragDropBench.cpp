// Drag and drop and the clipboard against the protocol emulator, offscreen:
// - "Copy Documents to Clipboard" of DOCUMENTS documents whose current copies sit in the preview cache: wall
//   time of the copy run (clones or copies of the cached files) and the GETs it sent (none expected);
// - a drag out of DRAGGED documents of 1 MiB each: the answer time of the request for the promised files
//   (downloads written into the drag's folder, the request served by a nested event loop).
//   vellox_dragdrop_bench [DOCUMENTS] [DRAGGED] [RUNS]      (defaults 1000, 20 and 3)
#include "BenchSession.h"
#include "app/commands/CommandSupport.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/DownloadToCopyTask.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/browser/DragTaskRunner.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QMimeData>
#include <QUrl>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A progress monitor that draws nothing, for a drag without a user watching. Errors still reach
// stderr, so a failed download does not pass unnoticed. It reports itself as not visible and
// offers no window, so code that is given it must cope with a null parent.
class QuietSheet : public Gui::ProgressMonitor
{
public:
    void startWithTitle(const QString&, CancelFunction) override {}
    void finish() override {}
    void setProgress(double, double) override {}
    void setTaskProgress(double, double) override {}
    void setTaskText(const QString&) override {}
    void error(const QString& error, const QString& message) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(error), qPrintable(message));
    }
    bool isVisible() const override { return false; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return false; }
    void setIndeterminate(bool) override {}
};

// Counts over the emulator's log since it was last cleared, so a caller clears the log before the
// step it wants to count.
int countOf(const Test::Emulator& emulator, const std::string& method)
{
    const auto requests = emulator.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&method](const auto& request) { return request.method == method; }));
}

// Takes the values by copy, because sorting would otherwise reorder the caller's list, whose last
// entry is the current run's time. For an even number it returns the upper of the two middle
// values: 1, 2, 3, 4 give 3. No runs give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 1000;
    const int dragged = argc > 2 ? std::stoi(argv[2]) : 20;
    const int runs = argc > 3 ? std::stoi(argv[3]) : 3;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-dragdrop-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    const std::string megabyte(1 << 20, 'x');
    // Folders made under tree are served from the root: tree/Bench is read below as /Bench/ and
    // tree/Dragged as /Dragged/. The small documents differ in content, while the large ones share
    // one block of 1 << 20 bytes.
    auto emulator = Bench::startEmulatorOnSample(work, [&](const fs::path& repository) {
        fs::create_directories(repository / "tree/Bench");
        for (int i = 0; i < documents; ++i)
            std::ofstream(repository / "tree/Bench" / fmt::format("document-{:05}.txt", i)) << "content " << i;
        fs::create_directories(repository / "tree/Dragged");
        for (int i = 0; i < dragged; ++i)
            std::ofstream(repository / "tree/Dragged" / fmt::format("large-{:02}.bin", i)) << megabyte;
    });
    if (!emulator)
        return 1;
    Bench::ConnectionServices platform;
    auto session = Bench::openBenchFolder(platform.services, *emulator, 120);
    if (!session.gui)
        return 1;
    auto& gui = *session.gui;
    const auto core = gui.client();

    // The preview cache holds the current copy of every document, as after viewing them.
    std::vector<std::shared_ptr<DavClient::DavObject>> selection;
    // Fills the cache without any request: each document's bytes come straight from the repository
    // folder on disk, under the name the listing gave it. A GET counted later therefore belongs to
    // the copy run and not to this preparation.
    for (const auto& child : Gui::CommandSupport::childrenOf(session.folder).all()) {
        const auto object = child->davObject();
        const FileName cache = core->getCachePath(object);
        // The cache path can lie in a folder that does not exist yet, and copy_file does not
        // create one.
        fs::create_directories(fs::path(cache.str()).parent_path());
        fs::copy_file(work / "repository/tree/Bench" / child->baseName().toStdString(), cache.str(),
                      fs::copy_options::overwrite_existing);
        // Has to follow the copy, since writing the file gives it a new modification time.
        DavClient::FileUtils::updateFileTime(object, cache);
        selection.push_back(object);
    }
    std::printf("Copy Documents to Clipboard, %zu cached documents\n", selection.size());
    std::vector<double> copyTimes;
    for (int run = 0; run < runs; ++run) {
        // A folder for each run, so that no run finds the files of the one before under the same
        // names.
        const fs::path folder = work / fmt::format("copy-{}", run);
        fs::create_directories(folder);
        // Atomic because the callback that counts may be called from a task's thread. The callback
        // holds a reference to it, so the wait below has to finish before the variable goes out of
        // scope.
        std::atomic<int> published{0};
        emulator->clearRequests();
        // The time covers creating the task, starting it and waiting for it. The removal of the
        // copied files comes after the time is stored.
        const auto start = Clock::now();
        gui.startTask(App::DownloadToCopyTask::create(core, selection,
                                                      QUrl::fromLocalFile(QString::fromStdString(folder.string())),
                                                      [&published](const QUrl&, const QString&) { ++published; }));
        gui.nonBlockingWaitAllWithWarnAfter(600);
        copyTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("  run %d: %.3f s, %d published, %d GET, %d requests\n", run + 1, copyTimes.back(),
                    published.load(), countOf(*emulator, "GET"), int(emulator->requests().size()));
        fs::remove_all(folder);
    }
    // A median of 0.5 s over 1000 documents prints 500.0 us per document. The lower bound of 1
    // avoids a division by zero when the folder is empty.
    std::printf("  median %.3f s (%.1f us per document)\n", median(copyTimes),
                median(copyTimes) * 1e6 / std::max<std::size_t>(1, selection.size()));

    // A drag out of the large documents: the answer to the request for the files.
    auto draggedFolder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui.davObjectFromUrl("/Dragged/"));
    // Only the Bench folder was opened with the session. This one must be listed and the wait
    // finished before its children can be turned into writers.
    gui.requestChildUpdate(draggedFolder);
    gui.nonBlockingWaitAllWithWarnAfter(120);
    std::printf("drag out of %d documents of 1 MiB\n", dragged);
    std::vector<double> answerTimes;
    QuietSheet sheet;
    for (int run = 0; run < runs; ++run) {
        // Each run gets a runner of its own, so no expected task or finished download carries over
        // from the previous drag.
        Gui::DragTaskRunner runner(&sheet);
        runner.setDavClient(&gui);
        QList<App::DavObjectPasteboardWriter> writers;
        for (const auto& child : Gui::CommandSupport::childrenOf(draggedFolder).all()) {
            // Every object is announced to the runner before the mime data exists, and so before
            // anything can ask for the files.
            runner.noteExpectedTask(child);
            writers << App::DavObjectPasteboardWriter(child, &runner);
        }
        std::unique_ptr<QMimeData> data(App::DavObjectPasteboardWriter::mimeData(writers, true));
        emulator->clearRequests();
        const auto start = Clock::now();
        // The one call that is timed. Asking for the addresses makes the runner fetch the promised
        // files, and the call returns once it has an answer; building the writers and the mime
        // data is left out.
        const QList<QUrl> urls = data->urls();
        answerTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("  run %d: %.3f s, %lld files answered, %d GET\n", run + 1, answerTimes.back(),
                    static_cast<long long>(urls.size()), countOf(*emulator, "GET"));
        // The files of one drag share a folder, so the parent of the first is enough to remove
        // them all. An empty answer has no first entry to ask.
        if (!urls.isEmpty())
            fs::remove_all(fs::path(urls.front().toLocalFile().toStdString()).parent_path());
    }
    std::printf("  median answer %.3f s\n", median(answerTimes));

    // The client goes before the emulator it is connected to, and the folder on disk goes last.
    // The name gui refers into the session and must not be used after this.
    session = {};
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
