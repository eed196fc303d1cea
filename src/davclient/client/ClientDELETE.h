/*
 * Declares the DELETE request, which adds just its method name to the shared simple request, and
 * the call that sends it.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientDeleteImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientDeleteImpl(const Net::URL& url) : ClientSimpleRequestImpl("DELETE", url) {}
};

struct ClientDELETE
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
