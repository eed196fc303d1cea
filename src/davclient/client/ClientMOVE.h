/*
 * Declares the MOVE request, which keeps the target URL until the headers are written, and the
 * static call that sends it from the source URL.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientMOVEImpl : public ClientSimpleRequestImpl
{
public:
    ClientMOVEImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
};

struct ClientMOVE
{
    static void send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination);
};

} // namespace VelLox::DavClient
