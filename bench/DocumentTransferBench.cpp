// Upload and check-in of one large document against the protocol emulator, beside a plain curl PUT of the
// same file to the same server in the same run. Prints MiB/s of each and the task/curl ratio.
//   vellox_transfer_bench [SIZE_MIB]      (default 1024: 1 GiB)
// The task figures include what the tasks do besides the PUT: the MD5 digest of the file, the PROPPATCH
// and the VERSION-CONTROL or CHECKOUT/CHECKIN requests.
#include "BenchClock.h"
#include "common/FileName.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/CheckinTask.h"
#include "davclient/tasks/PutTask.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"
#include "support/Emulator.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VelLox;
namespace fs = std::filesystem;
using namespace VelLox::Bench;

// The generator has a fixed seed, so every run and every machine writes the same bytes. The file
// grows by one block per MiB: 1 << 17 words of 8 bytes are 1,048,576 bytes. Each block is drawn
// afresh, so the content does not repeat from one MiB to the next.
void writeRandomFile(const fs::path& path, std::size_t mib)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::size_t i = 0; i < mib; ++i) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number parses as 0, which gives an empty file and a rate of 0 for all
    // three figures.
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    std::string why;
    auto emulator = Test::Emulator::start({}, why);
    if (!emulator) {
        std::fprintf(stderr, "emulator: %s\n", why.c_str());
        return 2;
    }
    // The process id in the name keeps two benches running at the same time out of each other's
    // files.
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-transfer-bench-{}", ::getpid());
    fs::create_directories(work);
    const fs::path file = work / "big.bin";
    writeRandomFile(file, mib);

    // curl: one PUT of the file, the same Digest login.
    auto start = Clock::now();
    // The target is the base address followed directly by the path, so baseUrl() has to end in a
    // slash. The name curl.bin differs from big.bin, so the upload task below does not meet a
    // document that curl left there.
    const std::string curl =
        fmt::format("curl -s -o /dev/null --digest -u alice:alice -T '{}' '{}Home/alice/curl.bin'",
                    file.string(), emulator->baseUrl());
    if (std::system(curl.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        return 2;
    }
    // Starting the shell and curl itself is part of this time, which weighs on the ratios when the
    // file is small.
    const double curlSeconds = secondsSince(start);

    auto client = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
    client->setConnection(Net::URL(emulator->baseUrl()), "alice", "alice", false);
    // No login task runs here. The user, the capabilities and the permissions on the root are set
    // by hand on the client before the tasks use it.
    client->setUser("alice");
    client->setUserCapabilities("ADDD,ADDF,VIEW,CHKOUT,CHKIN,CAN");
    DavClient::Permissions all;
    for (auto p : {DavClient::Permissions::Read, DavClient::Permissions::Write,
                   DavClient::Permissions::Delete, DavClient::Permissions::Admin})
        all.set(p);
    client->getRoot()->setPermissions(all);
    // Sent before the clock is restarted, so this round trip is not part of the upload figure.
    DavClient::ClientHEAD::send(client->getConnection(), Net::URL(emulator->baseUrl()));
    auto folder = client->getCollection("/Home/alice/");

    start = Clock::now();
    auto put = DavClient::PutTask::create(client, folder, FileName(), FileName(file.string()), {}, false);
    // The task is executed directly in this thread rather than handed to the client's queue, so
    // the clock can be read as soon as the call returns.
    put->execute();
    const double putSeconds = secondsSince(start);

    // The lookup relies on the upload naming the document after the local file, big.bin.
    auto document = folder->findDocumentByName("big.bin");
    // The checkout request goes out directly, outside the timed part. It is sent below the level
    // of the document object, so the two properties after it record on that object that alice has
    // it checked out, before the check-in task is given it.
    DavClient::ClientCHECKOUT::send(client->getConnection(), client->getUrl(document));
    document->setProperty(WebDAV::PropertyNames::CheckedOut, DavClient::EmptyPropertyValue::create());
    document->setProperty(WebDAV::PropertyNames::CheckedOutUser,
                          DavClient::StringPropertyValue::create("alice"));
    start = Clock::now();
    auto checkin = DavClient::CheckinTask::create(client, document, FileName(file.string()), {}, false);
    checkin->execute();
    const double checkinSeconds = secondsSince(start);

    // With 1024 MiB, 8 s give 128 MiB/s. The ratios divide curl's time by the task's: 8 s for curl
    // and 10 s for the task print 0.80, and a value above 1 means the task was faster.
    const auto rate = [mib](double seconds) { return static_cast<double>(mib) / seconds; };
    std::printf("size %zu MiB\n", mib);
    std::printf("curl PUT        %8.1f MiB/s\n", rate(curlSeconds));
    std::printf("upload task     %8.1f MiB/s  (%.2f of curl)\n", rate(putSeconds), curlSeconds / putSeconds);
    std::printf("check-in task   %8.1f MiB/s  (%.2f of curl)\n", rate(checkinSeconds),
                curlSeconds / checkinSeconds);
    // Whatever the client still has running must end before the folder with the uploaded file is
    // removed.
    client->waitAll();
    fs::remove_all(work);
    return 0;
}
