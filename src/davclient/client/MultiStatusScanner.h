#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace VelLox::DavClient {

// A push reader of namespaced XML 1.0 in UTF-8 for the multistatus reader: it hands on elements and text
// as SAX2 does and keeps only the part of the body it could not read yet. Bodies it does not read itself
// (another encoding, an unusual declaration, another byte order) it hands back before anything of them
// was passed on. Errors raise XML_Base::Exception; a body past 65,536 distinct names raises
// Net::ReplyLimitException.
class MultiStatusScanner
{
public:
    // The most distinct names (of elements, attributes, namespaces and prefixes) a reply may use, with
    // either reader: each is kept in a table whose look-ups slow down as it fills, so that more would cost
    // time as well as memory. Real replies use a few hundred.
    static constexpr std::size_t s_maxNames = 65536;

    struct Sink
    {
        // Names are kept by the scanner, one copy each, for as long as it lives: they may be compared by
        // address. `uri` is null for no namespace. `attributes` holds five pointers for each attribute:
        // local name, prefix (or null), namespace (or null), the value's start and its end.
        virtual void startElement(const char* uri, const char* localName, int attributeCount,
                                  const char** attributes) = 0;
        virtual void endElement() = 0;
        virtual void addText(std::string_view text) = 0;

    protected:
        ~Sink() = default;
    };

    explicit MultiStatusScanner(Sink& sink);

    // Reads the next piece. False: the body is for another reader; foreignBody() holds all of it so far.
    bool feed(std::string_view piece);
    // The body has ended (raises for a cut-off one). False as for feed().
    bool finish();
    std::string_view foreignBody() const { return m_buffer; }

    // The heap the scanner holds: its buffer, its names and what it keeps of the open tags.
    std::size_t held() const;

private:
    struct QName
    {
        const char* prefix = nullptr;
        const char* local = nullptr;
        std::string_view raw;
    };
    struct Binding
    {
        const char* prefix;
        const char* uri;
    };
    struct Open
    {
        const QName* name;
        std::size_t bindings;
    };
    struct Attribute
    {
        const QName* name;
        std::size_t valueBegin;
        std::size_t valueEnd;
        const char* uri;
    };
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    enum class State { Start, Prolog, Content, Epilog, Foreign };

    bool read(const char* data, std::size_t size, bool last);
    const char* scan(const char* p, const char* end, bool last);
    bool ready(const char* p, const char* end);
    const char* start(const char* p, const char* end, bool last);
    const char* declaration(const char* p, const char* end, bool last);
    const char* markup(const char* p, const char* end, bool last);
    const char* startTag(const char* p, const char* end, bool last);
    const char* endTag(const char* p, const char* end, bool last);
    const char* text(const char* p, const char* end, bool last);
    const char* cdata(const char* p, const char* end, bool last);
    const char* comment(const char* p, const char* end, bool last);
    const char* instruction(const char* p, const char* end, bool last);
    const char* upTo(const char* p, const char* q, const char* end, char stop) const;
    const char* qname(const char* p, const char* end, bool last, const QName*& name);
    const char* attributeValue(const char* p, const char* end, bool last);
    const char* reference(const char* p, const char* end, bool last, std::string& out);
    void startElement(const QName& name, bool empty);
    void endElement();
    void bind(const Attribute& attribute, std::size_t from);
    const char* lookUp(const char* prefix, bool attribute) const;
    const char* atom(std::string_view text);
    const QName& intern(std::string_view raw);
    std::size_t position(const char* p) const;
    // The length of the character at p, -1 when it is cut off at end; fails on a byte sequence that is not
    // UTF-8 or a character XML does not allow.
    int xmlCharLength(const char* p, const char* end) const;
    static std::size_t slot(std::string_view text);
    [[noreturn]] void fail(const char* what, const char* at) const;

    Sink& m_sink;
    State m_state = State::Start;
    std::string m_buffer;
    // Where the data being read starts, counted from the start of the body; for the messages.
    std::size_t m_offset = 0;
    const char* m_base = nullptr;
    bool m_last = false;
    bool m_inCdata = false;
    // How far the search for the end of the pending tag has gone, and the quote it is inside.
    std::size_t m_scanned = 0;
    char m_quote = 0;

    std::unordered_set<std::string, Hash, std::equal_to<>> m_atoms;
    std::unordered_map<std::string, QName, Hash, std::equal_to<>> m_names;
    std::unordered_set<const char*> m_goodUris;
    static constexpr std::size_t s_recent = 251;
    std::array<const QName*, s_recent> m_recentNames{};
    std::array<const std::string*, s_recent> m_recentAtoms{};
    std::size_t m_namesHeld = 0;
    const char* m_xml = nullptr;
    const char* m_xmlns = nullptr;
    const char* m_xmlUri = nullptr;

    std::vector<Open> m_open;
    std::vector<Binding> m_bindings;
    std::vector<Attribute> m_attributes;
    std::vector<const char*> m_attributePointers;
    std::string m_values;
    std::string m_text;
};

} // namespace VelLox::DavClient
