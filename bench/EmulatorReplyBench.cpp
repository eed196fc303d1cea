// Round trips of small requests to the protocol emulator on one keep-alive connection: a PROPFIND of a
// folder's own properties (a small Multi-Status), a GET of a small document, a PROPFIND of a missing path
// (an error reply without a body) and a depth-1 PROPFIND of a folder of 2,000 documents (a chunked reply).
// Prints the median and the 90th percentile in milliseconds.
//   vellox_emulator_reply_bench [REQUESTS] [URL]      (default 100; without URL the tree's own emulator
//                                                     is started on its sample, with the large folder added)
// A URL names an emulator already running on a sample repository with user alice, to measure another one.
#include "BenchClock.h"
#include "BenchEmulator.h"
#include "common/Logger.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"

#include <cryptopp/filters.h>
#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using Bench::Clock;

// One request whose reply body is read to its end and dropped; a refusal is an answer too.
class Probe : public Net::HttpClientFunction
{
public:
    Probe(const std::string& method, const Net::URL& url, std::string depth, std::string body)
        : Net::HttpClientFunction(method, url), m_depth(std::move(depth)), m_body(std::move(body))
    {
    }
    void setRequestInformation(Net::HttpClientRequest* request) override
    {
        if (m_depth.empty())
            return;
        request->setHeader("Depth", m_depth);
        request->setHeader(boost::beast::http::field::content_type, "text/xml; charset=\"utf-8\"");
        request->addContent(m_body);
    }
    void processResponse(Net::HttpClientResponse* response) override
    {
        if (auto source = response->getBodySource()) {
            source->Attach(new CryptoPP::BitBucket);
            source->PumpAll();
        }
    }

private:
    std::string m_depth;
    std::string m_body;
};

const std::string s_propfindBody = R"(<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/><D:getlastmodified/><D:getcontentlength/></D:prop></D:propfind>)";

// Milliseconds of each of `requests` runs of the probe, sorted.
std::vector<double> roundTrips(Net::HttpClientConnection& connection, Probe& probe, int requests)
{
    std::vector<double> times;
    for (int i = 0; i < requests; ++i) {
        const auto start = Clock::now();
        try {
            connection.doRequest(&probe);
        } catch (const std::exception&) {
            // The error reply is what is measured.
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    StaticLog::setThreshold(StaticLog::LOGKEY_DEFAULT, ILogger::ERROR);
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    std::unique_ptr<Test::Emulator> emulator;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-reply-bench-{}", ::getpid());
    std::string base;
    if (argc > 2)
        base = argv[2];
    else {
        fs::create_directories(work);
        emulator = Bench::startEmulatorWithDocuments(work, 2000);
        if (!emulator)
            return 1;
        base = emulator->baseUrl();
    }
    if (base.back() != '/')
        base += '/';

    Net::HttpClientConnection connection;
    connection.init(Net::URL(base), "alice", "alice", true);
    struct Kind
    {
        const char* name;
        Probe probe;
    };
    std::vector<Kind> kinds = {
        {"small PROPFIND (depth 0)", Probe("PROPFIND", Net::URL(base + "Contents/"), "0", s_propfindBody)},
        {"small GET", Probe("GET", Net::URL(base + "Bench/document-00001.txt"), "", "")},
        {"error reply (404)", Probe("PROPFIND", Net::URL(base + "Contents/missing"), "0", s_propfindBody)},
        {"chunked PROPFIND (2,000)", Probe("PROPFIND", Net::URL(base + "Bench/"), "1", s_propfindBody)},
    };
    // The first request signs in.
    roundTrips(connection, kinds.front().probe, 1);
    std::printf("%-28s %10s %10s\n", "reply", "median_ms", "p90_ms");
    for (auto& kind : kinds) {
        const auto times = roundTrips(connection, kind.probe, requests);
        std::printf("%-28s %10.2f %10.2f\n", kind.name, times[times.size() / 2],
                    times[std::min(times.size() - 1, times.size() * 9 / 10)]);
    }
    emulator.reset();
    fs::remove_all(work);
    return 0;
}
