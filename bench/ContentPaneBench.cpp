// The content pane over one folder of many documents read from the protocol emulator, on the offscreen
// platform: from a fresh connection, the click on the folder (its data source set) to its first rows drawn,
// the folder not yet read (the wall time, which the reply, the parse, the merge, the rows and the paint
// share, and the main thread's part of it), and on to every row drawn; the first paint of a new data source (rows made, sorted and drawn), a header click re-sorting
// and drawing the rows, and the repopulate and repaint after a change notification of the folder. Then a
// search tab's pane over a search finding those documents: from the main-thread turn that takes the last
// results to the rows drawn (the last batch handed over, the finish, the rows made once and the paint), a
// header click re-sorting, and the worst lateness of a 10 ms timer while the results arrive.
//   vellox_content_pane_bench [DOCUMENTS] [RUNS]      (defaults 10000 and 3; the best run counts)
// Times are main-thread processor time; the wall time beside them includes what the machine did else.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "PaneOwner.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/ViewPaneController.h"
#include "app/search/SearchDataSource.h"
#include "davclient/client/DavCollection.h"
#include "davclient/search/SavedSearch.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/search/SearchResults.h"
#include "support/Emulator.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;

struct Best
{
    double cpu = 1e9;
    double wall = 1e9;

    // Runs `step` and keeps its times when they are the best so far.
    void measure(const std::function<void()>& step)
    {
        const auto start = Bench::Clock::now();
        const double cpu0 = Bench::threadSeconds();
        step();
        cpu = std::min(cpu, Bench::threadSeconds() - cpu0);
        wall = std::min(wall, Bench::secondsSince(start));
    }
    void print(const char* what) const { std::printf("%-40s %.3f s  (wall %.3f s)\n", what, cpu, wall); }
};

// A content pane in a window of its own, reporting to a recording owner.
struct ShownPane
{
    explicit ShownPane(Gui::GuiDavClient* gui)
    {
        pane.setDelegate(&owner);
        pane.setDavClient(gui);
        pane.view()->resize(1000, 700);
        pane.view()->show();
    }

    App::Test::PaneOwner owner;
    App::ViewPaneController pane;
};

struct SearchFigures
{
    double lastTurnToPaint = 1e9;
    double resort = 1e9;
    double worstLateness = 1e9;
};

// One search in a fresh pane; false when the rows are not every document.
bool searchOnce(Gui::GuiDavClient& gui, const Platform::Services& services,
                const Gui::GuiDavFolderPtr& folder, int documents, SearchFigures& best)
{
    ShownPane shown(&gui);
    App::ViewPaneController& pane = shown.pane;
    QApplication::processEvents();
    auto* outline = pane.contentPane();

    auto search = DavClient::SavedSearch::create();
    search->setResultLimit(documents);
    auto dataSource = App::SearchDataSource::create(services, &gui, folder, &pane);
    dataSource->setSearch(search);
    pane.setDataSource(dataSource);

    // A timer that should fire every 10 ms: how late it comes shows how long the main thread was held.
    double worst = 0;
    auto expected = Bench::Clock::now() + std::chrono::milliseconds(10);
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Bench::Clock::now();
        worst = std::max(worst, std::chrono::duration<double>(now - expected).count());
        expected = now + std::chrono::milliseconds(10);
    });
    ticks.start(10);

    dataSource->startSearch();
    double lastTurn = 0;
    const auto limit = Bench::Clock::now() + std::chrono::minutes(5);
    while (pane.rows().rowCount() != documents && Bench::Clock::now() < limit) {
        const auto turn = Bench::Clock::now();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (pane.rows().rowCount() == documents) {
            outline->viewport()->repaint();
            lastTurn = Bench::secondsSince(turn);
        }
    }
    ticks.stop();
    if (pane.rows().rowCount() != documents) {
        std::fprintf(stderr, "the pane shows %d rows, the search found %lld\n", pane.rows().rowCount(),
                     static_cast<long long>(dataSource->searchResults()->count()));
        return false;
    }
    best.lastTurnToPaint = std::min(best.lastTurnToPaint, lastTurn);
    best.worstLateness = std::min(best.worstLateness, worst);

    // A click on the second column's header, as the user makes it.
    const auto start = Bench::Clock::now();
    outline->header()->setSortIndicator(1, Qt::DescendingOrder);
    outline->viewport()->repaint();
    best.resort = std::min(best.resort, Bench::secondsSince(start));
    return true;
}

