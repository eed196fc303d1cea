// The content pane's rows over one folder of many documents refreshed from the protocol emulator: the
// populate that wraps the cached children as rows, sorts by name, date and size, the repopulate after a
// refresh that changed nothing (every row reused), and the heap held per row.
//   vellox_browser_rows_bench [DOCUMENTS] [RUNS]      (defaults 10000 and 3; the best run counts)
// Runs offscreen. The documents are written into a copy of the emulator's sample repository, as
// vellox_refresh_bench does.
#include "BenchMeasure.h"
#include "BenchSession.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/StatusImageCache.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/Services.h"
#include "platform/ThreadedNotificationCenter.h"
#include "support/Emulator.h"

#include <QApplication>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace VelLox;
using Bench::heapInUse;
using Bench::threadSeconds;
namespace fs = std::filesystem;

// Every object is displayable, as in a content pane showing all folders.
class ShowEverything : public QObject, public Gui::ContentPaneDataSourceDelegate
{
public:
    QObject* delegateObject() override { return this; }
    void onDataSourceChanged(Gui::ContentPaneDataSource*) override {}
    void onSearchFinished(Gui::SearchResults*) override {}
    void showProgress(const QString&) override {}
    void showProgressStatus(const QString&, const QString&) override {}
    void hideProgress() override {}
    void setQuickSearchText(const QString&) override {}
    void goBack() override {}
    void contentSourcePanelResized(Gui::ContentPaneDataSource*) override {}
    void showEnclosingFolderForDavObject(const Gui::GuiDavObjectPtr&) override {}
    // The row checks in main depend on this: the model must show exactly as many rows as documents
    // were written, so nothing may be filtered out.
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr&) override { return true; }
    void dataSourceTitleDidChange(Gui::ContentPaneDataSource*, const QString&) override {}
};

} // namespace

