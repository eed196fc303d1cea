/*
 * Checks HTTP messages at both ends of a client connection: what a request looks like once it
 * reaches a server, and how a response turns into data or an exception. Request tests mostly go
 * through exchange(), which plays a local peer for a single request and hands back what arrived,
 * so they judge received messages rather than client state. Response tests script the peer's reply
 * and look at what the request object recorded or what doRequest threw. Two tests need no peer and
 * call the request or exception class directly.
 */
#include "HttpTestRequest.h"
#include "ScriptedHttpPeer.h"

#include "common/Exception.h"
#include "common/FileName.h"
#include "common/XML_Reader.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequestImpl.h"
#include "netlib/HttpResponseException.h"
#include "netlib/StreamedBodyWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace VelLox::Test {
namespace {

using Peer = ScriptedHttpPeer;

// Sends one request to a peer that answers 200 and returns what the peer received.
Peer::Request exchange(HttpTestRequest& request)
{
    Peer peer({{Peer::reply(200, "OK")}});
    Net::HttpClientConnection connection;
    connection.init(Net::URL(peer.url()), "", "", false);
    connection.doRequest(&request);
    // Returned by value, so the result outlives the local peer; at(0) throws if nothing was
    // received.
    return peer.requests().at(0);
}

TEST(HttpClientRequest, EmptyTargetIsSentAsSlash)
{
    HttpTestRequest request("GET", "");
    auto received = exchange(request);
    EXPECT_EQ(received.target, "/");
    // Only the address and the colon are compared, which keeps the test independent of the peer's
    // port.
    EXPECT_TRUE(received.header("host").starts_with("127.0.0.1:"));
}

TEST(HttpClientRequest, AddKeepsEarlierFieldsAndSetReplacesThem)
{
    HttpTestRequest added;
    added.fill = [](Net::HttpClientRequest* request) {
        request->addHeader("x-vellox-test", "1");
        request->addHeader("x-vellox-test", "2");
    };
    EXPECT_EQ(exchange(added).count("x-vellox-test"), 2u);

    HttpTestRequest replaced;
    replaced.fill = [](Net::HttpClientRequest* request) {
        request->addHeader("x-vellox-test", "1");
        request->addHeader("x-vellox-test", "2");
        // One set has to remove both earlier fields, leaving a count of 1 with the value 3.
        request->setHeader("x-vellox-test", "3");
        request->setHeader(boost::beast::http::field::user_agent, "Other");
    };
    auto received = exchange(replaced);
    EXPECT_EQ(received.count("x-vellox-test"), 1u);
    EXPECT_EQ(received.header("x-vellox-test"), "3");
    EXPECT_EQ(received.header("user-agent"), "Other");
}

TEST(HttpClientRequest, BodyFraming)
{
    TempDir dir;
    auto empty = dir.write("empty.bin", "");
    auto file = dir.write("file.bin", "file content");
    // Several pumps and a short last one, read straight into the body buffer.
    std::string large(3 * Net::StreamedBodyWriter::s_pumpSize + 7, '\0');
    // Neighbouring bytes always differ, so data shifted by one byte fails the comparison: index 0
    // gives 0, index 1 gives 7919 >> 5 = 247, and index 2 gives 494, which is 238 in the low byte.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 5);
    auto largeFile = dir.write("large.bin", large);
    struct Case
    {
        const char* name;
        std::function<void(Net::HttpClientRequest*)> fill;
        // Also decides whether Content-Length is expected, since a message carries one framing or
        // the other.
        bool chunked;
        std::string body;
    };
    // Content held in memory has a known length, and so does an absent body, while a file is
    // chunked even when it is empty.
    for (const auto& c : std::vector<Case>{
             {"memory", [](auto* r) { r->addContent("0123456789"); }, false, "0123456789"},
             {"no body", [](auto*) {}, false, ""},
             {"file", [&](auto* r) { r->setFile(FileName(file.string())); }, true, "file content"},
             {"empty file", [&](auto* r) { r->setFile(FileName(empty.string())); }, true, ""},
             {"large file", [&](auto* r) { r->setFile(FileName(largeFile.string())); }, true, large}}) {
        SCOPED_TRACE(c.name);
        HttpTestRequest request("PUT", "/doc");
        request.fill = c.fill;
        auto received = exchange(request);
        EXPECT_EQ(received.chunked, c.chunked);
        EXPECT_EQ(received.count("content-length"), c.chunked ? 0u : 1u);
        if (!c.chunked) {
            // The length counts body bytes: "10" for the memory case and "0" for no body.
            EXPECT_EQ(received.header("content-length"), std::to_string(c.body.size()));
        }
        EXPECT_EQ(received.body, c.body);
    }
}

TEST(HttpClientRequest, WideTextContentIsUnsupported)
{
    Net::HttpClientRequestImpl request(Net::URL("http://server.example/"));
    EXPECT_THROW(request.addContent(std::u32string(U"x")), UnimplementedException);
}

TEST(HttpClientResponse, StatusUnknownToBeastReadsAsZeroAndFails)
{
    // Beast has no enumerator for 299, so the code becomes status::unknown, whose value is 0, and
    // the text comes from Beast's own table instead of the peer's "Odd". Being in the 2xx range
    // does not make it a success.
    Peer peer({{Peer::reply(299, "Odd")}});
    Net::HttpClientConnection connection;
    connection.init(Net::URL(peer.url()), "", "", false);
    HttpTestRequest request;
    try {
        connection.doRequest(&request);
        FAIL() << "expected a failure";
    } catch (const Net::HttpResponseException& e) {
        EXPECT_EQ(static_cast<int>(e.getResponseCode()), 0);
        EXPECT_STREQ(e.what(), "<unknown-status>");
    }
    EXPECT_EQ(request.status, 0);
}

TEST(HttpClientResponse, XmlBodyIsParsedAndAMissingBodyIsAnError)
{
    class XmlRequest : public HttpTestRequest
    {
    public:
        void processResponse(Net::HttpClientResponse* response) override
        {
            // Caught inside the handler so that doRequest returns normally and the text can be
            // compared afterwards.
            try {
                docType = response->getXmlBody()->getDocType();
            } catch (const Net::HttpResponseException& e) {
                error = e.what();
            }
        }
        std::string docType, error;
    };
    // The second reply has neither Content-Length nor chunked coding, so under HTTP/1.1 its body
    // lasts until the connection closes, and here it is empty.
    Peer peer({{Peer::reply(207, "Multi-Status", "", "<D:multistatus xmlns:D=\"DAV:\"/>")},
               {"HTTP/1.1 200 OK\r\n\r\n"}});
    Net::HttpClientConnection connection;
    connection.init(Net::URL(peer.url()), "", "", false);
    XmlRequest withBody;
    connection.doRequest(&withBody);
    // The document type is the namespace URI, a slash and the local name; the prefix D does not
    // appear.
    EXPECT_EQ(withBody.docType, "DAV:/multistatus");
    XmlRequest withoutBody;
    connection.doRequest(&withoutBody);
    // Here the fixed text precedes the reason phrase, the reverse of the order that the exception
    // gives to its own text.
    EXPECT_EQ(withoutBody.error, "Missing XML Body: OK");
}

TEST(HttpResponseException, TextIsTheReasonPhraseAndTheGivenText)
{
    using boost::beast::http::status;
    struct Case
    {
        status code;
        std::string text, expected;
    };
    // An empty text yields the bare phrase, without a trailing colon.
    for (const auto& c :
         std::vector<Case>{{status::not_found, "", "Not Found"},
                           {status::unauthorized, "Authorization token has expired",
                            "Unauthorized: Authorization token has expired"},
                           {status::conflict, "Expected 100 Continue", "Conflict: Expected 100 Continue"}}) {
        Net::HttpResponseException e(c.code, c.text);
        EXPECT_EQ(e.what(), c.expected);
        EXPECT_EQ(e.getResponseCode(), c.code);
        EXPECT_TRUE(e.getServerMessage().empty());
    }
}

} // namespace
} // namespace VelLox::Test
