// Placing many children into one folder of the cached tree, one at a time, as the paths that do so take
// them, for each COUNT:
//  - place:  COUNT document URLs through WebDavClient::getDocument into an empty folder (each search result);
//  - again:  the same URLs once more, every one found (a search run a second time);
//  - upload: COUNT names checked with findDocumentByName and then created, as an upload or copy does;
//  - trash:  the COUNT documents moved one by one into a second folder (move to trash, restore);
//  - search: a search of the protocol emulator finding COUNT documents, wall time from the start to the
//            finish (request, reply and placement), with its placement alone measured above.
// Processor time of this thread, best of RUNS, for the tree figures; the search is run once.
//   vellox_child_placement_bench [RUNS] [COUNT...]     (defaults 3 and 1000 10000 50000)
// SEARCH=0 leaves out the searches (no emulator).
#include "BenchClock.h"
#include "BenchEmulator.h"
#include "common/Logger.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchClient.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace VelLox;
using namespace VelLox::Bench;
namespace fs = std::filesystem;

struct TreeFigures
{
    double place = 1e9;
    double again = 1e9;
    double upload = 1e9;
    double trash = 1e9;
};

std::string documentName(int i)
{
    return fmt::format("document-{:05}.txt", i);
}

template <class Step> double timed(Step&& step)
{
    const double start = threadSeconds();
    step();
    return threadSeconds() - start;
}

bool treeOnce(int count, TreeFigures& best)
{
    auto client = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL("http://127.0.0.1:9/"), "alice", "alice", false);
    const Net::URL base = client->getCollection("/Bench/")->getUrl();
    std::vector<Net::URL> urls;
    urls.reserve(count);
    for (int i = 0; i < count; ++i)
        urls.push_back(base + documentName(i));

    best.place = std::min(best.place, timed([&] {
        for (const auto& url : urls)
            client->getDocument(url);
    }));
    best.again = std::min(best.again, timed([&] {
        for (const auto& url : urls)
            client->getDocument(url);
    }));
    const auto folder = client->getCollection("/Bench/");
    const auto uploads = client->getCollection("/Uploads/");
    best.upload = std::min(best.upload, timed([&] {
        for (int i = 0; i < count; ++i) {
            const std::string name = documentName(i);
            if (!uploads->findDocumentByName(name))
                uploads->createDocument(name);
        }
    }));
    const auto trash = client->getCollection("/Trash/alice/");
    const auto documents = folder->getDocumentList();
    best.trash = std::min(best.trash, timed([&] {
        for (const auto& document : documents) {
            trash->moveChild(document);
            document->setUrl(trash->getUrl() + document->getBaseFilename());
        }
    }));
    const bool whole = folder->getChildCount() == 0 && trash->getChildCount() == std::size_t(count) &&
                       uploads->getChildCount() == std::size_t(count) &&
                       trash->getDocumentList().back()->getBaseFilename() == documentName(count - 1);
    client->closedown();
    return whole;
}

struct Counter : DavClient::SearchClient::Listener
{
    void onFinish(const DavClient::SearchClientStatus& status) override { reason = status.getReason(); }
    void onResult(const std::shared_ptr<DavClient::DavObject>&) override { ++results; }
    std::atomic<int> results{0};
    std::string reason;
};

// Seconds of one search finding `count` documents; negative when it found another number.
double searchOnce(const fs::path& work, int count)
{
    const fs::path folder = work / fmt::format("search-{}", count);
    fs::create_directories(folder);
    const auto emulator = startEmulatorWithDocuments(folder, count);
    if (!emulator)
        return -1;
    auto client = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL(emulator->baseUrl()), "alice", "alice", false);
    auto search = DavClient::SavedSearch::create();
    search->setResultLimit(count);
    auto counter = std::make_shared<Counter>();
    auto searchClient = DavClient::SearchClient::create(client.get(), client->getCollection("/Bench/"), search);
    searchClient->addListener(counter);
    const auto start = Clock::now();
    searchClient->start();
    client->waitAll();
    const double seconds = secondsSince(start);
    const int found = counter->results;
    client->closedown();
    if (found != count) {
        std::fprintf(stderr, "the search found %d documents: %s\n", found, counter->reason.c_str());
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::ERROR);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    const char* searchSetting = std::getenv("SEARCH");
    const bool searches = !searchSetting || std::string(searchSetting) != "0";

    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-placement-bench-{}", ::getpid());
    fs::create_directories(work);
    int status = 0;
    std::printf("%8s %10s %10s %10s %10s %10s\n", "count", "place_s", "again_s", "upload_s", "trash_s",
                "search_s");
    for (const int count : counts) {
        TreeFigures figures;
        for (int run = 0; run < runs; ++run)
            if (!treeOnce(count, figures)) {
                std::fprintf(stderr, "the tree did not hold %d documents\n", count);
                status = 1;
            }
        const double search = searches ? searchOnce(work, count) : 0;
        if (search < 0)
            status = 1;
        std::printf("%8d %10.4f %10.4f %10.4f %10.4f %10.3f\n", count, figures.place, figures.again,
                    figures.upload, figures.trash, search);
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return status;
}
