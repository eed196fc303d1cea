// Downloads or uploads one file through HttpClientConnection and prints the bytes moved and the rate.
//   vellox_http_bench get URL
//   vellox_http_bench put URL FILE
// HTTPS certificates are not checked (the benchmark server's certificate is made on the spot).
#include "common/FileName.h"
#include "common/Logger.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"

#include <cryptopp/filters.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using namespace VelLox;

// Counts the body as it streams into a sink that throws it away, so the rate is not slowed by
// writing a file to disk.
class Download : public Net::HttpClientFunction
{
public:
    explicit Download(const Net::URL& url) : Net::HttpClientFunction("GET", url) {}
    void setRequestInformation(Net::HttpClientRequest*) override {}
    void processResponse(Net::HttpClientResponse* response) override
    {
        auto source = response->getBodySource();
        // With no body source the count stays 0, and the run is still reported as a success with 0
        // bytes.
        if (!source)
            return;
        // An attached filter belongs to the object it is attached to: the source owns the meter
        // and the meter owns the BitBucket, so neither is deleted here. The total has to be read
        // while source is still held.
        auto* meter = new CryptoPP::MeterFilter(new CryptoPP::BitBucket);
        source->Attach(meter);
        source->PumpAll();
        bytes = meter->GetTotalBytes();
    }
    std::uint64_t bytes = 0;
};

class Upload : public Net::HttpClientFunction
{
public:
    Upload(const Net::URL& url, std::string file)
        : Net::HttpClientFunction("PUT", url), m_file(std::move(file))
    {
    }
    void setRequestInformation(Net::HttpClientRequest* request) override
    {
        request->setHeader(boost::beast::http::field::content_type, "application/octet-stream");
        request->setFile(FileName(m_file));
        request->setDelayBody();
    }
    void processResponse(Net::HttpClientResponse*) override {}

private:
    std::string m_file;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::string(argv[1]) == "put" && argc < 4)) {
        std::fprintf(stderr, "usage: %s get URL | put URL FILE\n", argv[0]);
        return 2;
    }
    VelLox::StaticLog::setThreshold(VelLox::StaticLog::LOGKEY_DEFAULT, VelLox::ILogger::ERROR);
    std::string mode = argv[1];
    Net::URL url(argv[2]);
    Net::HttpClientConnection connection;
    connection.init(url, "", "", true);
    // Started after init, so setting up the connection object is left out, while everything
    // doRequest does is included.
    auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    try {
        if (mode == "get") {
            Download download(url);
            connection.doRequest(&download);
            bytes = download.bytes;
        } else {
            Upload upload(url, argv[3]);
            connection.doRequest(&upload);
            // The upload side counts nothing itself; the size on disk stands for the bytes sent.
            // It is read only once doRequest has returned without throwing, and a failure to read
            // it ends in the same handler.
            bytes = std::filesystem::file_size(argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), e.what());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 1048576 is 1024 * 1024, so 52428800 bytes in 0.5 s print as 100.0 MiB/s. The finished text
    // goes in as an argument of "%s", so printf does not interpret it as a format.
    std::printf(
        "%s", fmt::format("{} bytes in {:.3f} s: {:.1f} MiB/s\n", bytes, seconds, bytes / seconds / 1048576.0)
                  .c_str());
    return 0;
}
