/*
 * Reads a Multi-Status reply into items and merges items into DavObjects. receive() checks the
 * status and feeds the body piece by piece to a MultiStatusReader, which fills m_items and gets
 * each item's URL through itemUrl(); receiveBody() does the same for text in memory. The free
 * functions then work on an object under its property mutex: processProperties() stores values and
 * turns the privilege set into permissions, and removeMissingProperties() drops what a full read
 * no longer returned.
 */
#include "davclient/client/PropResults.h"

#include "common/IStructuredReader.h"
#include "davclient/client/MultiStatusReader.h"
#include "davclient/client/PropertyElement.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"

#include <algorithm>
#include <string_view>

#include <utility>

namespace VelLox::DavClient {

namespace http = boost::beast::http;
namespace Elements = WebDAV::Elements;

namespace {

// A body already in memory is read in pieces of the size the connection hands out.
constexpr std::size_t s_pieceSize = 64 * 1024;

// Keeps what a read held at most, however the read ends.
struct PeakKeeper
{
    const MultiStatusReader& reader;
    std::uint64_t& peak;
    ~PeakKeeper() { peak = reader.peakHeld(); }
};

bool hasScheme(const std::string& href)
{
    const auto colon = href.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    return std::all_of(href.begin(), href.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

PropResults::PropResults(const Net::URL& requestUrl) : m_requestUrl(requestUrl) {}

void PropResults::receive(Net::HttpClientResponse* response)
{
    const http::status status = response->getResponseCode();
    if (status == http::status::no_content)
        return;
    if (status != http::status::multi_status) {
        const bool hadBody = response->hasBody();
        Net::HttpResponseException error(*response);
        // Without a body there is no server text to report, so the message is made from the status
        // instead.
        if (!hadBody)
            error.setWhat(Net::HTTPError::refusal("read the properties", status));
        throw error;
    }
    // The one place the reply body reaches the reader. After a failed read the rest of the body is left
    // unread: the reply then closes its connection, where draining could take as long as the server sends.
    MultiStatusReader reader([this](const std::string& href) { return itemUrl(href); }, m_items,
                             response->getLimits().memoryBytes, m_maxDepth);
    // Declared after the reader so that it is destroyed first, while peakHeld() can still be
    // asked, also when a read throws.
    const PeakKeeper keeper{reader, m_peakHeld};
    response->readBody([&](std::string_view piece) {
        reader.feed(piece);
        // Checked after each piece, not each item, so the handler can get more than it asked for:
        // with a count of 10 and pieces that bring the total to 7 and then 15, it gets 15. The
        // exchange empties the member before the call, which is what keeps it to one call.
        if (m_firstItemsHandler && m_items.size() >= m_firstItemsCount)
            std::exchange(m_firstItemsHandler, {})(m_items);
    });
    reader.finish();
}

// Has to be set before receive(); receiveBody() does not call the handler.
void PropResults::setFirstItemsHandler(std::size_t count, FirstItemsHandler handler)
{
    m_firstItemsCount = count;
    m_firstItemsHandler = std::move(handler);
}

void PropResults::receiveBody(const std::string& body, std::uint64_t memoryLimit)
{
    MultiStatusReader reader([this](const std::string& href) { return itemUrl(href); }, m_items, memoryLimit,
                             m_maxDepth);
    const PeakKeeper keeper{reader, m_peakHeld};
    // substr() clips the last piece: 150000 bytes are fed as 65536, 65536 and 18928. An empty body
    // feeds nothing and goes straight to finish().
    for (std::size_t offset = 0; offset < body.size(); offset += s_pieceSize)
        reader.feed(std::string_view(body).substr(offset, s_pieceSize));
    reader.finish();
}

Net::URL PropResults::itemUrl(const std::string& href) const
{
    if (!href.empty() && href.front() == '/')
        return Net::URL(m_requestUrl.getProtocol(), m_requestUrl.getServer(), href, m_requestUrl.getPort());
    if (!href.empty() && !hasScheme(href)) {
        // A reference relative to the requested folder, as some servers write them.
        std::string path = m_requestUrl.getPath();
        // Cuts after the last slash: for a request to "/a/b/c", the href "d.txt" becomes
        // "/a/b/d.txt", while "/a/b/" stays whole. Without a slash, npos + 1 wraps to 0 and the
        // whole path goes.
        path.erase(path.rfind('/') + 1);
        return Net::URL(m_requestUrl.getProtocol(), m_requestUrl.getServer(), path + href,
                        m_requestUrl.getPort());
    }
    // Reached by hrefs with a scheme, which carry their own server, and by an empty href.
    Net::URL url;
    url.fromCanonicalString(href);
    return url;
}

PropertyValue SharedValues::share(const PropertyName& name, const PropertyValue& value)
{
    const PropertyElement* element = value.element();
    if (!element)
        return value;
    // Only values with an element are ever stored here, so kept.element() can be dereferenced. The
    // name is compared first, which spares the tree comparison for other properties.
    for (const auto& [keptName, kept] : m_values)
        if (keptName == name && *kept.element() == *element)
            return kept;
    PropertyValue copy(std::make_shared<const PropertyElement>(*element));
    if (m_values.size() < s_limit)
        m_values.emplace(name, copy);
    return copy;
}

void processProperties(const std::shared_ptr<DavObject>& object, const PropResults::Item& item,
                       SharedValues* shared)
{
    // Held for the whole merge, so that others who take this mutex do not see the object between
    // removal and storing. It does not guard `shared`, which has no lock of its own and must stay
    // with one thread at a time.
    std::lock_guard lock(object->propertyMutex());
    for (const PropertyName& name : item.missing)
        object->removeProperty(name);
    // emplace() below does not replace an entry that is already there, so the old values have to
    // go first. A name that is both missing and present in the item ends up stored.
    for (const auto& [name, value] : item.properties)
        object->removeProperty(name);
    // The item's privilege set becomes the object's permissions and is not stored, so no room is made
    // for it: most objects of a listing carry one.
    const std::string& privilegeName = WebDAV::PropertyNames::CurrentUserPrivilegeSet;
    const auto itemPrivileges = item.properties.find(privilegeName);
    const bool permissionsOnly = itemPrivileges != item.properties.end() && itemPrivileges->second;
    auto& properties = object->getProperties();
    // With 5 properties left after the removals and an item of 4, one of them the privilege set,
    // room is made for 5 + 4 - 1 = 8.
    properties.reserve(properties.size() + item.properties.size() -
                       (permissionsOnly ? item.properties.count(privilegeName) : 0));
    for (const auto& [name, value] : item.properties)
        if (!permissionsOnly || !(name == privilegeName))
            properties.emplace(name, shared ? shared->share(name, value) : value);
    // An item without a usable privilege set falls back to one stored in the object. If there is
    // none either, the permissions stay as they were.
    const auto privileges = permissionsOnly ? itemPrivileges->second.reader(itemPrivileges->first)
                                            : object->getProperty(privilegeName);
    if (privileges) {
        object->setPermissions(PermissionReader::create(privileges));
        object->removeProperty(privilegeName);
    }
}

// Items are applied in order, so the later one wins for a name that two carry. The mutex is taken
// anew for each item, and values are stored without sharing.
void processProperties(const std::shared_ptr<DavObject>& object, const std::vector<PropResults::Item>& items)
{
    for (const auto& item : items)
        processProperties(object, item);
}

void removeMissingProperties(const std::shared_ptr<DavObject>& object,
                             const std::vector<PropResults::Item>& items, const std::set<std::string>& keep)
{
    std::lock_guard lock(object->propertyMutex());
    // Names are collected first and removed afterwards, because removing during the walk would
    // disturb the list being walked. With A, B and C in the object, C in `keep` and A in an item,
    // only B goes. With no items at all, everything outside `keep` goes.
    std::set<std::string> vanished;
    for (const auto& [name, value] : object->getProperties())
        if (!keep.count(name.str()))
            vanished.insert(name.str());
    for (const auto& item : items)
        for (const auto& [name, value] : item.properties)
            vanished.erase(name.str());
    for (const std::string& name : vanished)
        object->removeProperty(name);
}

Permissions PermissionReader::create(const std::shared_ptr<const IStructuredReader>& privilegeSet)
{
    static const std::pair<std::string, Permissions::Permission> table[] = {
        {WebDAV::makeVelLoxName("read"), Permissions::Read},
        {WebDAV::makeVelLoxName("write"), Permissions::Write},
        {WebDAV::makeVelLoxName("delete"), Permissions::Delete},
        {WebDAV::makeVelLoxName("admin"), Permissions::Admin},
    };
    Permissions permissions;
    // One privilege element may hold several children, and each is looked up by its full name. The
    // break leaves only the table loop, so the remaining children are still read. `privilegeSet`
    // must not be null.
    for (auto privileges = privilegeSet->getTagList(Elements::Privilege); privileges->hasItems();
         privileges->next())
        for (auto children = privileges->get()->getTagList(); children->hasItems(); children->next()) {
            const std::string name = children->get()->getName();
            for (const auto& [privilege, bit] : table)
                if (name == privilege) {
                    permissions.set(bit);
                    break;
                }
        }
    return permissions;
}

} // namespace VelLox::DavClient
