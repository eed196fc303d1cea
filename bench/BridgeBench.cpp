// The connection bridge with many objects, on the offscreen Qt platform:
//  - a search of the protocol emulator that finds DOCUMENTS documents: the results hopped from the job-queue
//    worker to the main thread in batches and appended to the result set (wall time from the start to the
//    owner's finish, from the first result on the main thread to the finish, and the main thread's processor
//    time);
//  - DOCUMENTS sortable objects sorted by a date tag and by name (processor time);
//  - the status images of DOCUMENTS documents carrying a pick-list tag whose choices have icons in the local
//    image folder: the first pass (choices read, image files loaded) and a later one (served from the cache).
//   vellox_bridge_bench [DOCUMENTS] [RUNS]      (defaults 10000 and 3; the best run counts)
// HOME points into a throw-away folder, which holds the working copies and the mirrored image folder.
#include "BenchClock.h"
#include "BenchEmulator.h"
#include "common/Logger.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/model/SortableDavObject.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/search/SearchResultOwner.h"
#include "guilib/search/SearchResults.h"
#include "platform/ModalGate.h"
#include "platform/QtAlerts.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "support/client/CachedTreeBuilder.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using namespace VelLox::Bench;

// Records what one search reports. searchOnce turns the event loop until `finished` is set, and
// prints `message` when the number of results is wrong. The flag is a plain bool, so
// onSearchFinish has to arrive on the thread that runs that loop.
struct Owner : Gui::SearchResultOwner
{
    void onSearchStatus(const QString& text) override { message = text; }
    void onSearchFinish() override { finished = true; }
    QString message;
    bool finished = false;
};

// The best figures in seconds over the runs of searchOnce. Each starts at 1e9, so the first good
// run replaces it. The three minima are kept separately and may come from different runs.
struct SearchFigures
{
    double total = 1e9;
    double fromFirstResult = 1e9;
    double mainThread = 1e9;
};

// One search of the emulator's Bench/ folder; false when it did not find every document.
bool searchOnce(Gui::GuiDavClient& connection, int documents, SearchFigures& best)
{
    // Declared before `results`, which holds a pointer to it, so it is destroyed after them.
    Owner owner;
    Gui::SearchResults results(&owner);
    auto search = DavClient::SavedSearch::create();
    // The limit equals the number of documents written, so the count check below can ask for
    // exactly that many.
    search->setResultLimit(documents);
    const auto folder = Gui::GuiDavObject::createWithObject(connection.client()->getCollection("/Bench/"));
    // This clock counts the calling thread only. The emulator's and the job worker's time stays
    // out of it, and so does the time this thread sleeps waiting for events.
    const double cpu = threadSeconds();
    const auto start = Clock::now();
    results.start(&connection, folder, search);
    // A default time point stands for "no result seen yet".
    Clock::time_point first{};
    while (!owner.finished) {
        // Sleeps until an event is there instead of spinning, which would add to the processor
        // time being measured. The check for the first result follows each round, so it also
        // catches results that arrive in the same round as the finish.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (first == Clock::time_point{} && results.count() > 0)
            first = Clock::now();
    }
    const double mainThread = threadSeconds() - cpu;
    const double total = secondsSince(start);
    // Checked before `best` is touched, so a run that found too few or too many documents leaves
    // the earlier figures as they were.
    if (results.count() != documents) {
        std::fprintf(stderr, "the search found %lld documents: %s\n", static_cast<long long>(results.count()),
                     owner.message.toStdString().c_str());
        return false;
    }
    best.total = std::min(best.total, total);
    best.fromFirstResult = std::min(best.fromFirstResult, secondsSince(first));
    best.mainThread = std::min(best.mainThread, mainThread);
    return true;
}

// The tag name serves as both of the first two arguments, so a definition made here reads the same
// in both places. taggedDocuments gives the result to the client as it is, while definition()
// wraps it for the sort keys.
std::shared_ptr<Properties::PropertyDef> coreDefinition(const std::string& tagName,
                                                        const Properties::PropertyTypePtr& type)
{
    return std::make_shared<Properties::PropertyDef>(tagName, tagName, type, true, true, true, true, false,
                                                     "", "", "", 0, 0, 0, "", false);
}

Gui::OCPropertyDefPtr definition(const std::string& tagName, const Properties::PropertyTypePtr& type)
{
    return Gui::OCPropertyDef::createWithTagDef(coreDefinition(tagName, type));
}

