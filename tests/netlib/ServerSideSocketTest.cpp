#include "SocketTestSupport.h"
#include "TestCertificates.h"

#include "netlib/PlainClientSocketFactory.h"
#include "netlib/PlainSocket.h"
#include "netlib/SslClientFactory.h"
#include "netlib/SslContext.h"
#include "netlib/SslSocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <cryptopp/filters.h>

#include <gtest/gtest.h>

namespace {

using namespace VelLox;
using namespace VelLox::Test;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

template <typename Parser>
std::string readWholeBody(IoThread& io, Net::IUnbufferedSocket& socket, Parser& parser)
{
    return io.call([&] {
        std::string body;
        char block[1000];
        while (!parser.is_done()) {
            parser.get().body().data = block;
            parser.get().body().size = sizeof(block);
            boost::system::error_code ec;
            socket.read(parser, ec);
            body.append(block, sizeof(block) - parser.get().body().size);
            if (ec && ec != http::error::need_buffer)
                throw boost::system::system_error(ec);
        }
        return body;
    });
}

// Both ends of one exchange built on the socket classes: the server side reads the request and writes a
// chunked reply, as a peer made of these classes would.
class ServerSideSockets : public testing::TestWithParam<bool>
{
};

TEST_P(ServerSideSockets, ServeARequestWithAChunkedReply)
{
    const bool tls = GetParam();
    TempDir folder;
    TestCertificateAuthority authority(folder.path(), "ca");
    const TestCertificate certificate = authority.issue("DNS:localhost,IP:127.0.0.1");
    IoThread io;
    // The server side has a thread of its own: the client's blocking reads hold the client's.
    IoThread serverIo;

    tcp::acceptor acceptor(serverIo.executor(), tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    auto accepted = std::make_shared<std::promise<std::shared_ptr<Net::IUnbufferedSocket>>>();
    auto serverContext = std::make_shared<Net::SslContext>(Net::SslContext::Server);
    serverContext->context().use_certificate_chain(boost::asio::buffer(certificate.certificatePem));
    serverContext->context().use_private_key(boost::asio::buffer(certificate.keyPem),
                                             boost::asio::ssl::context::pem);
    acceptor.async_accept([&, accepted](boost::system::error_code ec, tcp::socket socket) {
        if (ec)
            return accepted->set_value(nullptr);
        if (!tls)
            return accepted->set_value(std::make_shared<Net::PlainSocket>(std::move(socket)));
        Net::SslSocket::async_accept(
            std::move(socket), serverContext, std::chrono::seconds(30),
            [accepted](boost::system::error_code ec, std::shared_ptr<Net::SslSocket> s) {
                accepted->set_value(ec ? nullptr : s);
            });
    });

    std::shared_ptr<Net::IClientSocketFactory> factory;
    if (tls)
        factory = Net::SslClientFactory::create(false, authority.file().string());
    else
        factory = std::make_shared<Net::PlainClientSocketFactory>();
    const Connected client = connectThrough(*factory, io, "127.0.0.1", acceptor.local_endpoint().port());
    ASSERT_FALSE(client.error) << client.error.message();
    auto serverFuture = accepted->get_future();
    ASSERT_EQ(serverFuture.wait_for(kTestPatience), std::future_status::ready);
    const auto server = serverFuture.get();
    ASSERT_NE(server, nullptr);
    // Both ends send a short write at once, not after the acknowledgement of what went before.
    for (auto* end : {client.socket.get(), server.get()}) {
        tcp::no_delay noDelay;
        end->socket().get_option(noDelay);
        EXPECT_TRUE(noDelay.value());
    }

    Net::StreamedRequest request{http::verb::put, "/up", 11};
    request.body().addContent("ping");
    request.content_length(4);
    Net::RequestSerializer requestWriter(request);
    ASSERT_FALSE(waitFor([&](auto done) { client.socket->writeRequest(requestWriter, done); }).error);

    server->setKeepAliveTimeout(std::chrono::seconds(30));
    Net::RequestParser requestParser;
    ASSERT_FALSE(waitFor([&](auto done) { server->readRequestHeader(requestParser, done); }).error);
    EXPECT_EQ(requestParser.get().method(), http::verb::put);
    EXPECT_EQ(readWholeBody(serverIo, *server, requestParser), "ping");

    // Many pumps of the body writer, the last one short: each goes out as one chunk, which the TLS socket
    // frames where the body bytes lie and sends once its records are made. A small send buffer: the
    // chunks find the socket full and wait for room.
    server->socket().set_option(tcp::socket::send_buffer_size(32 * 1024));
    std::string content;
    for (int i = 0; content.size() < 8 * Net::StreamedBodyWriter::s_pumpSize + 1000; ++i)
        content += std::to_string(i) + ",";
    Net::StreamedResponse response{http::status::ok, 11};
    response.chunked(true);
    response.body().setDataSource(std::make_shared<CryptoPP::StringSource>(content, false));
    // Read while it is written: the body need not fit in the sockets' buffers.
    auto replied = std::make_shared<std::promise<Transferred>>();
    serverIo.call([&] {
        server->writeResponse(response, [replied](boost::system::error_code ec, std::size_t n) {
            replied->set_value({ec, n});
        });
    });

    Net::ResponseParser responseParser;
    responseParser.body_limit(1 << 23);
    ASSERT_FALSE(waitFor([&](auto done) { client.socket->readResponseHeader(responseParser, done); }).error);
    EXPECT_TRUE(responseParser.get().chunked());
    EXPECT_EQ(readWholeBody(io, *client.socket, responseParser), content);
    auto repliedFuture = replied->get_future();
    ASSERT_EQ(repliedFuture.wait_for(kTestPatience), std::future_status::ready);
    const Transferred sent = repliedFuture.get();
    EXPECT_FALSE(sent.error) << sent.error.message();

    closeAndWait(*client.socket);
    closeAndWait(*server);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ServerSideSockets, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Tls" : "Plain";
                         });

} // namespace
