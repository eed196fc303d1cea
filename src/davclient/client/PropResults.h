#pragma once

#include "common/XML_Base.h"
#include "davclient/client/DavObject.h"
#include "netlib/URL.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox::Net {
class HttpClientResponse;
}

namespace VelLox::DavClient {

// The objects of one 207 Multi-Status reply, read as the body arrives. Property values own their text,
// so nothing of the reply stays alive with them.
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
    // Elements nested deeper fail the read with "XML Error".
    void setMaxDepth(std::size_t depth) { m_maxDepth = depth; }

private:
    void read(const std::function<std::size_t(char*, std::size_t)>& pieces);
    Net::URL itemUrl(const std::string& href) const;

    std::vector<Item> m_items;
    Net::URL m_requestUrl;
    std::size_t m_maxDepth = XML_Base::s_defaultMaxDepth;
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
