#pragma once

namespace VelLox::DavClient {

// The preview caches of the saved servers.
class QLCache
{
public:
    // Removes the files of every saved server's preview cache last changed more than `maxAgeSeconds` ago
    // (all of them below 1), then every folder left empty, the cache folder included. Never raises: an
    // error ends the work on that server's cache. Symbolic links are neither followed nor changed.
    static void cleanup(long maxAgeSeconds);
};

} // namespace VelLox::DavClient