// Documents with a name, a date tag (every tenth without one) and a pick-list tag, in a random order.
std::shared_ptr<DavClient::WebDavClient> taggedDocuments(int documents)
{
    // With a day from 1 to 28, each of these months gives a date that exists, February included.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Capitalised and lower-case words are mixed, so the sort by name meets both.
    static const char* const words[] = {"Offer", "invoice", "Report", "minutes", "Plan", "contract"};
    static const char* const extensions[] = {"pdf", "docx", "txt", "xlsx"};
    static const char* const states[] = {"Urgent", "Done", "Waiting", "Lost", "Plain"};
    // The fixed seed gives the same names, dates and states for a given count, so figures of
    // separate runs can be compared. The generator returns unsigned values, so the remainders
    // below stay valid array indexes.
    std::mt19937 random(1);
    Test::CachedTreeBuilder builder({.localFiles = DavClient::WebDavClient::KeepLocalFiles});
    for (int i = 0; i < documents; ++i) {
        // The loop index is part of the name and keeps the paths distinct even when the random
        // parts agree: "Report 120 7.pdf" and "Report 120 8.pdf" are two documents.
        const std::string name =
            fmt::format("{} {} {}.{}", words[random() % 6], random() % 5000, i, extensions[random() % 4]);
        // About one document in eight is checked out to bob, so the image passes also meet
        // checked-out documents.
        Test::CachedNode node{.path = "/Contents/Bench/" + name,
                              .properties = {{WebDAV::PropertyNames::DisplayName, name},
                                             {"VELLOX:/status", states[random() % 5]}},
                              .versions = {"1"},
                              .checkedOutTo = random() % 8 == 0 ? "bob" : ""};
        // Documents 0, 10, 20 and so on get no date, so the date sort also has to place objects
        // without a value.
        if (i % 10 != 0)
            node.properties.emplace_back("VELLOX:/due",
                                         fmt::format("Mon, {:02} {} {} {:02}:{:02}:00 GMT", 1 + random() % 28,
                                                     months[random() % 12], 2000 + random() % 25,
                                                     random() % 24, random() % 60));
        builder.add(node);
    }
    auto client = builder.build();
    // The documents carry the capitalised spelling from `states`, which is the second argument
    // here, not the lower-case first one. A state added to that array needs an entry here as well.
    auto pickList = Properties::PickListType::createSingle();
    pickList->addValue("urgent", "Urgent", "urgent.png", true);
    pickList->addValue("done", "Done", "done.png", true);
    pickList->addValue("waiting", "Waiting", "waiting.png", true);
    pickList->addValue("lost", "Lost", "lost.png", true); // no such file: the document image
    pickList->addValue("plain", "Plain", "", true);
    Properties::PropertyDefList definitions;
    definitions.push_back(coreDefinition("VELLOX:/status", pickList));
    client->setMetaTagDefList(definitions);
    const QString images = QString::fromStdString(client->getLocalPath().str()) + "/VelLoxConfig/Images/";
    // QImage::save does not create folders, so the path has to exist before the icons are written.
    QDir().mkpath(images);
    int shade = 0;
    // Three pick-list icons, two icons named after extensions and one checked-out variant. The
    // names lost.png, txt.png and xlsx.png are left out, so the cache also meets documents without
    // a matching file here.
    for (const char* icon :
         {"urgent.png", "done.png", "waiting.png", "pdf.png", "docx.png", "pdf_chkdout.png"}) {
        // A QImage made from a size has undefined pixels until it is filled.
        QImage image(16, 16, QImage::Format_ARGB32);
        // The hue grows by 50 for each icon, from 50 to 300 over the six. QColor takes hues up to
        // 359, so an eighth icon would need a smaller step.
        image.fill(QColor::fromHsv(shade += 50, 200, 200));
        image.save(images + icon);
    }
    return client;
}

