/*
 * Declares the MKCOL request, which adds just its method name to the shared simple request, and
 * the call that sends it.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientMKCOLImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientMKCOLImpl(const Net::URL& url) : ClientSimpleRequestImpl("MKCOL", url) {}
};

struct ClientMKCOL
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
