// Refresh of one folder of many documents from the protocol emulator: the time of the listing request
// (server and transfer), of parsing the multistatus reply, of merging it into the cached tree (first into
// an empty folder, then again into the same objects), and the heap held per cached document.
//   vellox_refresh_bench [DOCUMENTS] [RUNS]      (defaults 10000 and 3; the best run counts, the first is
//   printed apart)
// The emulator's sample repository is copied and the documents are written into its tree/ before the
// emulator starts, so it takes them in as ordinary checked-in documents.
#include "BenchEmulator.h"
#include "BenchMeasure.h"
#include "common/ASyncJobQueue.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/RefreshManager.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientResponse.h"

#include <fmt/format.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using namespace VelLox::Bench;

// The folder listing the child refresh asks for, kept as text so parsing can be timed on its own.
class ListingText : public DavClient::ClientPROPFIND
{
public:
    using ClientPROPFIND::ClientPROPFIND;
    void processResponse(Net::HttpClientResponse* response) override { body = response->getBodyString(); }
    std::string body;
};

} // namespace

int main(int argc, char** argv)
{
    const int documents = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;

    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-refresh-bench-{}", ::getpid());
    fs::create_directories(work);
    auto emulator = startEmulatorWithDocuments(work, documents);
    if (!emulator)
        return 1;
    auto connection = std::make_shared<Net::HttpClientConnection>();
    connection->init(Net::URL(emulator->baseUrl()), "alice", "alice", false);
    const Net::URL folderUrl(emulator->baseUrl() + "Bench/");

    double bestRequest = 1e9, bestParse = 1e9, bestFirst = 1e9, bestAgain = 1e9, bestSubtree = 1e9;
    std::size_t bytesPerDocument = 0;
    // The first run stands for a client that lists the folder once: nothing is warm yet.
    double firstRequest = 0, firstParse = 0, firstMerge = 0, firstSubtree = 0;
    std::size_t firstBytesPerDocument = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        ListingText listing(connection, folderUrl, WebDAV::DEPTH_1);
        for (const auto* names : {&DavClient::BaseProperties::documentProperties(),
                                  &DavClient::BaseProperties::folderProperties(),
                                  &DavClient::BaseProperties::versionProperties()})
            for (const auto& name : *names)
                listing.addWantedProperty(name);
        listing.send();
        const double request = secondsSince(start);
        bestRequest = std::min(bestRequest, request);

        auto queue = std::make_shared<ASyncJobQueue>();
        auto root = DavClient::DavCollection::createRoot(Net::URL(emulator->baseUrl()));
        auto manager = DavClient::RefreshManager::create(queue, connection, root);
        auto folder = root->createCollection("Bench");
        const std::size_t heapBefore = heapInUse();
        {
            double cpu = threadSeconds();
            auto results = std::make_unique<DavClient::PropResults>(folderUrl);
            results->receiveBody(listing.body);
            const double parse = threadSeconds() - cpu;
            bestParse = std::min(bestParse, parse);
            if (results->getItems().size() != static_cast<std::size_t>(documents) + 1) {
                std::fprintf(stderr, "listing has %zu entries\n", results->getItems().size());
                return 1;
            }
            cpu = threadSeconds();
            manager->mergeChildren(folder, folderUrl, results->getItems());
            const double merge = threadSeconds() - cpu;
            bestFirst = std::min(bestFirst, merge);
            if (run == 0) {
                firstRequest = request;
                firstParse = parse;
                firstMerge = merge;
            }
            const auto first = folder->getDocumentList().front();
            cpu = threadSeconds();
            manager->mergeChildren(folder, folderUrl, results->getItems());
            bestAgain = std::min(bestAgain, threadSeconds() - cpu);
            if (folder->getDocumentList().size() != static_cast<std::size_t>(documents) ||
                folder->getDocumentList().front() != first) {
                std::fprintf(stderr, "the merge did not keep the documents\n");
                return 1;
            }
        }
        // What stays once the reply is gone: the objects, their properties and what those share of it.
        bytesPerDocument = (heapInUse() - heapBefore) / documents;
        if (run == 0)
            firstBytesPerDocument = bytesPerDocument;

        // The subtree refresh places the same listing through getDavObject's lookups; the reply is parsed
        // on the connection's thread, so this thread's time is the placing alone.
        auto subtreeRoot = DavClient::DavCollection::createRoot(Net::URL(emulator->baseUrl()));
        auto subtreeManager = DavClient::RefreshManager::create(queue, connection, subtreeRoot);
        const double cpu = threadSeconds();
        subtreeManager->runRecursiveChildUpdate(subtreeRoot->createCollection("Bench"), 0);
        const double subtree = threadSeconds() - cpu;
        bestSubtree = std::min(bestSubtree, subtree);
        if (run == 0)
            firstSubtree = subtree;
        queue->stop();
    }

    std::printf("documents                          %d\n", documents);
    std::printf("listing request (server, transfer) %.3f s\n", bestRequest);
    std::printf("parse of the reply (processor)     %.3f s  (%.2f us per document)\n", bestParse,
                bestParse * 1e6 / documents);
    std::printf("merge, empty folder (processor)    %.3f s  (%.2f us per document)\n", bestFirst,
                bestFirst * 1e6 / documents);
    std::printf("merge, same objects (processor)    %.3f s  (%.2f us per document)\n", bestAgain,
                bestAgain * 1e6 / documents);
    std::printf("subtree refresh placing (processor) %.3f s  (%.2f us per document)\n", bestSubtree,
                bestSubtree * 1e6 / documents);
    std::printf("heap per cached document           %zu bytes\n", bytesPerDocument);
    std::printf("first run: request %.3f s, parse %.3f s, merge into an empty folder %.3f s, subtree placing "
                "%.3f s, heap per cached document %zu bytes\n",
                firstRequest, firstParse, firstMerge, firstSubtree, firstBytesPerDocument);
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
