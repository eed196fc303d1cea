#pragma once

#include <string>

// Negotiate (SPNEGO/Kerberos) tokens for HTTP authorisation, made with the user's Kerberos credentials
// through the system GSS-API. One token is cached for the whole process.
namespace VelLox::Kerberos {

// Service name to ask for instead of "host@<server host>"; an empty text returns to that default.
void setPrincipal(const std::string& principal);

// The service name the cached token was made for.
std::string getLastPrincipal();

// The Base64 GSS-API initial context token for the service on `host`: the cached one unless `force` is set
// or the service name changed. Never throws; an empty text when no token can be made (no credentials, no
// principal for the service, no KDC reachable), in which case the next call tries again.
// Safe to call from any thread.
std::string getTGT(bool force, const std::string& host);

} // namespace VelLox::Kerberos