// Wall and main-thread seconds from setting a fresh connection's unread folder as the pane's data source to
// its first rows drawn, and to all its rows drawn; false when they do not all come.
bool firstRowsOnce(const Platform::Services& services, const Test::Emulator& emulator, int documents,
                   Best& best, Best& allRows)
{
    auto gui = Bench::loginAlice(services, emulator);
    if (!gui)
        return false;
    Bench::defineListTags(*gui);
    auto folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Bench/"));
    gui->nonBlockingWaitAllWithWarnAfter(120);
    if (!folder)
        return false;
    ShownPane shown(gui.get());
    App::ViewPaneController& pane = shown.pane;
    // As the tab does: every change of the connection goes to its pane.
    gui->registerForObjectChange(&shown.owner, [&pane](const Platform::Notification& notification) {
        pane.onDavObjectChanged(
            notification.userInfo.value(Gui::GuiDavClient::davObjectKey()).value<Gui::GuiDavObjectPtr>());
    });
    pane.setIsActive(true);
    QApplication::processEvents();
    auto* outline = pane.contentPane();
    const auto limit = Bench::Clock::now() + std::chrono::minutes(2);
    // The form of processEvents with a time limit never waits: a timer wakes the waiting one instead, so
    // that the main thread's time is its work and not a spin.
    QTimer wake;
    wake.start(5);
    const auto click = Bench::Clock::now();
    const double clickCpu = Bench::threadSeconds();
    best.measure([&] {
        pane.setDataSource(Gui::FolderTreeViewItem::create(gui.get(), folder, &pane));
        while (pane.rows().rowCount() == 0 && Bench::Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        outline->viewport()->repaint();
    });
    // The rest of the listing, drawn as it lands: from the same click to every row drawn.
    while (pane.rows().rowCount() != documents && Bench::Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    outline->viewport()->repaint();
    allRows.cpu = std::min(allRows.cpu, Bench::threadSeconds() - clickCpu);
    allRows.wall = std::min(allRows.wall, Bench::secondsSince(click));
    const bool drawn = pane.rows().rowCount() == documents;
    if (!drawn)
        std::fprintf(stderr, "the fresh connection's folder shows %d rows\n", pane.rows().rowCount());
    gui->nonBlockingWaitAllWithWarnAfter(120);
    gui->unregisterForObjectChange(&shown.owner);
    return drawn;
}

} // namespace

int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-pane-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    auto emulator = Bench::startEmulatorWithDocuments(work, documents);
    if (!emulator)
        return 1;
    Bench::ConnectionServices connection;
    auto [gui, folder] = Bench::openBenchFolder(connection.services, *emulator, 120);
    if (!gui)
        return 1;

    Best firstRows, allRows;
    for (int run = 0; run < runs; ++run)
        if (!firstRowsOnce(connection.services, *emulator, documents, firstRows, allRows))
            return 1;

    Best firstPaint, resort, repopulate;
    for (int run = 0; run < runs; ++run) {
        ShownPane shown(gui.get());
        App::ViewPaneController& pane = shown.pane;
        QApplication::processEvents();
        auto* outline = pane.contentPane();

        firstPaint.measure([&] {
            pane.setDataSource(Gui::FolderTreeViewItem::create(gui.get(), folder, &pane));
            outline->viewport()->repaint();
        });
        if (pane.rows().rowCount() != documents) {
            std::fprintf(stderr, "the pane shows %d rows\n", pane.rows().rowCount());
            return 1;
        }
        // The basic refreshes the new rows asked for.
        gui->nonBlockingWaitAllWithWarnAfter(120);
        QApplication::processEvents();

        // A click on the size column's header, as the user makes it.
        resort.measure([&] {
            outline->header()->setSortIndicator(1, Qt::DescendingOrder);
            outline->viewport()->repaint();
        });
        outline->header()->setSortIndicator(0, Qt::AscendingOrder);

        folder->davFolder()->setNeedUpdate();
        gui->requestChildUpdate(folder);
        gui->nonBlockingWaitAllWithWarnAfter(120);
        QApplication::processEvents();
        repopulate.measure([&] {
            pane.onDavObjectChanged(folder);
            outline->viewport()->repaint();
        });
        if (pane.rows().rowCount() != documents) {
            std::fprintf(stderr, "the repopulate left %d rows\n", pane.rows().rowCount());
            return 1;
        }
    }

    SearchFigures search;
    for (int run = 0; run < runs; ++run)
        if (!searchOnce(*gui, connection.services, folder, documents, search))
            return 1;

    std::printf("documents                                %d\n", documents);
    std::printf("%-40s %.3f s  (main thread %.3f s)\n", "fresh connection: click to first rows", firstRows.wall,
                firstRows.cpu);
    std::printf("%-40s %.3f s  (main thread %.3f s)\n", "fresh connection: click to all rows", allRows.wall,
                allRows.cpu);
    firstPaint.print("first paint (rows made, sorted, drawn)");
    resort.print("header click: re-sort and repaint");
    repopulate.print("change notification: repopulate, paint");
    std::printf("search: last results' turn to rows drawn %.3f s (wall)\n", search.lastTurnToPaint);
    std::printf("search: header click, re-sort, repaint   %.3f s (wall)\n", search.resort);
    std::printf("search: worst lateness of a 10 ms timer  %.3f s\n", search.worstLateness);
    gui.reset();
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
