// The e-mail import folder chooser opening a branch of many folders read from the protocol emulator: the
// wall time until the rows show, the main thread's processor time meanwhile, and the longest pause of the
// main thread's event loop (a 5 ms timer's largest gap), which shows that the read does not block it.
//   vellox_folder_chooser_bench [FOLDERS] [RUNS]      (defaults 5000 and 3; the best run counts)
// Runs offscreen. The folders are made in a copy of the emulator's sample repository.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "app/mailimport/FolderOutlineController.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"
#include "platform/ThreadedNotificationCenter.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

// Measures the same folder read twice over, first as a bare refresh on the connection and then
// through the chooser's tree, so that the two main-thread costs can be compared. Both loops call
// setNeedUpdate before each run, so that later runs read the folder again and do not just show
// what the run before left. The ticker's callback shares longestGap and sinceTick with the second
// loop and runs on the main thread, only while that thread serves events. A failed start, a failed
// login or a wrong subfolder count ends the program with 1.
int main(int argc, char** argv)
{
    using namespace VelLox;
    namespace fs = std::filesystem;
    const int folders = argc > 1 ? std::stoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-chooser-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    auto emulator = Bench::startEmulatorOnSample(work, [folders](const fs::path& repository) {
        // The wait in the second loop compares the row count with this number, so Mail must end up
        // with exactly this many subfolders. The padding keeps name order equal to number order:
        // 5000 gives folder-00000 to folder-04999.
        for (int i = 0; i < folders; ++i)
            fs::create_directories(repository / "tree/Contents/Mail" / fmt::format("folder-{:05}", i));
    });
    if (!emulator)
        return 1;
    Bench::ConnectionServices connection;
    auto gui = Bench::loginAlice(connection.services, *emulator);
    if (!gui)
        return 1;
    gui->ensureChildUpdate(gui->contentsFolder());

    QWidget window;
    window.resize(320, 600);
    auto* layout = new QVBoxLayout(&window);
    App::FolderOutlineController chooser(&window);
    layout->addWidget(chooser.outlineView());
    window.show();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    // restart() returns the milliseconds since the previous tick and starts counting again. An
    // idle loop gives about 5, and a main thread held for 40 ms shows up as a gap of about 40.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    // The same read without the chooser: what the connection itself costs the main thread (its change
    // notifications), against which the chooser's share shows.
    double bestRefreshMain = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto mail =
            std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Contents/Mail/"));
        mail->davFolder()->setNeedUpdate();
        const double cpu = Bench::threadSeconds();
        gui->requestChildUpdate(mail);
        gui->nonBlockingWaitAllWithWarnAfter(120);
        // Serves what is still queued after the wait, so that its cost falls inside the measured
        // time.
        QCoreApplication::processEvents();
        bestRefreshMain = std::min(bestRefreshMain, Bench::threadSeconds() - cpu);
    }

    // The starting values are larger than a real result, so the first run replaces them. Each
    // minimum is kept separately, and the printed figures may come from different runs.
    double bestWall = 1e9, bestMain = 1e9, bestList = 1e9;
    qint64 bestGap = 1 << 30;
    for (int run = 0; run < runs; ++run) {
        const auto mail =
            std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Contents/Mail/"));
        mail->davFolder()->setNeedUpdate();
        chooser.expandFolder("Contents", gui.get());
        // Both rows are found by their shown text in every run, since a QModelIndex may go stale
        // once the model changes.
        QModelIndex top;
        for (int r = 0; r < chooser.model()->rowCount(); ++r)
            if (chooser.model()->index(r, 0).data().toString() == "Contents")
                top = chooser.model()->index(r, 0);
        chooser.outlineView()->expand(top);
        QModelIndex branch;
        for (int r = 0; r < chooser.model()->rowCount(top); ++r)
            if (chooser.model()->index(r, 0, top).data().toString() == "Mail")
                branch = chooser.model()->index(r, 0, top);
        // Work left over from expanding the parent is served before the clocks start and is not
        // charged to the branch.
        QCoreApplication::processEvents();

        longestGap = 0;
        // Without this start the first tick would count the time since the previous run's last
        // tick.
        sinceTick.start();
        ticker.start(5);
        const auto start = Bench::Clock::now();
        const double cpu = Bench::threadSeconds();
        chooser.outlineView()->expand(branch);
        // WaitForMoreEvents sleeps until an event comes, and the ticker's timeouts wake it
        // regularly, so the row count is checked again even when nothing else arrives.
        while (chooser.model()->rowCount(branch) != folders)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // repaint() draws at once where update() would only queue it, so drawing the rows counts
        // in both times.
        chooser.outlineView()->viewport()->repaint();
        const double wall = Bench::secondsSince(start);
        const double main = Bench::threadSeconds() - cpu;
        ticker.stop();
        bestWall = std::min(bestWall, wall);
        bestMain = std::min(bestMain, main);
        bestGap = std::min(bestGap, longestGap);

        const auto mailFolder =
            std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Contents/Mail/"));
        const double listing = Bench::threadSeconds();
        // The size check also keeps an incomplete list from being reported as a fast one.
        if (App::FolderOutlineController::getSortedSubFolders(mailFolder).size() != folders)
            return 1;
        bestList = std::min(bestList, Bench::threadSeconds() - listing);
    }

    std::printf("folders                                 %d\n", folders);
    std::printf("open branch until rows show (wall)      %.3f s\n", bestWall);
    std::printf("main thread meanwhile (processor)       %.3f s\n", bestMain);
    std::printf("longest event-loop pause                %lld ms\n", static_cast<long long>(bestGap));
    std::printf("sorted subfolder nodes from the cache   %.3f s\n", bestList);
    std::printf("same read without the chooser (main)    %.3f s\n", bestRefreshMain);
    // The client goes first, while the emulator is still there, and the emulator goes before its
    // working folder is deleted.
    gui.reset();
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
