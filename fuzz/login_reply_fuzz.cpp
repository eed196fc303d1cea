// Arbitrary bytes as the server's reply to the login request, read as the connection reads it (status
// line, header, chunked or gzip body) from a peer that sends them in pieces of the first byte's size.
// The login values must come out of any header, and the body must read to its end or fail cleanly, at
// the latest at its memory limit.
#include "FuzzSupport.h"
#include "MemorySocket.h"

#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/SocketException.h"
#include "netlib/URL.h"

#include <chrono>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace VelLox;
    if (size < 1)
        return 0;
    auto socket = std::make_shared<Fuzz::MemorySocket>(Fuzz::text(data + 1, size - 1), data[0]);
    Net::HttpClientResponse response;
    // Small limits, so that inputs reach them (a gzip body inflates past 64 KiB from a few hundred bytes).
    Net::ReplyLimits limits;
    limits.memoryBytes = 65536;
    limits.errorTextBytes = 1024;
    response.setLimits(limits, std::chrono::milliseconds(1000));
    boost::system::error_code received;
    response.receive(socket, [&](boost::system::error_code ec, std::size_t) { received = ec; });
    if (received)
        return 0;

    DavClient::OptionsRequest request(Net::URL("http://127.0.0.1:1/"));
    request.processResponse(&response);
    auto client = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
    client->setUserCapabilities(request.m_capabilities);
    client->setPasswordRegex(request.m_passwordRegex, request.m_passwordRegexWarning);
    client->setAllowedVerbs(request.m_allowedMethods);
    client->setShareOptions(request.m_shareOptions);
    try {
        response.getBodyString();
    } catch (const Exception&) {
    } catch (const boost::system::system_error&) {
    } catch (const CryptoPP::Exception&) {
    }
    response.finish();
    return 0;
}
