#pragma once

#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

// Ends the login; the caller ignores its failure.
class LogoutRequest : public ClientSimpleRequestImpl
{
public:
    explicit LogoutRequest(const Net::URL& url);
};

} // namespace VelLox::DavClient
