/*
 * Declares the UNCHECKOUT request, which adds nothing to its base but the method name, and the
 * static call that sends it.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientUncheckoutImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientUncheckoutImpl(const Net::URL& url) : ClientSimpleRequestImpl("UNCHECKOUT", url) {}
};

struct ClientUNCHECKOUT
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