// Wraps each document of the folder anew, in the order the tree lists them. `props` is shared by
// all rows and supplies the definitions whose keys they are sorted by.
QList<Gui::SortableDavObject> rowsOf(const std::shared_ptr<DavClient::WebDavClient>& client,
                                     const std::shared_ptr<const Gui::PropertyDefArray>& props)
{
    QList<Gui::SortableDavObject> rows;
    for (const auto& document : client->getCollection("/Contents/Bench/")->getDocumentList())
        rows.append(Gui::SortableDavObject(Gui::GuiDavObject::createWithObject(document), props));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    // Every request line on standard error would be timed with the search.
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::ERROR);

    // The process id keeps runs started at the same time in separate folders.
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-bridge-bench-{}", ::getpid());
    fs::create_directories(work / "home");
    // HOME and the Qt platform have to be set before QApplication is constructed, because Qt picks
    // its platform plugin there.
    setenv("HOME", (work / "home").c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    auto emulator = startEmulatorWithDocuments(work, documents);
    if (!emulator)
        return 1;

    Platform::QtMainThread mainThread;
    Platform::ModalGate modalGate;
    Platform::ThreadedNotificationCenter center(mainThread, modalGate);
    Platform::QtAlerts alerts(modalGate);
    // Holds plain pointers to the objects above. They are declared before the connection that uses
    // them and so outlive it.
    Platform::Services services;
    services.mainThread = &mainThread;
    services.modalGate = &modalGate;
    services.threadedNotificationCenter = &center;
    services.alerts = &alerts;
    SearchFigures search;
    {
        // The connection lives in its own block, so it is gone before the emulator it talks to is
        // destroyed.
        Gui::GuiDavClient connection(services);
        connection.setHost("127.0.0.1", "Bench", emulator->port(), 0, "alice", "alice", false, false, false);
        connection.client()->setServices(DavClient::ClientServices::create());
        connection.startTask(DavClient::LoginTask::create(connection.client()));
        if (!connection.nonBlockingWaitAllWithWarnAfter(30) || !connection.isConnected()) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
        // The runs share one connection, so the login is outside the figures.
        for (int run = 0; run < runs; ++run)
            if (!searchOnce(connection, documents, search))
                return 1;
    }
    // From here on the work is on a tree built in this process, which needs no server.
    emulator.reset();

    const auto client = taggedDocuments(documents);
    const auto props = std::make_shared<const Gui::PropertyDefArray>(QList<Gui::OCPropertyDefPtr>{
        definition("VELLOX:/due", Properties::DatePropertyType::create()),
        definition(WebDAV::PropertyNames::DisplayName, Properties::StringPropertyType::create())});
    // The positions follow the list above: 0 is the date tag, 1 the name.
    const QString dateKey = props->objectAtIndex(0)->keyname();
    const QString nameKey = props->objectAtIndex(1)->keyname();
    double bestDate = 1e9, bestName = 1e9;
    for (int run = 0; run < runs; ++run) {
        // Each key comes with a pointer to its own best time, so one loop body measures both
        // sorts.
        for (auto [key, best] : {std::pair{dateKey, &bestDate}, std::pair{nameKey, &bestName}}) {
            // Rebuilt before each sort and outside the timed span. Sorting the rows of the
            // previous run again would measure input already in order.
            auto rows = rowsOf(client, props);
            const double cpu = threadSeconds();
            Gui::SortableDavObject::sortUsingDescriptors(rows, {{key, true}});
            *best = std::min(*best, threadSeconds() - cpu);
            // Compares only the two ends: after an ascending sort, the first value must not be
            // greater than the last. The count shows that no row was lost.
            if (rows.size() != documents ||
                rows.front().valueForKey(key).compare(rows.back().valueForKey(key)) > 0) {
                std::fprintf(stderr, "the rows are not sorted by %s\n", key.toStdString().c_str());
                return 1;
            }
        }
    }

    // Wrapped once and kept, so each pass asks for the images of the same objects and wrapping
    // them is not timed.
    QList<Gui::GuiDavObjectPtr> objects;
    for (const auto& document : client->getCollection("/Contents/Bench/")->getDocumentList())
        objects.append(Gui::GuiDavObject::createWithObject(document));
    double firstPass = 0, bestLater = 1e9;
    int custom = 0;
    {
        Gui::StatusImageCache cache(client);
        // Makes one pass more than `runs`: with 3, pass 0 fills the new cache and passes 1 to 3
        // give the best later time.
        for (int run = 0; run <= runs; ++run) {
            const double cpu = threadSeconds();
            for (const auto& object : objects)
                if (cache.imageForDavObject(object, false).isNull())
                    return 1;
            const double pass = threadSeconds() - cpu;
            if (run == 0)
                firstPass = pass;
            else
                bestLater = std::min(bestLater, pass);
        }
        // Counted after the timed passes, so the extra lookups add to neither figure.
        for (const auto& object : objects)
            custom += cache.chooseForDavObject(object, false, false).custom ? 1 : 0;
    }

    std::printf("documents                                  %d\n", documents);
    std::printf("search, start to finish (wall)             %.3f s\n", search.total);
    std::printf("search, first result to finish (wall)     %.3f s\n", search.fromFirstResult);
    // Seconds times 1e6 over the number of documents: 0.05 s for 10000 documents prints as 5.00 us
    // each.
    std::printf("search, main thread (processor)            %.3f s  (%.2f us per result)\n",
                search.mainThread, search.mainThread * 1e6 / documents);
    std::printf("sort by a date tag (processor)             %.3f s  (%.2f us per object)\n", bestDate,
                bestDate * 1e6 / documents);
    std::printf("sort by name (processor)                   %.3f s  (%.2f us per object)\n", bestName,
                bestName * 1e6 / documents);
    std::printf("status images, first pass (processor)      %.3f s  (%.2f us per document, %d custom)\n",
                firstPass, firstPass * 1e6 / documents, custom);
    std::printf("status images, cached (processor)          %.3f s  (%.2f us per document)\n", bestLater,
                bestLater * 1e6 / documents);
    fs::remove_all(work);
    return 0;
}
