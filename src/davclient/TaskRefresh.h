/*
 * Lets task code ask for re-reads without depending on a particular client class. Each helper
 * tests at compile time whether the client has the matching method and calls it if so. Without
 * one, the force helpers fall back to marking the object stale, while the request helpers do
 * nothing. WebDavClient as declared has none of these methods, so it takes the fallbacks.
 */
#pragma once

#include "davclient/DavObject.h"

#include <memory>

namespace VelLox::DavClient::TaskRefresh {

// The re-reads that tasks queue after a change or a refusal go through the client's force operations.
// Until a client offers them, the objects are only marked stale, so the next view of them reads again.
template <typename Client> void forceBasicUpdate(Client& client, const std::shared_ptr<DavObject>& object)
{
    if (!object)
        return;
    // The test depends on the template parameter, so the branch not taken is never instantiated
    // and a client without the method still compiles.
    if constexpr (requires { client.forceBasicUpdate(object); })
        client.forceBasicUpdate(object);
    else
        object->setNeedUpdate(NonRecursive);
}

template <typename Client> void forceFullUpdate(Client& client, const std::shared_ptr<DavObject>& object)
{
    if (!object)
        return;
    if constexpr (requires { client.forceFullUpdate(object); })
        client.forceFullUpdate(object);
    else
        object->setNeedUpdate(NonRecursive);
}

template <typename Client> void forceChildUpdate(Client& client, const std::shared_ptr<DavObject>& folder)
{
    if (!folder)
        return;
    // The fallback marks a folder with Recursive, where the basic and full updates use
    // NonRecursive.
    if constexpr (requires { client.forceChildUpdate(folder); })
        client.forceChildUpdate(folder);
    else
        folder->setNeedUpdate(Recursive);
}

template <typename Client>
void forceVersionsUpdate(Client& client, const std::shared_ptr<DavObject>& document)
{
    if (!document)
        return;
    if constexpr (requires { client.forceVersionsUpdate(document); })
        client.forceVersionsUpdate(document);
    else
        document->setNeedUpdate(Recursive);
}

template <typename Client> void requestChildUpdate(Client& client, const std::shared_ptr<DavObject>& folder)
{
    // The test passes a pointer to DavObject. A method that accepts only a pointer to a derived
    // class does not match, as there is no implicit downcast, and the call then compiles to
    // nothing. An empty pointer is not filtered here, unlike in the force helpers.
    if constexpr (requires { client.requestChildUpdate(folder); })
        client.requestChildUpdate(folder);
}

template <typename Client> void requestFullUpdate(Client& client, const std::shared_ptr<DavObject>& object)
{
    if constexpr (requires { client.requestFullUpdate(object); })
        client.requestFullUpdate(object);
}

template <typename Client> void requestBasicUpdate(Client& client, const std::shared_ptr<DavObject>& object)
{
    if constexpr (requires { client.requestBasicUpdate(object); })
        client.requestBasicUpdate(object);
}

} // namespace VelLox::DavClient::TaskRefresh
