#pragma once

#include "davclient/client/PropResults.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/URL.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

using ConnectionPtr = std::shared_ptr<Net::HttpClientConnection>;

// Requests without body whose answer is not read; a status outside 2xx fails them with
// HttpResponseException from the connection.
class ClientSimpleRequestImpl : public Net::HttpClientFunction
{
public:
    ClientSimpleRequestImpl(const std::string& method, const Net::URL& url);
    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
};

class ClientCheckoutImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientCheckoutImpl(const Net::URL& url) : ClientSimpleRequestImpl("CHECKOUT", url) {}
};

class ClientUncheckoutImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientUncheckoutImpl(const Net::URL& url) : ClientSimpleRequestImpl("UNCHECKOUT", url) {}
};

class ClientCheckinImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientCheckinImpl(const Net::URL& url) : ClientSimpleRequestImpl("CHECKIN", url) {}
};

class ClientVERSIONCONTROLImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientVERSIONCONTROLImpl(const Net::URL& url) : ClientSimpleRequestImpl("VERSION-CONTROL", url)
    {
    }
};

class ClientDeleteImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientDeleteImpl(const Net::URL& url) : ClientSimpleRequestImpl("DELETE", url) {}
};

class ClientMKCOLImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientMKCOLImpl(const Net::URL& url) : ClientSimpleRequestImpl("MKCOL", url) {}
};

// COPY, MOVE and COMBINE: a source and a "Destination" header.
class ClientShallowCOPYImpl : public ClientSimpleRequestImpl
{
public:
    ClientShallowCOPYImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
};

class ClientMOVEImpl : public ClientSimpleRequestImpl
{
public:
    ClientMOVEImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
};

class ClientCOMBINEImpl : public ClientSimpleRequestImpl
{
public:
    ClientCOMBINEImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
};

class ClientRENAMEImpl : public ClientSimpleRequestImpl
{
public:
    ClientRENAMEImpl(const Net::URL& url, const std::string& newName);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    std::string m_newName;
};

// A copy with history: VERSION-CONTROL on the destination naming the source.
class ClientDeepCOPYImpl : public ClientSimpleRequestImpl
{
public:
    ClientDeepCOPYImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_source;
};

struct ClientCHECKOUT
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientUNCHECKOUT
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientCHECKIN
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientVERSIONCONTROL
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientDELETE
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientMKCOL
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};
struct ClientMOVE
{
    static void send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination);
};
struct ClientCOMBINE
{
    static void send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination);
};
struct ClientRENAME
{
    // The new name goes out unchanged (blanks included).
    static void send(const ConnectionPtr& connection, const Net::URL& url, const std::string& newName);
};

struct ClientCOPY
{
    static constexpr int s_deepCopyTimeoutSeconds = 20;

    static void sendShallowCopy(const ConnectionPtr& connection, const Net::URL& source,
                                const Net::URL& destination);
    // The server may still be copying when the answer does not come in time, or when it drops the
    // connection: then the copy counts as done only when the destination exists; otherwise the network
    // error is raised.
    static void sendDeepCopy(const ConnectionPtr& connection, const Net::URL& source,
                             const Net::URL& destination, int timeoutSeconds = s_deepCopyTimeoutSeconds);
};

// Ends the login; the caller ignores its failure.
class LogoutRequest : public ClientSimpleRequestImpl
{
public:
    explicit LogoutRequest(const Net::URL& url) : ClientSimpleRequestImpl("LOGOUT", url) {}
};

// The objects the user is notified about; run with the connection's doRequest.
class ClientLISTNOTIFICATIONS : public Net::HttpClientFunction
{
public:
    explicit ClientLISTNOTIFICATIONS(const Net::URL& url);
    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    const std::vector<PropResults::Item>& getResults() const { return m_results.getItems(); }
    std::int32_t getStatus() const { return m_status; }

private:
    PropResults m_results;
    std::int32_t m_status = 0;
};

} // namespace VelLox::DavClient
