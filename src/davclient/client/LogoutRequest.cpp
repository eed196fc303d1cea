/*
 * Hands the method name LOGOUT and the URL to ClientSimpleRequestImpl.
 */
#include "davclient/client/LogoutRequest.h"

namespace VelLox::DavClient {

LogoutRequest::LogoutRequest(const Net::URL& url) : ClientSimpleRequestImpl("LOGOUT", url) {}

} // namespace VelLox::DavClient
