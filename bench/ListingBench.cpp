// The client's listing of one folder into its cached tree, for bench/listing.sh.
//   vellox_listing_bench body FOLDER_URL   prints the PROPFIND body the child refresh sends
//   vellox_listing_bench list FOLDER_URL   lists the folder once into a fresh tree and prints one line:
//       wall_s cpu_s peak_rss_kib children heap_per_child text_per_child merge_us_per_child
//   vellox_listing_bench synthetic COUNT   reads a made-up reply of COUNT bare responses (no server) into a
//       tree and prints the peak RSS beside what the tree keeps and the reply's size
//   vellox_listing_bench parse FILE        reads a saved reply (no server) several times and prints the
//       parser's best time, its speed and the time per response
// Heap per child is what the cached tree keeps once the reply is gone, less the property text it holds;
// the merge figure is the processor time of merging a second listing into an empty folder.
#include "BenchClock.h"
#include "common/Logger.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/RefreshManager.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"

#include <fmt/format.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

using VelLox::Bench::threadSeconds;

using namespace VelLox;
using Clock = std::chrono::steady_clock;

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Keeps the body a request function writes; nothing is sent.
class BodyRecorder : public Net::HttpClientRequest
{
public:
    void setCommand(std::string_view, std::string_view) override {}
    void setCommand(std::string_view, const Net::URL&) override {}
    void addHeader(boost::beast::http::field, std::string_view) override {}
    void addHeader(std::string_view, std::string_view) override {}
    void setHeader(boost::beast::http::field, std::string_view) override {}
    void setHeader(std::string_view, std::string_view) override {}
    void addContent(const std::string& content) override { body += content; }
    void addContent(const std::u32string&) override {}
    void setFile(const FileName&) override {}
    void setDataSource(std::shared_ptr<CryptoPP::Source>) override {}
    void setMonitor(Net::TransferMonitor*) override {}
    void setDelayBody() override {}

    std::string body;
};

// The request updateChildren sends for the folder.
void addListingNames(DavClient::PropFinder& request, const DavClient::RefreshManager& manager,
                     const std::shared_ptr<DavClient::DavCollection>& folder)
{
    for (const auto& names :
         {DavClient::BaseProperties::documentProperties(), DavClient::BaseProperties::folderProperties(),
          DavClient::BaseProperties::versionProperties(), manager.getBasicProperties()})
        for (const auto& name : names)
            request.addWantedProperty(name);
    DavClient::addViewColumns(request, folder);
}

std::size_t propertyText(const std::shared_ptr<DavClient::DavObject>& object)
{
    std::lock_guard lock(object->propertyMutex());
    std::size_t size = 0;
    for (const auto& [name, value] : object->getProperties())
        size += value.getUtf8().size();
    return size;
}

std::size_t residentKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss);
}

int synthetic(int count)
{
    const Net::URL folderUrl("http://127.0.0.1:1/big/");
    std::string body = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
    for (int i = 0; i < count; ++i)
        body += fmt::format("<D:response><D:href>/big/d{:07}</D:href></D:response>\n", i);
    body += "</D:multistatus>";
    auto root = DavClient::DavCollection::createRoot(Net::URL("http://127.0.0.1:1/"));
    auto manager = DavClient::RefreshManager::create(nullptr, nullptr, root);
    auto folder = root->createCollection("big");
    const std::size_t residentBefore = residentKib();
    const std::size_t heapBefore = mallinfo2().uordblks;
    {
        DavClient::PropResults results(folderUrl);
        results.receiveBody(body);
        manager->mergeChildren(folder, folderUrl, results.getItems());
    }
    const std::size_t kept = mallinfo2().uordblks - heapBefore;
    const std::size_t peak = residentKib() - residentBefore;
    fmt::print(
        "responses {}, reply {:.1f} MiB, tree kept {:.1f} MiB ({} bytes per object), peak RSS above the "
        "start {:.1f} MiB, so {:.1f} MiB above the tree and the reply\n",
        folder->getChildCount(), body.size() / 1048576.0, kept / 1048576.0, kept / count, peak / 1024.0,
        (peak * 1024.0 - kept - body.size()) / 1048576.0);
    return 0;
}

int parse(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Net::URL folderUrl("http://127.0.0.1:1/big/");
    constexpr int s_runs = 7;
    double best = 1e9;
    std::size_t items = 0;
    for (int run = 0; run < s_runs; ++run) {
        DavClient::PropResults results(folderUrl);
        const double start = threadSeconds();
        results.receiveBody(body);
        best = std::min(best, threadSeconds() - start);
        items = results.getItems().size();
    }
    if (items == 0) {
        std::fprintf(stderr, "the reply holds no responses\n");
        return 1;
    }
    fmt::print("responses {}, reply {:.1f} MiB, parse {:.4f} s, {:.0f} MB/s, {:.2f} us per response\n", items,
               body.size() / 1048576.0, best, body.size() / best / 1e6, best * 1e6 / items);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: vellox_listing_bench body|list FOLDER_URL | synthetic COUNT | parse FILE\n");
        return 2;
    }
    // The figures go to standard output; the log would mix with them.
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::NO_LOG);
    const std::string mode = argv[1];
    if (mode == "synthetic")
        return synthetic(std::stoi(argv[2]));
    if (mode == "parse")
        return parse(argv[2]);
    const Net::URL folderUrl(argv[2]);
    const Net::URL rootUrl(folderUrl.getProtocol(), folderUrl.getServer(), "/", folderUrl.getPort());

    auto connection = std::make_shared<Net::HttpClientConnection>();
    connection->init(rootUrl, "", "", false);
    auto root = DavClient::DavCollection::createRoot(rootUrl);
    auto manager = DavClient::RefreshManager::create(nullptr, connection, root);
    const std::string folderName = folderUrl.getPath().substr(1, folderUrl.getPath().size() - 2);

    if (mode == "body") {
        DavClient::ClientPROPFIND request(connection, folderUrl, WebDAV::DEPTH_1);
        addListingNames(request, *manager, root->createCollection(folderName));
        BodyRecorder recorder;
        request.setRequestInformation(&recorder);
        std::cout << recorder.body;
        return 0;
    }

    // The connection is opened first, so its buffers are not counted as the tree's.
    {
        DavClient::ClientPROPFIND warm(connection, rootUrl, WebDAV::DEPTH_0);
        warm.send();
    }
    auto folder = root->createCollection(folderName);
    const std::size_t heapBefore = mallinfo2().uordblks;
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    manager->updateChildren(folder);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = processSeconds() - cpuStart;
    const std::size_t heapKept = mallinfo2().uordblks - heapBefore;

    std::size_t children = 0, text = 0;
    for (const auto& child : folder->getChildren()) {
        ++children;
        text += propertyText(child);
    }
    if (children == 0) {
        std::fprintf(stderr, "the folder listed no children\n");
        return 1;
    }

    DavClient::ClientPROPFIND again(connection, folderUrl, WebDAV::DEPTH_1);
    addListingNames(again, *manager, folder);
    again.send();
    auto empty = root->createCollection(folderName + "-merge");
    const double mergeStart = threadSeconds();
    manager->mergeChildren(empty, folderUrl, again.getResults());
    const double merge = threadSeconds() - mergeStart;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("{:.4f} {:.4f} {} {} {} {} {:.3f}\n", wall, cpu, usage.ru_maxrss, children,
               static_cast<long long>(heapKept / children) - static_cast<long long>(text / children),
               text / children, merge * 1e6 / children);
    return 0;
}
