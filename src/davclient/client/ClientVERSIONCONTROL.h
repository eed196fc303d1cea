/*
 * Declares the bodiless VERSION-CONTROL request, which passes only method name and URL to its
 * base, and the static call that sends it.
 */
#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

class ClientVERSIONCONTROLImpl : public ClientSimpleRequestImpl
{
public:
    explicit ClientVERSIONCONTROLImpl(const Net::URL& url) : ClientSimpleRequestImpl("VERSION-CONTROL", url)
    {
    }
};

struct ClientVERSIONCONTROL
{
    static void send(const ConnectionPtr& connection, const Net::URL& url);
};

} // namespace VelLox::DavClient
