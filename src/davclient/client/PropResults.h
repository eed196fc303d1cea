#pragma once

#include "davclient/client/DavObject.h"
#include "netlib/URL.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox::Net {
class HttpClientResponse;
}

namespace VelLox::DavClient {

// The objects of one 207 Multi-Status reply. Property readers share the parsed document, so they stay
// readable after the results are gone.
class PropResults
{
public:
    struct Item
    {
        Net::URL url;
        DavObject::PropertyMap properties;
        // Names the server answered with a status outside 2xx.
        std::vector<std::string> missing;
    };

    // `requestUrl` completes hrefs that carry no server.
    explicit PropResults(const Net::URL& requestUrl);

    // Appends the reply's objects. 204 adds nothing; any status but 207 raises HttpResponseException.
    void receive(Net::HttpClientResponse* response);
    // The same for a reply body already read (a 207 body as text).
    void receiveBody(const std::string& body);
    const std::vector<Item>& getItems() const { return m_items; }

private:
    Net::URL itemUrl(const std::string& href) const;

    std::vector<Item> m_items;
    Net::URL m_requestUrl;
};

// Writes one item's properties into the object (the item's URL is not looked at).
void processProperties(const std::shared_ptr<DavObject>& object, const PropResults::Item& item);
void processProperties(const std::shared_ptr<DavObject>& object, const std::vector<PropResults::Item>& items);
// After an "allprop" read: drops the object's properties that no item carries, except those in `keep`.
void removeMissingProperties(const std::shared_ptr<DavObject>& object,
                             const std::vector<PropResults::Item>& items, const std::set<std::string>& keep);

class PermissionReader
{
public:
    // Reads a current-user-privilege-set element; unknown privileges are ignored.
    static Permissions create(const std::shared_ptr<const IStructuredReader>& privilegeSet);
};

} // namespace VelLox::DavClient