// Each run goes through the same steps on a new model: refresh the folder, populate, sort three
// ways, refresh again and repopulate. Later steps use the state left by earlier ones, so their
// order matters. A failed check ends the program with 1 before any figure is printed.
int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-rows-bench-{}", ::getpid());
    Bench::isolateHome(work);
    QApplication application(argc, argv);

    // The files vary in length so that the sort by size has something to order. Document 0 is
    // empty, document 1 has 7919 % 997 = 940 bytes and document 2 has 15838 % 997 = 883. As 997 is
    // prime, the lengths 0 to 996 each occur once in every 997 documents, so larger counts also
    // bring ties.
    auto emulator = Bench::startEmulatorOnSample(work, [documents](const fs::path& repository) {
        fs::create_directories(repository / "tree/Bench");
        for (int i = 0; i < documents; ++i)
            std::ofstream(repository / "tree/Bench" / fmt::format("document-{:05}.txt", i))
                << std::string(std::size_t((i * 7919) % 997), 'x');
    });
    if (!emulator)
        return 1;
    // Declared before `gui`, which works through these services, and so destroyed after it.
    Bench::ConnectionServices connection;
    auto gui = Bench::loginAlice(connection.services, *emulator);
    if (!gui)
        return 1;
    Bench::defineListTags(*gui);
    QList<std::shared_ptr<Gui::ContentViewColumn>> columns;
    for (const auto& name : {WebDAV::PropertyNames::DisplayName, WebDAV::PropertyNames::GetContentLength,
                             WebDAV::PropertyNames::GetLastModified})
        columns.append(Gui::ContentViewPropertyColumn::createWithPropertyName(
            QString::fromStdString(name), gui->client(), &gui->imageCache(), {}));
    // Sort descriptors take the key name derived from a tag, not the tag name itself.
    const auto key = [](const std::string& tag) {
        return Gui::OCPropertyDef::keynameForTagName(QString::fromStdString(tag));
    };

    // The items keep working with this address, so it is declared outside the loop and outlives
    // the models of all runs.
    ShowEverything delegate;
    const auto folder = std::dynamic_pointer_cast<Gui::GuiDavFolder>(gui->davObjectFromUrl("/Bench/"));
    double bestRefresh = 1e9, bestPopulate = 1e9, bestName = 1e9, bestDate = 1e9, bestSize = 1e9,
           bestAgain = 1e9;
    // Overwritten by each run, so the printed value is that of the last run and not a minimum like
    // the times.
    std::size_t bytesPerRow = 0;
    for (int run = 0; run < runs; ++run) {
        // The folder object is shared by all runs and already has its children after the first.
        // Marking it again makes the next request a full refresh.
        folder->davFolder()->setNeedUpdate(DavClient::Recursive);
        // Wall time, unlike the other figures: the refresh is mostly work of the server and other
        // threads, which this thread's processor time would miss.
        auto start = std::chrono::steady_clock::now();
        gui->requestChildUpdate(folder);
        gui->nonBlockingWaitAllWithWarnAfter(120);
        bestRefresh = std::min(
            bestRefresh, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        // A new model and root item for each run, so no row can be reused and the populate wraps
        // all the children.
        auto model = std::make_unique<Gui::TreeViewItemModel>();
        model->setColumns(columns);
        auto item = Gui::FolderTreeViewItem::create(gui.get(), folder, &delegate);
        // Read once the model, its columns and the root item exist, so the difference taken below
        // leaves them out.
        const std::size_t heapBefore = heapInUse();
        double cpu = threadSeconds();
        // Setting the root item is what creates the rows, so this one call is the populate being
        // timed.
        model->setRootItem(item);
        bestPopulate = std::min(bestPopulate, threadSeconds() - cpu);
        if (model->rowCount() != documents) {
            std::fprintf(stderr, "the model has %d rows\n", model->rowCount());
            return 1;
        }
        // A whole-number division: 5,000,000 bytes over 10000 rows gives 500. It is read before
        // the wait below, so what the rows' own refreshes bring in is not charged to them.
        bytesPerRow = (heapInUse() - heapBefore) / std::size_t(documents);
        // The basic refreshes the new rows asked for.
        gui->nonBlockingWaitAllWithWarnAfter(120);

        // The sorts work on the same model one after another, so each starts from the order the
        // previous one left. The sort by size comes last and sets the order that the repopulate
        // starts from.
        for (auto [tag, best] : {std::pair{WebDAV::PropertyNames::DisplayName, &bestName},
                                 std::pair{WebDAV::PropertyNames::GetLastModified, &bestDate},
                                 std::pair{WebDAV::PropertyNames::GetContentLength, &bestSize}}) {
            cpu = threadSeconds();
            model->sortUsingDescriptors({{key(tag), false}});
            *best = std::min(*best, threadSeconds() - cpu);
        }

        // Keeps the node itself, not its position. After the repopulate, the row of the same
        // object must lead to this very node. An equal but newly made node would mean that the
        // rows were rebuilt.
        const auto first = model->itemForIndex(model->index(0, 0));
        // The files have not changed since the last refresh, so this one brings the same children
        // again. It is waited for outside the timed span, which then covers only matching them to
        // the existing rows.
        folder->davFolder()->setNeedUpdate();
        gui->requestChildUpdate(folder);
        gui->nonBlockingWaitAllWithWarnAfter(120);
        cpu = threadSeconds();
        model->populate();
        bestAgain = std::min(bestAgain, threadSeconds() - cpu);
        // Rows whose values compare the same may change places; each keeps its node.
        if (model->itemForIndex(model->indexForDavObject(first->rootDavObject())) != first ||
            model->rowCount() != documents) {
            std::fprintf(stderr, "the repopulate did not keep the rows\n");
            return 1;
        }
    }

    std::printf("documents                               %d\n", documents);
    std::printf("child refresh (request, parse, merge)   %.3f s\n", bestRefresh);
    std::printf("populate (processor)                    %.3f s  (%.2f us per row)\n", bestPopulate,
                bestPopulate * 1e6 / documents);
    std::printf("sort by name (processor)                %.3f s\n", bestName);
    std::printf("sort by date (processor)                %.3f s\n", bestDate);
    std::printf("sort by size (processor)                %.3f s\n", bestSize);
    std::printf("repopulate, nothing changed (processor) %.3f s  (%.2f us per row)\n", bestAgain,
                bestAgain * 1e6 / documents);
    std::printf("heap per row                            %zu bytes\n", bytesPerRow);
    // The connection goes first, while its server still runs. The emulator follows, before the
    // repository it works on is deleted.
    gui.reset();
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
