/*
 * Declares a rename request that carries a plain new name instead of a destination URL, and the
 * static call that sends it.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"
#include <string>

namespace VelLox::DavClient {

class ClientRENAMEImpl : public ClientSimpleRequestImpl
{
public:
    ClientRENAMEImpl(const Net::URL& url, const std::string& newName);
    void setRequestInformation(Net::HttpClientRequest* request) override;

private:
    std::string m_newName;
};

struct ClientRENAME
{
    // The new name goes out unchanged (blanks included).
    static void send(const ConnectionPtr& connection, const Net::URL& url, const std::string& newName);
};

} // namespace VelLox::DavClient
