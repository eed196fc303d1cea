#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

// Joins the source into the destination, named in the "Destination" header.
class ClientCOMBINEImpl : public ClientSimpleRequestImpl
{
public:
    ClientCOMBINEImpl(const Net::URL& source, const Net::URL& destination);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    Net::URL m_destination;
};

struct ClientCOMBINE
{
    static void send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination);
};

} // namespace VelLox::DavClient
