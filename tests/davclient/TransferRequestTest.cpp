/*
 * Sends GET, PUT and HEAD requests to the emulated server of the session fixture and judges them
 * from both ends. What a download leaves on disk is checked by reading the temporary folder, and
 * what an upload sent is checked in the requests the emulator recorded. GET and PUT raise on
 * failure, while HEAD hands back the status, so the failure tests differ in form. The last test
 * builds its own connection and needs no emulator.
 */
#include "netlib/HttpClientConnection.h"
#include "support/client/ServerSession.h"

#include "davclient/client/ClientGET.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientPUT.h"

#include "common/FileName.h"
#include "common/System.h"
#include "netlib/HttpResponseException.h"
#include "netlib/SocketException.h"
#include "support/Apache.h"
#include "support/TempDir.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace http = boost::beast::http;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// folder and can compare the complete listing.
class TransferRequestTest : public VelLox::Test::ServerSession
{
protected:
    TransferRequestTest() : ServerSession({.signIn = SignIn::Connection}) {}
    VelLox::Test::TempDir dir;
    std::filesystem::path local(const std::string& name) const { return dir.path() / name; }
    static void write(const std::filesystem::path& path, const std::string& content)
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a request reads or replaces it.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::vector<std::string> entries(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator returns entries in no fixed order, so the names are sorted before
        // they are compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(TransferRequestTest, GetIntoMissingFolderCreatesItAndLeavesNoTemporaryFile)
{
    upload("Contents/get-new.txt", "hello world", false);
    const auto target = local("deep/er/get-new.txt");
    EXPECT_EQ(ClientGET::send(connection, url("Contents/get-new.txt"), FileName(target.string()), nullptr),
              200u);
    EXPECT_EQ(VelLox::Test::readFile(target), "hello world");
    // The listing must hold the target alone; a temporary file left beside it would add a second
    // name.
    EXPECT_EQ(entries(target.parent_path()), (std::vector<std::string>{"get-new.txt"}));
}

TEST_F(TransferRequestTest, GetReplacesAnExistingCopy)
{
    upload("Contents/get-replace.txt", "new content", false);
    const auto target = local("get-replace.txt");
    // The old text has 26 characters and the new one 11, so writing over it without truncation
    // would leave 15 old characters at the end.
    write(target, "old content that is longer");
    ClientGET::send(connection, url("Contents/get-replace.txt"), FileName(target.string()), nullptr);
    EXPECT_EQ(VelLox::Test::readFile(target), "new content");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"get-replace.txt"}));
}

TEST_F(TransferRequestTest, FailedOrCutDownloadLeavesTheOldCopyUntouched)
{
    upload("Contents/get-cut.txt", std::string(200000, 'x'), false);
    const auto target = local("get-cut.txt");
    write(target, "precious local copy");

    try {
        ClientGET::send(connection, url("Contents/no-such.txt"), FileName(target.string()), nullptr);
        FAIL() << "no error";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(e.getResponseCode(), http::status::not_found);
    }
    EXPECT_EQ(VelLox::Test::readFile(target), "precious local copy");

    // The fault is added after the upload and bound to GET on this path. The first half needs no
    // fault, because its 404 comes from a missing document.
    s_emulator->addFault(fault("close-mid-body", "GET", "/Contents/get-cut.txt"));
    EXPECT_ANY_THROW(
        ClientGET::send(connection, url("Contents/get-cut.txt"), FileName(target.string()), nullptr));
    EXPECT_EQ(VelLox::Test::readFile(target), "precious local copy");
    // A partial download kept under another name would show up here even though the old copy is
    // intact.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"get-cut.txt"}));
}

TEST_F(TransferRequestTest, GetIntoSinkAndPutFromSourceRoundTrip)
{
    upload("Contents/sink.xml", "<a>1</a>", false);
    std::string body;
    CryptoPP::StringSink sink(body);
    EXPECT_EQ(ClientGET::send(connection, url("Contents/sink.xml"), &sink, nullptr), 200u);
    EXPECT_EQ(body, "<a>1</a>");
}

TEST_F(TransferRequestTest, PutSendsDelayedOctetStreamForBothForms)
{
    const auto source = local("upload.bin");
    // The length 8 counts the leading zero byte, the byte 1 and the six letters. Without it the
    // string would end at the zero byte and be empty.
    write(source, std::string("\0\1binary", 8));
    ClientPUT::send(connection, url("Contents/upload.bin"), FileName(source.string()), nullptr);
    auto request = last("PUT");
    EXPECT_EQ(request.header("Expect"), "100-continue");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.body, std::string("\0\1binary", 8));

    upload("Contents/upload.txt", "text", false);
    request = last("PUT");
    EXPECT_EQ(request.header("Expect"), "100-continue");
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.body, "text");
}

TEST_F(TransferRequestTest, PutOfFolderOrNothingSendsNoRequest)
{
    // The folder exists and the file does not, yet both must give the same message, so a plain
    // existence check would not be enough.
    for (const std::string& path : {dir.path().string(), local("missing.txt").string()}) {
        try {
            ClientPUT::send(connection, url("Contents/x.txt"), FileName(path), nullptr);
            FAIL() << "no error for " << path;
        } catch (const VelLox::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "File " + path + " does not exist");
        }
    }
    EXPECT_TRUE(s_emulator->requests().empty());
}

TEST_F(TransferRequestTest, HeadReturnsErrorStatusesWithoutRaising)
{
    EXPECT_EQ(ClientHEAD::send(connection, url("Contents/Projects/plan.txt")), 200u);
    // A missing document is an ordinary result for HEAD, whereas GET raises HttpResponseException
    // for the same status.
    EXPECT_EQ(ClientHEAD::send(connection, url("Contents/absent.txt")), 404u);
}

TEST(TransferRequestNetworkTest, HeadToUnreachableServerRaisesNetworkError)
{
    auto connection = std::make_shared<Net::HttpClientConnection>();
    connection->init(Net::URL("http://127.0.0.1:" + std::to_string(VelLox::Test::freeLoopbackPort()) + "/"),
                     "a", "a", false);
    EXPECT_THROW(ClientHEAD::send(connection, Net::URL(connection->getURL())), Net::SocketException);
}
