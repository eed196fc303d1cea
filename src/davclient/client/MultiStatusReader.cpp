#include "davclient/client/MultiStatusReader.h"

#include "davclient/client/HeapSize.h"
#include "davclient/client/MultiStatusScanner.h"
#include "davclient/client/PropertyElement.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/ReplyLimitException.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace VelLox::DavClient {

namespace {

// The levels of a reply: the document element, its responses, their href and propstats, a propstat's
// status and prop, and the properties in a prop.
constexpr std::size_t s_responseLevel = 2;
constexpr std::size_t s_propstatLevel = 3;
constexpr std::size_t s_propLevel = 4;
constexpr std::size_t s_propertyLevel = 5;

// What an entry of the reader's name cache and a name of its own take: estimates, where the lists and
// texts are counted by their capacities.
constexpr std::size_t s_nameEntryHeap = 64;
constexpr std::size_t s_ownedNameHeap = 48;
// The room the list of items is first given.
constexpr std::size_t s_firstItems = 16;
constexpr std::size_t s_maxNames = MultiStatusScanner::s_maxNames;
// Distinct status lines remembered with their reading (a reply has a few: "200 OK", "404 Not Found").
constexpr std::size_t s_statusesKept = 4;

using Found = std::vector<std::pair<PropertyName, PropertyValue>>;

std::string_view view(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

const char* chars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

std::string_view view(const xmlChar* text, int length)
{
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

std::size_t heapOf(const Net::URL& url)
{
    std::size_t size = heapBlock(url.getProtocol()) + heapBlock(url.getServer()) + heapBlock(url.getPath());
    for (const auto& [name, value] : url.getParameters())
        size += heapBlock(sizeof(std::pair<const std::string, std::string>) + 32) + heapBlock(name) +
                heapBlock(value);
    return size;
}

void initialiseParser()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { xmlInitParser(); });
}

} // namespace

struct MultiStatusReader::Impl final : private MultiStatusScanner::Sink
{
    Impl(HrefResolver resolve, std::vector<PropResults::Item>& items, std::uint64_t limit,
         std::size_t maxDepth, Parser parser)
        : resolve(std::move(resolve)), items(items), first(items.size()), limit(limit), maxDepth(maxDepth)
    {
        if (parser == Parser::Own)
            scanner.emplace(static_cast<MultiStatusScanner::Sink&>(*this));
        else
            startLibxml();
        account(heapBlock(items.capacity() * sizeof(PropResults::Item)));
    }

    void startLibxml()
    {
        initialiseParser();
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = &Impl::onStart;
        handler.endElementNs = &Impl::onEnd;
        handler.characters = &Impl::onText;
        handler.cdataBlock = &Impl::onText;
        handler.ignorableWhitespace = &Impl::onText;
        handler.internalSubset = &Impl::onDoctype;
        handler.serror = &Impl::onError;
        parser.reset(xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr));
        if (!parser)
            throw std::bad_alloc();
        // Predefined entities and character references are replaced in attribute values too; a DOCTYPE,
        // the only place other entities could come from, stops the read. Nothing is loaded from outside.
        xmlCtxtUseOptions(parser.get(),
                          XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }

    ~Impl()
    {
        if (!complete)
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(first), items.end());
    }

    // Parser callbacks: C code calls them, so nothing may be thrown through them. A failure is kept and
    // the parser stopped; feed() raises it.
    static void onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int,
                        const xmlChar**, int attributeCount, int, const xmlChar** attributes)
    {
        auto* self = static_cast<Impl*>(context);
        self->guard([&] {
            self->start(chars(localName), chars(uri), attributeCount,
                        reinterpret_cast<const char**>(attributes));
        });
    }
    static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto* self = static_cast<Impl*>(context);
        self->guard([&] { self->end(); });
    }
    static void onText(void* context, const xmlChar* text, int length)
    {
        auto* self = static_cast<Impl*>(context);
        self->guard([&] { self->characters(view(text, length)); });
    }

    void startElement(const char* uri, const char* localName, int attributeCount,
                      const char** attributes) override
    {
        start(localName, uri, attributeCount, attributes);
    }
    void endElement() override { end(); }
    void addText(std::string_view chunk) override { characters(chunk); }

    void parse(const char* data, std::size_t size, bool last)
    {
        if (done)
            throw XML_Base::Exception("The reply was read already");
        if (!scanner)
            return parseLibxml(data, size, last);
        try {
            if (last ? scanner->finish() : scanner->feed(std::string_view(data, size))) {
                parserHeld = scanner->held();
                check();
                return;
            }
        } catch (...) {
            done = true;
            throw;
        }
        // A body in another encoding or with a declaration of another form: the other reader takes it
        // from its start; nothing of it was read into the items yet.
        const std::string body(scanner->foreignBody());
        scanner.reset();
        parserHeld = heapBlock(body.size());
        startLibxml();
        parseLibxml(body.data(), body.size(), last);
    }
    static void onDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto* self = static_cast<Impl*>(context);
        self->fail(std::make_exception_ptr(XML_Base::Exception("DOCTYPE is not allowed")));
    }
    static void onError(void* context, xmlErrorPtr error)
    {
        auto* self = static_cast<Impl*>(context);
        if (!error || error->level < XML_ERR_ERROR || self->error)
            return;
        // The parser's table of names is bounded too (10 MB unless told otherwise): a reply past it has
        // gone past what the client holds for it.
        if (error->code == XML_ERR_NO_MEMORY)
            return self->fail(std::make_exception_ptr(Net::ReplyLimitException::memory(self->limit)));
        std::string message = error->message ? error->message : "Not well formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        if (error->line > 0)
            message += ", line " + std::to_string(error->line);
        self->fail(std::make_exception_ptr(XML_Base::Exception(message)));
    }

    template <class Work> void guard(Work&& work)
    {
        if (error)
            return;
        try {
            work();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr failure)
    {
        if (!error)
            error = std::move(failure);
        xmlStopParser(parser.get());
    }

    void parseLibxml(const char* data, std::size_t size, bool last)
    {
        constexpr std::size_t s_most = std::numeric_limits<int>::max() / 2;
        do {
            const std::size_t part = std::min(size, s_most);
            const int result =
                xmlParseChunk(parser.get(), data, static_cast<int>(part), last && part == size);
            data += part;
            size -= part;
            if (!error && result != 0)
                fail(std::make_exception_ptr(XML_Base::Exception("Not well formed")));
            if (!error)
                checkBuffer();
            if (error) {
                done = true;
                std::rethrow_exception(error);
            }
        } while (size > 0);
    }

    // The parser keeps the part of the body it could not read yet (a long text, a long tag), and the
    // names it has met.
    void checkBuffer()
    {
        const xmlParserInputPtr input = parser->input;
        const std::size_t buffered =
            input && input->base ? static_cast<std::size_t>(input->end - input->base) : 0;
        parserHeld = heapBlock(buffered);
        check();
        if (xmlDictSize(parser->dict) > static_cast<int>(s_maxNames))
            throw Net::ReplyLimitException::names(s_maxNames);
    }

    void account(std::size_t bytes)
    {
        held += bytes;
        check();
    }

    std::uint64_t total() const { return held + current + pending + parserHeld; }

    // Every count goes through here before what it counts is made, as far as that can be known before.
    void check()
    {
        const std::uint64_t now = total();
        if (now > limit)
            throw Net::ReplyLimitException::memory(limit);
        peak = std::max(peak, now);
    }

    void start(const char* localName, const char* uri, int attributeCount, const char** attributes)
    {
        if (++depth > maxDepth)
            throw XML_Base::depthError(maxDepth);
        if (skipFrom != 0 || itemError)
            return;
        // An href or a status is read as its own text: elements inside it are passed over.
        if (inHref || inStatus)
            return skip();
        switch (depth) {
        case 1:
            return;
        case s_responseLevel:
            if (!isDav(uri, localName, "response"))
                return skip();
            return startItem();
        case s_propstatLevel:
            if (!hrefDone && isDav(uri, localName, "href")) {
                inHref = true;
                return collect(href);
            }
            if (!isDav(uri, localName, "propstat"))
                return skip();
            statusDone = propDone = false;
            status.clear();
            found.clear();
            return;
        case s_propLevel:
            if (!statusDone && isDav(uri, localName, "status")) {
                inStatus = true;
                return collect(status);
            }
            if (propDone || !isDav(uri, localName, "prop"))
                return skip();
            return;
        case s_propertyLevel:
            propertyName = nameOf(uri, localName);
            fragment.reset();
            open.clear();
            collect(propertyText);
            if (attributeCount != 0) {
                startFragment();
                addAttributes(*fragment, attributeCount, attributes);
            }
            return;
        default:
            startFragment();
            PropertyElement& child = open.back()->addChild(nameOf(uri, localName));
            pending += sizeof(PropertyElement);
            addAttributes(child, attributeCount, attributes);
            open.push_back(&child);
            check();
        }
    }

    void end()
    {
        const std::size_t level = depth--;
        if (skipFrom != 0) {
            if (level == skipFrom)
                skipFrom = 0;
            return;
        }
        if (itemError)
            return;
        try {
            finish(level);
        } catch (const Net::ReplyLimitException&) {
            throw;
        } catch (...) {
            itemError = std::current_exception();
            item = nullptr;
        }
    }

    void characters(std::string_view chunk)
    {
        if (skipFrom != 0 || itemError)
            return;
        if (!open.empty())
            open.back()->appendText(chunk);
        else if (text)
            text->append(chunk);
        else
            return;
        pending += chunk.size();
        check();
    }

    bool isDav(const char* uri, const char* localName, std::string_view wanted)
    {
        if (!uri)
            return false;
        // The parser hands over its one copy of each name, so the namespace is compared by address once
        // it has been seen.
        if (uri != davUri) {
            if (view(uri) != "DAV:")
                return false;
            davUri = uri;
        }
        return view(localName) == wanted;
    }

    void skip() { skipFrom = depth; }

    void collect(std::string& target)
    {
        target.clear();
        text = &target;
    }

    void startItem()
    {
        if (items.size() == items.capacity()) {
            // The old and the new list live side by side while the items move over.
            const std::size_t grown = std::max(s_firstItems, items.capacity() * 2);
            const std::size_t before = heapBlock(items.capacity() * sizeof(PropResults::Item));
            const std::size_t after = heapBlock(grown * sizeof(PropResults::Item));
            account(after);
            items.reserve(grown);
            held -= before;
        }
        item = &items.emplace_back();
        current = 0;
        itemValues = 0;
        hrefDone = false;
    }

    // The parser hands over its one copy of each name, so a name is looked up by the addresses of its
    // parts; the qualified name is made once per distinct name and reply.
    PropertyName nameOf(const char* uri, const char* localName)
    {
        const NameKey key{uri, localName};
        if (key == lastKey)
            return lastName;
        auto found = names.find(key);
        if (found == names.end()) {
            std::string qualified(view(localName));
            if (uri && *uri)
                qualified = std::string(view(uri)) + "/" + qualified;
            PropertyName name = PropertyName::fromReply(qualified);
            std::size_t cost = s_nameEntryHeap;
            if (!name.isShared())
                cost += s_ownedNameHeap + heapBlock(name.str());
            found = names.emplace(key, std::move(name)).first;
            account(cost);
        }
        lastKey = key;
        lastName = found->second;
        return found->second;
    }

    // Whether the status line reads as a success; the last few distinct lines are not parsed again.
    bool isSuccessful(const std::string& line)
    {
        for (const auto& [known, success] : statuses)
            if (known == line)
                return success;
        const bool success = Net::HttpStatusLine(line).isSuccessful();
        if (statuses.size() == s_statusesKept)
            statuses.erase(statuses.begin());
        statuses.emplace_back(line, success);
        return success;
    }

    // Turns the open property into a tree of its own: it has attributes or a child element.
    void startFragment()
    {
        if (fragment)
            return;
        fragment.emplace(propertyName, std::move(propertyText));
        propertyText.clear();
        open.assign(1, &*fragment);
    }

    void addAttributes(PropertyElement& element, int count, const char** attributes)
    {
        // Five pointers each: local name, prefix, namespace, value start and value end.
        for (int i = 0; i < count; ++i, attributes += 5) {
            const std::string_view local = view(attributes[0]);
            const std::string_view prefix = view(attributes[1]);
            std::string qualified;
            if (!prefix.empty()) {
                qualified.reserve(prefix.size() + 1 + local.size());
                qualified.append(prefix).append(1, ':');
            }
            qualified.append(local);
            const char* value = attributes[3];
            const char* valueEnd = attributes[4];
            PropertyElement::Attribute attribute{std::move(qualified), std::string(view(attributes[2])),
                                                 std::string(value, valueEnd)};
            pending += sizeof(attribute) + heapBlock(attribute.qualifiedName) +
                       heapBlock(attribute.namespaceUri) + heapBlock(attribute.value);
            element.addAttribute(std::move(attribute));
        }
        check();
    }

    void finish(std::size_t level)
    {
        if (level > s_propertyLevel) {
            // Text after a child's end belongs to its parent again.
            open.pop_back();
            return;
        }
        text = nullptr;
        switch (level) {
        case s_responseLevel:
            if (!hrefDone)
                item->url = resolve(std::string());
            endItem();
            return;
        case s_propstatLevel:
            if (inHref) {
                inHref = false;
                hrefDone = true;
                pending = 0;
                item->url = resolve(href);
                recountItem();
            } else
                endPropstat();
            return;
        case s_propLevel:
            if (inStatus) {
                inStatus = false;
                statusDone = true;
                pending = 0;
            } else
                propDone = true;
            return;
        case s_propertyLevel:
            endProperty();
            return;
        default:
            return;
        }
    }

    void endProperty()
    {
        const std::size_t capacity = found.capacity();
        std::size_t value = 0;
        if (fragment) {
            // Held by a shared pointer of its own: the element and the pointer's count in one block, and
            // the pointer in a block the value holds.
            value = heapBlock(sizeof(PropertyElement) + 16) +
                    heapBlock(sizeof(std::shared_ptr<PropertyElement>)) + fragment->heapSize();
            found.emplace_back(std::move(propertyName),
                               PropertyValue(std::make_shared<PropertyElement>(std::move(*fragment))));
            fragment.reset();
            open.clear();
        } else {
            value = heapBlock(propertyText);
            // Made in place: most values are texts, and a moved value costs about what making it does.
            found.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(propertyName)),
                               std::forward_as_tuple(std::move(propertyText)));
            propertyText = std::string();
        }
        // The item at hand grows by the value, and by the propstat's list when that grew.
        itemValues += value;
        current += value;
        if (found.capacity() != capacity)
            current += heapBlock(found.capacity() * sizeof(Found::value_type)) -
                       heapBlock(capacity * sizeof(Found::value_type));
        pending = 0;
        check();
    }

    void endPropstat()
    {
        const bool successful = isSuccessful(status);
        if (!propDone || found.empty())
            return;
        PropResults::Item& target = *item;
        if (!target.properties.empty())
            target.properties.eraseNames(found);
        if (successful) {
            grow(target.properties, target.properties.size() + found.size());
            for (auto& [name, value] : found)
                target.properties.emplace(std::move(name), std::move(value));
        } else {
            // The values are dropped, the names stay.
            grow(target.missing, target.missing.size() + found.size());
            for (auto& [name, value] : found)
                target.missing.push_back(std::move(name));
        }
        found.clear();
        recountItem();
    }

    // Makes room for `size` entries, doubling as a vector does; the old and the new list live side by
    // side while the entries move over.
    template <class List> void grow(List& list, std::size_t size)
    {
        if (size <= list.capacity())
            return;
        const std::size_t grown = std::max(size, list.capacity() * 2);
        const std::size_t after = heapBlock(grown * sizeof(typename List::value_type));
        held += after;
        try {
            check();
        } catch (...) {
            held -= after;
            throw;
        }
        list.reserve(grown);
        held -= after;
    }

    void endItem()
    {
        recountItem();
        held += current;
        current = 0;
        itemValues = 0;
        item = nullptr;
        check();
    }

    // The item at hand: its URL, its lists, the values read for it, and the list of a propstat's values.
    void recountItem()
    {
        current = heapOf(item->url) +
                  heapBlock(item->properties.capacity() * sizeof(PropertyList::value_type)) +
                  heapBlock(item->missing.capacity() * sizeof(PropertyName)) + itemValues +
                  heapBlock(found.capacity() * sizeof(Found::value_type));
        check();
    }

    struct NameKey
    {
        const char* uri = nullptr;
        const char* localName = nullptr;
        bool operator==(const NameKey& other) const = default;
    };
    struct NameKeyHash
    {
        std::size_t operator()(const NameKey& key) const
        {
            const auto a = reinterpret_cast<std::uintptr_t>(key.uri);
            const auto b = reinterpret_cast<std::uintptr_t>(key.localName);
            return std::hash<std::uintptr_t>()(a * 0x9E3779B97F4A7C15ULL ^ b);
        }
    };

    HrefResolver resolve;
    std::vector<PropResults::Item>& items;
    const std::size_t first;
    const std::uint64_t limit;
    const std::size_t maxDepth;
    std::optional<MultiStatusScanner> scanner;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser{nullptr, &xmlFreeParserCtxt};
    std::exception_ptr error;
    std::exception_ptr itemError;
    bool done = false;
    bool complete = false;

    // What the finished items hold, the item at hand, the value being read, the parser's buffer.
    std::uint64_t held = 0;
    std::uint64_t current = 0;
    std::uint64_t pending = 0;
    std::uint64_t parserHeld = 0;
    std::uint64_t itemValues = 0;
    std::uint64_t peak = 0;

    std::size_t depth = 0;
    // The level of the element whose content is of no interest; 0 outside one.
    std::size_t skipFrom = 0;
    // Where the characters go; null when the text at hand is not kept.
    std::string* text = nullptr;
    const char* davUri = nullptr;

    PropResults::Item* item = nullptr;
    bool inHref = false;
    bool hrefDone = false;
    std::string href;
    bool inStatus = false;
    bool statusDone = false;
    bool propDone = false;
    std::string status;
    Found found;

    PropertyName propertyName;
    std::string propertyText;
    std::optional<PropertyElement> fragment;
    std::vector<PropertyElement*> open;

    std::vector<std::pair<std::string, bool>> statuses;

    std::unordered_map<NameKey, PropertyName, NameKeyHash> names;
    NameKey lastKey;
    PropertyName lastName;
};

MultiStatusReader::MultiStatusReader(HrefResolver resolve, std::vector<PropResults::Item>& items,
                                     std::uint64_t memoryLimit, std::size_t maxDepth, Parser parser)
    : m_impl(std::make_unique<Impl>(std::move(resolve), items, memoryLimit, maxDepth, parser))
{
}

MultiStatusReader::~MultiStatusReader() = default;

void MultiStatusReader::feed(std::string_view piece)
{
    if (!piece.empty())
        m_impl->parse(piece.data(), piece.size(), false);
}

void MultiStatusReader::finish()
{
    m_impl->parse(nullptr, 0, true);
    m_impl->done = true;
    m_impl->complete = true;
    if (m_impl->itemError)
        std::rethrow_exception(m_impl->itemError);
}

std::uint64_t MultiStatusReader::held() const
{
    return m_impl->total();
}

std::uint64_t MultiStatusReader::peakHeld() const
{
    return m_impl->peak;
}

} // namespace VelLox::DavClient
