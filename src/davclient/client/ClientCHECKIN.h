/*
 * Binds the CHECKIN method name to the shared simple request, and offers a static send for callers
 * needing no request object.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientCheckinImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientCheckinImpl(const Net::URL& url) : ClientSimpleRequestImpl("CHECKIN", url) {}
};

struct ClientCHECKIN
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
