#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

// A copy without history: COPY with a "Destination" header, never over an existing object.
class ClientShallowCOPYImpl : public ClientSimpleRequestImpl
{
public:
    ClientShallowCOPYImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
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

} // namespace VelLox::DavClient
