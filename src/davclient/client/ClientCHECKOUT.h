/*
 * Binds the CHECKOUT method name to the shared simple request, and offers a static send for
 * callers needing no request object.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientCheckoutImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientCheckoutImpl(const Net::URL& url) : ClientSimpleRequestImpl("CHECKOUT", url) {}
};

struct ClientCHECKOUT
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
