#pragma once

#include "common/XML_Base.h"
#include "davclient/client/DavObject.h"
#include "netlib/ReplyLimits.h"
#include "netlib/URL.h"

#include <cstddef>
#include <cstdint>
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
        std::vector<PropertyName> missing;
    };

    // `requestUrl` completes hrefs that carry no server.
    explicit PropResults(const Net::URL& requestUrl);

    // Appends the reply's objects, parsing the body on the calling thread (the connection's I/O thread)
    // piece by piece as it arrives. 204 adds nothing; any status but 207 raises HttpResponseException. The
    // reply's memory limit bounds both the body's size and what its items hold (ReplyLimitException);
    // a read that fails appends nothing, except that an item that cannot be read (MultiStatusReader)
    // keeps the items before it.
    void receive(Net::HttpClientResponse* response);
    // The same for a reply body already read (a 207 body as text), with `memoryLimit` for what it holds.
    void receiveBody(const std::string& body, std::uint64_t memoryLimit = Net::ReplyLimits().memoryBytes);
    const std::vector<Item>& getItems() const { return m_items; }
    // Once at least `count` items of a reply have been read, `handler` gets a copy of those read so far, on
    // the reading thread, while the rest of the body is still to come; once per read, and not at all for
    // a shorter reply.
    using FirstItemsHandler = std::function<void(std::vector<Item>)>;
    void setFirstItemsHandler(std::size_t count, FirstItemsHandler handler);
    // Elements nested deeper fail the read with "XML Error".
    void setMaxDepth(std::size_t depth) { m_maxDepth = depth; }
    // The most the last read held (its items and the reader's state) as counted against the memory limit,
    // never above it: a read that would go past it stops first.
    std::uint64_t getPeakHeld() const { return m_peakHeld; }

private:
    Net::URL itemUrl(const std::string& href) const;

    std::vector<Item> m_items;
    FirstItemsHandler m_firstItemsHandler;
    std::size_t m_firstItemsCount = 0;
    Net::URL m_requestUrl;
    std::size_t m_maxDepth = XML_Base::s_defaultMaxDepth;
    std::uint64_t m_peakHeld = 0;
};

// The structured values a listing stores in its objects. A value equal to one kept already is stored as
// that one: the items of a listing mostly carry the same resource type and lock values, and a
// tree per object costs more than the object's texts do. Any other is stored as a copy made here, on the
// thread that merges: the reply was parsed in another thread's malloc arena, and one tree of it kept per
// object pinned that arena's freed pages long after the reply was gone.
class SharedValues
{
public:
    // At most this many distinct values are kept for sharing; past them, each value is a copy of its own.
    static constexpr std::size_t s_limit = 64;

    // The value to store for `value`: a kept equal one, or a copy. A plain text comes back as it is.
    PropertyValue share(const PropertyName& name, const PropertyValue& value);

private:
    PropertyList m_values;
};

// Writes one item's properties into the object (the item's URL is not looked at); with `shared`, the
// structured values are stored as SharedValues gives them.
void processProperties(const std::shared_ptr<DavObject>& object, const PropResults::Item& item,
                       SharedValues* shared = nullptr);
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
