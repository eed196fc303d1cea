/*
 * Splits XML that arrives in pieces into start tags, text and end tags and hands them to a Sink,
 * checking well-formedness and namespaces on the way. feed() and finish() both go through read(),
 * which has scan() work through the new piece, joined to whatever tail was left unread. scan()
 * picks a method by the state and the first byte; that method returns the place after what it
 * took, or the place it was given when the data is cut off there. Names and namespace URIs are
 * stored once, so equal ones have equal pointers. A body start() or declaration() does not take on
 * becomes Foreign, and read() returns false.
 */
#include "davclient/client/MultiStatusScanner.h"

#include "common/XML_Base.h"
#include "davclient/client/HeapSize.h"
#include "netlib/ReplyLimitException.h"

#include <libxml/uri.h>

#include <array>
#include <cstring>
#include <string>

namespace VelLox::DavClient {

namespace {

constexpr std::size_t s_maxNames = MultiStatusScanner::s_maxNames;
// The longest name part and the longest comment or instruction the XML reader takes.
constexpr std::size_t s_maxNameLength = 50000;
// In bytes. upTo() holds comments and instructions to it, attributeValue() the values of a tag.
constexpr std::size_t s_maxMarkupLength = 10000000;
// A declaration longer than this is left to the other reader.
constexpr std::size_t s_longestDeclaration = 4096;
// What an entry of a name table takes beyond its text: an estimate.
constexpr std::size_t s_entryHeap = 48;

constexpr std::string_view s_xmlUri = "http://www.w3.org/XML/1998/namespace";
// Kept only to be refused: bind() lets no declaration use this URI.
constexpr std::string_view s_xmlnsUri = "http://www.w3.org/2000/xmlns/";

enum : unsigned char { Plain = 0, Special = 1 };

// Bytes a run of text, of an attribute value or of a CDATA section stops at.
struct Tables
{
    // The first three tables mark the bytes that end a fast run, so that the loops over plain
    // ASCII need one look-up per byte. Bytes from 0x80 up are marked in all of them, because they
    // have to be decoded and checked.
    std::array<unsigned char, 256> text{};
    std::array<unsigned char, 256> value{};
    std::array<unsigned char, 256> cdata{};
    // Here the mark has the opposite sense: a marked byte carries the name on.
    std::array<unsigned char, 256> name{};

    Tables()
    {
        for (int c = 0; c < 256; ++c) {
            const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
            const bool wide = c >= 0x80;
            // ']' stops the run because "]]>" is not allowed in text, and '\r' because line ends
            // are turned into '\n'.
            text[c] = control || wide || c == '<' || c == '&' || c == ']' || c == '\r' ? Special : Plain;
            // Both quotes are marked, whichever one opened the value; attributeValue() tells them
            // apart. Tab and line ends are marked because they become spaces.
            value[c] = control || wide || c == '<' || c == '&' || c == '"' || c == '\'' || c == '\t' ||
                               c == '\n' || c == '\r'
                           ? Special
                           : Plain;
            // '\r' is not marked, so line ends in a CDATA section pass unchanged.
            cdata[c] = control || wide || c == ']' ? Special : Plain;
            // Deliberately wide: it takes any byte from 0x80 up and any number of colons, and only
            // finds where a name ends. isNcName() decides whether the name is valid.
            name[c] = wide || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '-' || c == '.' || c == ':'
                          ? Special
                          : Plain;
        }
    }
};

const Tables s_tables;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isXmlChar(char32_t c)
{
    // Leaves out the control characters other than tab and line ends, the surrogates, and 0xFFFE
    // and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char32_t c)
{
    // The colon is left out, though XML itself allows it, because namespaces use it to part prefix
    // from local name. This is what makes isNcName() refuse a second colon.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The length of the UTF-8 sequence at p, 0 for one that is not UTF-8, -1 for one cut off at end.
int decode(const char* p, const char* end, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    int length = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte sequences start at 0xC2.
    // C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        c = lead & 0x07;
    } else
        return 0;
    for (int i = 1; i < length; ++i) {
        // -1 is returned only when the bytes that did arrive fit the sequence, so a caller may
        // wait for more on -1 and give up at once on 0.
        if (p + i >= end)
            return -1;
        const auto next = static_cast<unsigned char>(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses what the lead byte alone cannot rule out: overlong forms (E0 80 80), surrogates (ED
    // A0 80 is 0xD800) and values past the last code point (F4 90 80 80 is 0x110000).
    if ((length == 3 && c < 0x800) || (c >= 0xD800 && c <= 0xDFFF) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
    return length;
}

// Does not check c; reference() calls it only after isXmlChar() has passed. 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    return static_cast<std::size_t>(end - p) >= prefix.size() &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Whether what is there so far could still begin `prefix`.
bool couldStart(const char* p, const char* end, std::string_view prefix)
{
    // Also true when the whole prefix is there, and when no byte is. Callers must compare the
    // length themselves to tell "may become" from "is".
    const auto size = std::min(prefix.size(), static_cast<std::size_t>(end - p));
    return std::memcmp(p, prefix.data(), size) == 0;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether the name is a name without a colon, as namespaces have it.
bool isNcName(std::string_view name)
{
    if (name.empty() || name.size() > s_maxNameLength)
        return false;
    const char* p = name.data();
    const char* end = p + name.size();
    bool first = true;
    while (p < end) {
        char32_t c = 0;
        const int length = decode(p, end, c);
        // A sequence cut off at the end counts as invalid here, since the name passed in is
        // already whole.
        if (length <= 0 || !(first ? isNameStart(c) : isNameChar(c)))
            return false;
        first = false;
        p += length;
    }
    return true;
}

} // namespace

// These three atoms are made first, so that later code can recognise "xml" and "xmlns" by
// comparing pointers. atom() leaves them out of the limit on names.
MultiStatusScanner::MultiStatusScanner(Sink& sink) : m_sink(sink)
{
    m_xml = atom("xml");
    m_xmlns = atom("xmlns");
    m_xmlUri = atom(s_xmlUri);
}

// False means that the body is one for the other reader; a body that is wrong raises an exception
// instead.
bool MultiStatusScanner::feed(std::string_view piece)
{
    return read(piece.data(), piece.size(), false);
}

// Reads what is still in the buffer once more with `last` set, which turns every "wait for more"
// into an error or an end.
bool MultiStatusScanner::finish()
{
    return read(nullptr, 0, true);
}

// The scan runs straight over the caller's piece when nothing is left from before, and only the
// unread tail is copied. With a tail left over, the piece is appended to it and the buffer is
// scanned. A piece that ends in "<D:hr" leaves those five bytes, and the tag is read again when
// "ef>" has joined them.
bool MultiStatusScanner::read(const char* data, std::size_t size, bool last)
{
    m_last = last;
    if (m_buffer.empty() && size > 0) {
        m_base = data;
        const char* done = scan(data, data + size, last);
        if (m_state == State::Foreign) {
            // The piece goes into the buffer rather than being dropped, as this reader has made
            // nothing of it.
            m_buffer.assign(data, size);
            return false;
        }
        m_offset += static_cast<std::size_t>(done - data);
        m_buffer.assign(done, data + size);
    } else {
        m_buffer.append(data ? data : "", size);
        // Taken after the append, which may have moved the buffer. position() measures from here.
        m_base = m_buffer.data();
        const char* done = scan(m_buffer.data(), m_buffer.data() + m_buffer.size(), last);
        if (m_state == State::Foreign)
            return false;
        // Worked out before the erase, which makes `done` invalid. m_offset moves on only after a
        // scan, so during one it is the body's offset of m_base.
        const auto consumed = static_cast<std::size_t>(done - m_buffer.data());
        m_offset += consumed;
        m_buffer.erase(0, consumed);
    }
    // Only Epilog means that the document element was opened and closed. An empty body has left
    // Start for Prolog by now and is reported as empty.
    if (last && m_state != State::Epilog)
        fail(m_state == State::Content ? "Premature end of data" : "Document is empty", nullptr);
    return true;
}

const char* MultiStatusScanner::scan(const char* p, const char* end, bool last)
{
    // The second condition lets start() run once on an empty body, so that the state moves on from
    // Start.
    while (p < end || (m_state == State::Start && last)) {
        const State before = m_state;
        const char* next = nullptr;
        if (m_state == State::Start)
            next = start(p, end, last);
        else if (m_inCdata)
            next = cdata(p, end, last);
        else if (m_scanned != 0 && !last && !ready(p, end))
            return p;
        else if (*p == '<')
            next = markup(p, end, last);
        else
            next = text(p, end, last);
        if (m_state == State::Foreign)
            return p;
        // Standing still counts as cut off only if the state has not changed either: start() may
        // go to Prolog without taking a byte, and the loop has to go on then.
        if (next == p && m_state == before) {
            // Cut off: the next piece goes on searching for its end from here.
            if (!last && !m_inCdata && (*p == '<' || *p == '&') && ready(p, end)) {
                m_scanned = 0;
                m_quote = 0;
            }
            return p;
        }
        p = next;
        m_scanned = 0;
        m_quote = 0;
    }
    return p;
}

// Whether the end of the tag, comment, instruction or reference at p has arrived. The search goes on
// where it stopped in the last piece, so that a long one that comes in many pieces is not read again
// from its start for each.
bool MultiStatusScanner::ready(const char* p, const char* end)
{
    const auto size = static_cast<std::size_t>(end - p);
    const auto find = [&](std::size_t from, std::string_view close) {
        for (std::size_t i = std::max(from, m_scanned); i + close.size() <= size; ++i)
            if (p[i] == close[0] && std::memcmp(p + i, close.data(), close.size()) == 0)
                return true;
        // The last close.size() - 1 bytes are looked at again, because the closing text may be
        // split. With "?>" and 10 bytes there, the search goes on at index 9, which may hold the
        // '?'.
        m_scanned = size >= close.size() ? size - close.size() + 1 : 0;
        return false;
    };
    if (*p == '&') {
        // '<' ends the search as well: no reference contains one, and reference() then reports the
        // missing ';'.
        for (std::size_t i = std::max<std::size_t>(1, m_scanned); i < size; ++i)
            if (p[i] == ';' || p[i] == '<')
                return true;
        m_scanned = size;
        return false;
    }
    if (size < 2)
        return false;
    switch (p[1]) {
    case '/':
        return find(2, ">");
    case '?':
        return find(2, "?>");
    case '!': {
        // A "--" must be followed by ">": the comment's reading says what else is wrong.
        if (!couldStart(p, end, "<!--"))
            return true;
        if (size < 4)
            return false;
        for (std::size_t i = std::max<std::size_t>(4, m_scanned); i + 2 < size; ++i)
            if (p[i] == '-' && p[i + 1] == '-')
                return true;
        // The loop needs three bytes at i, so the last two stay unchecked and are where the next
        // search begins. It never begins before 4, so the opening "<!--" is not taken for a "--"
        // inside the comment.
        m_scanned = std::max<std::size_t>(4, size - 2);
        return false;
    }
    default:
        break;
    }
    std::size_t i = std::max<std::size_t>(1, m_scanned);
    for (; i < size; ++i) {
        const char c = p[i];
        // A '>' inside a quoted value does not end the tag. m_quote holds the open quote from one
        // piece to the next, so it must be cleared together with m_scanned.
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'')
            m_quote = c;
        else if (c == '>')
            return true;
    }
    m_scanned = i;
    return false;
}

// Nothing is taken from the body until it is clear that it is read here.
const char* MultiStatusScanner::start(const char* p, const char* end, bool last)
{
    const char* q = p;
    bool marked = false;
    if (q < end && static_cast<unsigned char>(*q) == 0xEF) {
        // 0xEF may begin the three-byte UTF-8 mark, which cannot be told before all three bytes
        // are there.
        if (!last && end - q < 3)
            return p;
        if (startsWith(q, end, "\xEF\xBB\xBF")) {
            q += 3;
            marked = true;
        }
    }
    if (q == end) {
        if (!last)
            return p;
        m_state = State::Prolog;
        return q;
    }
    if (*q == '<') {
        if (q + 1 == end && !last)
            return p;
        // '<' followed by a zero byte is how little-endian UTF-16 begins.
        if (q + 1 < end && q[1] == '\0') {
            m_state = State::Foreign;
            return p;
        }
        // Six bytes are needed to tell "<?xml " from an instruction such as "<?xml-stylesheet". If
        // the body ends before that, it goes to Prolog, where the cut-off markup is reported.
        if (couldStart(q, end, "<?xml") && end - q < 6) {
            if (!last)
                return p;
        } else if (startsWith(q, end, "<?xml") && isSpace(q[5]))
            return declaration(q, end, last);
        m_state = State::Prolog;
        return q;
    }
    // After a UTF-8 mark the encoding is settled, so whatever follows is read here, and text()
    // reports it if it is neither space nor a tag.
    if (isSpace(*q) || marked) {
        m_state = State::Prolog;
        return q;
    }
    m_state = State::Foreign;
    return p;
}

// Reads the XML declaration when it is one of the plain forms of UTF-8; any other leaves the body to the
// other reader, which decodes other encodings and reports what is wrong with a declaration.
const char* MultiStatusScanner::declaration(const char* p, const char* end, bool last)
{
    const char* close = nullptr;
    for (const char* q = p; q + 1 < end; ++q)
        if (q[0] == '?' && q[1] == '>') {
            close = q;
            break;
        }
    if (!close) {
        // Waiting has a bound: a declaration not closed within 4096 bytes is left to the other
        // reader rather than collected further.
        if (!last && static_cast<std::size_t>(end - p) < s_longestDeclaration)
            return p;
        m_state = State::Foreign;
        return p;
    }
    const char* q = p + 5;
    // Both helpers move q and stop at `close`. spaces() also says whether it found any, since a
    // space is required before each part.
    const auto spaces = [&] {
        const char* from = q;
        while (q < close && isSpace(*q))
            ++q;
        return q != from;
    };
    // name = "value", the value returned; empty when the text is not that.
    const auto pseudo = [&](std::string_view name, std::string_view& value) {
        if (!startsWith(q, close, name))
            return false;
        q += name.size();
        spaces();
        if (q == close || *q != '=')
            return false;
        ++q;
        spaces();
        if (q == close || (*q != '"' && *q != '\''))
            return false;
        const char quote = *q++;
        const char* from = q;
        while (q < close && *q != quote)
            ++q;
        if (q == close)
            return false;
        value = std::string_view(from, static_cast<std::size_t>(q - from));
        ++q;
        return true;
    };
    std::string_view value;
    bool ok = spaces() && pseudo("version", value) && value == "1.0";
    if (ok) {
        // The space before "encoding" may turn out to belong to "standalone". Going back to the
        // mark leaves it for the next step, which asks for a space of its own; without that,
        // version followed directly by standalone would be refused.
        const char* mark = q;
        if (spaces() && startsWith(q, close, "encoding"))
            ok = pseudo("encoding", value) &&
                 (equalsIgnoringCase(value, "UTF-8") || equalsIgnoringCase(value, "UTF8"));
        else
            q = mark;
    }
    if (ok) {
        const char* mark = q;
        if (spaces() && startsWith(q, close, "standalone"))
            ok = pseudo("standalone", value) && (value == "yes" || value == "no");
        else
            q = mark;
    }
    if (ok) {
        spaces();
        ok = q == close;
    }
    if (!ok) {
        m_state = State::Foreign;
        return p;
    }
    m_state = State::Prolog;
    return close + 2;
}

// Tells the kinds of markup apart by the second byte and waits while too little is there to
// decide. The calls to fail() end in a throw, so no case runs on into the next.
const char* MultiStatusScanner::markup(const char* p, const char* end, bool last)
{
    if (p + 1 == end) {
        if (last)
            fail("Premature end of data", p);
        return p;
    }
    switch (p[1]) {
    case '/':
        return endTag(p, end, last);
    case '?':
        return instruction(p, end, last);
    case '!':
        if (couldStart(p, end, "<!--")) {
            // "<!" and "<!-" may still become a comment, or CDATA in the case of "<!", so nothing
            // is decided before four bytes are there.
            if (end - p < 4) {
                if (last)
                    fail("Premature end of data", p);
                return p;
            }
            return comment(p, end, last);
        }
        if (m_state == State::Content && couldStart(p, end, "<![CDATA[")) {
            if (end - p < 9) {
                if (last)
                    fail("Premature end of data", p);
                return p;
            }
            // From here scan() sends the data to cdata() until it has met "]]>". The section can
            // therefore be handed on in parts and need not be held whole.
            m_inCdata = true;
            return p + 9;
        }
        // Enough that it could be a DOCTYPE: "<!D" already ends the read.
        if (m_state == State::Prolog && couldStart(p, end, "<!DOCTYPE"))
            throw XML_Base::Exception("DOCTYPE is not allowed");
        fail("Markup not understood", p);
    default:
        if (m_state == State::Epilog)
            fail("Extra content at the end of the document", p);
        return startTag(p, end, last);
    }
}

// Sets `name` to the stored entry and returns the end of the name, or null when the name touches
// the end of the data and may go on. The entry's address is kept in m_recentNames and m_open, so
// entries of m_names must not move.
const char* MultiStatusScanner::qname(const char* p, const char* end, bool last, const QName*& name)
{
    const char* q = p;
    while (q < end && s_tables.name[static_cast<unsigned char>(*q)])
        ++q;
    if (q == end) {
        if (last)
            fail("Premature end of data", p);
        return nullptr;
    }
    if (q == p)
        fail("Name expected", p);
    const std::string_view raw(p, static_cast<std::size_t>(q - p));
    // A reference into the array, so that assigning `recent` below also fills the slot. A name
    // found here or in m_names was checked when it was added and is not checked again.
    const QName*& recent = m_recentNames[slot(raw)];
    if (recent && recent->raw == raw) {
        name = recent;
        return q;
    }
    const auto found = m_names.find(raw);
    if (found != m_names.end()) {
        name = recent = &found->second;
        return q;
    }
    const auto colon = raw.find(':');
    // "D:href" is checked as "D" and "href". "a:b:c" fails because the rest, "b:c", contains a
    // colon, and ":a" because the prefix is empty.
    const bool good = colon == std::string_view::npos
                          ? isNcName(raw)
                          : isNcName(raw.substr(0, colon)) && isNcName(raw.substr(colon + 1));
    if (!good)
        fail("Name not valid", p);
    name = recent = &intern(raw);
    return q;
}

const char* MultiStatusScanner::startTag(const char* p, const char* end, bool last)
{
    const QName* name = nullptr;
    const char* q = qname(p + 1, end, last, name);
    if (!q)
        return p;
    // A tag that was cut off is read again from its '<', so what the earlier attempt collected has
    // to go. The element is announced only at the closing '>', so the sink never sees half a tag.
    m_attributes.clear();
    m_values.clear();
    while (true) {
        bool space = false;
        while (q < end && isSpace(*q)) {
            ++q;
            space = true;
        }
        if (q == end)
            break;
        if (*q == '>') {
            startElement(*name, false);
            return q + 1;
        }
        if (*q == '/') {
            if (q + 1 == end)
                break;
            if (q[1] != '>')
                fail("Tag not closed", q);
            startElement(*name, true);
            return q + 2;
        }
        if (!space)
            fail("Attributes construct error", q);
        const QName* attribute = nullptr;
        q = qname(q, end, last, attribute);
        if (!q)
            return p;
        while (q < end && isSpace(*q))
            ++q;
        if (q == end)
            break;
        if (*q != '=')
            fail("Attribute without value", q);
        ++q;
        while (q < end && isSpace(*q))
            ++q;
        if (q == end)
            break;
        if (*q != '"' && *q != '\'')
            fail("Attribute value not quoted", q);
        // Kept as offsets, not pointers, because m_values may move as more values are added.
        const std::size_t begin = m_values.size();
        q = attributeValue(q, end, last);
        if (!q)
            return p;
        m_attributes.push_back({attribute, begin, m_values.size(), nullptr});
    }
    if (last)
        fail("Premature end of data", p);
    return p;
}

// Appends the value to m_values and returns the place after the closing quote, or null when it is
// cut off. Null may leave a partial value behind, which startTag() clears before it tries again.
const char* MultiStatusScanner::attributeValue(const char* p, const char* end, bool last)
{
    const char quote = *p++;
    const char* run = p;
    const auto flush = [&] { m_values.append(run, static_cast<std::size_t>(p - run)); };
    while (true) {
        while (p < end && !s_tables.value[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            break;
        const char c = *p;
        if (c == quote) {
            flush();
            // m_values holds the values of the tag end to end, so the limit counts them together.
            if (m_values.size() > s_maxMarkupLength)
                fail("Attribute value too long", p);
            return p + 1;
        }
        // The quote that did not open the value is ordinary text in it.
        if (c == '"' || c == '\'') {
            ++p;
            continue;
        }
        // A tab or line end written as such becomes one space, and "\r\n" becomes one, not two.
        // One written as a reference, such as "&#10;", is added below and stays what it is.
        if (c == '\t' || c == '\n' || c == '\r') {
            flush();
            m_values += ' ';
            if (c == '\r') {
                if (p + 1 == end)
                    break;
                if (p[1] == '\n')
                    ++p;
            }
            run = ++p;
            continue;
        }
        if (c == '&') {
            flush();
            const char* next = reference(p, end, last, m_text);
            if (next == p)
                return nullptr;
            m_values += m_text;
            p = run = next;
            continue;
        }
        if (c == '<')
            fail("'<' in an attribute value", p);
        // Raises on control characters and bad UTF-8; a negative length means that the sequence is
        // cut off.
        const int length = xmlCharLength(p, end);
        if (length < 0)
            break;
        p += length;
    }
    if (last)
        fail("Premature end of data", p);
    return nullptr;
}

// Puts the replacement text in `out`, which it clears first, and returns the place after the ';'.
// Returning p means cut off; the callers test for just that.
const char* MultiStatusScanner::reference(const char* p, const char* end, bool last, std::string& out)
{
    out.clear();
    const char* q = p + 1;
    const auto more = [&] {
        if (last)
            fail("Premature end of data", p);
        return p;
    };
    if (q == end)
        return more();
    if (*q == '#') {
        if (++q == end)
            return more();
        const bool hex = *q == 'x';
        if (hex && ++q == end)
            return more();
        char32_t value = 0;
        std::size_t digits = 0;
        for (; q < end; ++q, ++digits) {
            const char c = *q;
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                break;
            // Held at 0x110000, one past the last code point, so that a long run of digits cannot
            // overflow and wrap round to a valid character; isXmlChar() then refuses it. "&#x41;"
            // goes 4, then 4 * 16 + 1 = 65, which is 'A'.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        }
        if (q == end)
            return more();
        // An upper-case 'X' ends the loop with no digits read and fails here.
        if (*q != ';' || digits == 0 || !isXmlChar(value))
            fail("Character reference not valid", p);
        appendUtf8(out, value);
        return q + 1;
    }
    const char* name = q;
    while (q < end && s_tables.name[static_cast<unsigned char>(*q)])
        ++q;
    if (q == end)
        return more();
    if (*q != ';')
        fail("Entity reference not closed", p);
    const std::string_view entity(name, static_cast<std::size_t>(q - name));
    if (entity == "lt")
        out = "<";
    else if (entity == "gt")
        out = ">";
    else if (entity == "amp")
        out = "&";
    else if (entity == "apos")
        out = "'";
    else if (entity == "quot")
        out = "\"";
    else
        fail("Entity not defined", p);
    return q + 1;
}

// Declarations are bound before any prefix is looked up, because an attribute or the element
// itself may use a prefix that is declared later in the same tag. `mark` is the number of bindings
// before this element, to which endElement() goes back.
void MultiStatusScanner::startElement(const QName& name, bool empty)
{
    const std::size_t mark = m_bindings.size();
    for (const Attribute& attribute : m_attributes)
        if ((!attribute.name->prefix && attribute.name->local == m_xmlns) ||
            attribute.name->prefix == m_xmlns)
            bind(attribute, mark);
    const char* uri = lookUp(name.prefix, false);
    m_attributePointers.clear();
    int count = 0;
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        Attribute& attribute = m_attributes[i];
        const QName& own = *attribute.name;
        if ((!own.prefix && own.local == m_xmlns) || own.prefix == m_xmlns)
            continue;
        // An attribute without a prefix is in no namespace; the default one applies to elements
        // only.
        attribute.uri = own.prefix ? lookUp(own.prefix, true) : nullptr;
        for (std::size_t j = 0; j < i; ++j) {
            const Attribute& other = m_attributes[j];
            if (other.name == attribute.name)
                fail("Attribute redefined", nullptr);
            // With a and b bound to the same URI, a:x and b:x are the same attribute. Comparing
            // pointers is enough, since all these strings come from atom().
            if (attribute.uri && other.uri == attribute.uri && other.name->local == own.local)
                fail("Namespaced attribute redefined", nullptr);
        }
        // Five pointers for each attribute: local name, prefix, URI, begin and end of the value,
        // as libxml2's SAX2 interface lays them out. The value is not zero-terminated, and its
        // pointers hold only until the next tag fills m_values.
        m_attributePointers.insert(m_attributePointers.end(), {own.local, own.prefix, attribute.uri,
                                                               m_values.data() + attribute.valueBegin,
                                                               m_values.data() + attribute.valueEnd});
        ++count;
    }
    m_open.push_back({&name, mark});
    m_state = State::Content;
    m_sink.startElement(uri, name.local, count, m_attributePointers.data());
    if (empty)
        endElement();
}

void MultiStatusScanner::endElement()
{
    // Must come before the pop, as the mark is in the entry that goes.
    m_bindings.resize(m_open.back().bindings);
    m_open.pop_back();
    if (m_open.empty())
        m_state = State::Epilog;
    m_sink.endElement();
}

// Handles "xmlns" (a null prefix) and "xmlns:name". `from` is the first binding of this element: a
// prefix may hide an outer one but not appear twice in one tag.
void MultiStatusScanner::bind(const Attribute& attribute, std::size_t from)
{
    const std::string_view value(m_values.data() + attribute.valueBegin,
                                 attribute.valueEnd - attribute.valueBegin);
    const char* prefix = attribute.name->prefix ? attribute.name->local : nullptr;
    if (prefix == m_xml) {
        if (value != s_xmlUri)
            fail("The xml prefix bound to another namespace", nullptr);
        // Nothing to store: lookUp() knows this prefix without a binding.
        return;
    }
    if (value == s_xmlUri || value == s_xmlnsUri || prefix == m_xmlns)
        fail("Reserved namespace bound", nullptr);
    if (prefix && value.empty())
        fail("Empty namespace bound to a prefix", nullptr);
    for (std::size_t i = from; i < m_bindings.size(); ++i)
        if (m_bindings[i].prefix == prefix)
            fail("Namespace declared twice", nullptr);
    // xmlns="" is stored with a null URI. lookUp() meets it before the outer default, which puts
    // the element in no namespace.
    const char* uri = value.empty() ? nullptr : atom(value);
    // Each distinct URI is parsed only once, its atom standing for it in m_goodUris. The atom is
    // also what gives xmlParseURI() a zero-terminated string, which the text in m_values is not.
    if (uri && !m_goodUris.count(uri)) {
        xmlURIPtr parsed = xmlParseURI(uri);
        if (!parsed)
            fail("Namespace is not a URI", nullptr);
        xmlFreeURI(parsed);
        m_goodUris.insert(uri);
        m_namesHeld += s_entryHeap;
    }
    m_bindings.push_back({prefix, uri});
}

const char* MultiStatusScanner::lookUp(const char* prefix, bool attribute) const
{
    if (prefix == m_xml)
        return m_xmlUri;
    // From the newest binding back, so that the innermost declaration wins.
    for (auto binding = m_bindings.rbegin(); binding != m_bindings.rend(); ++binding)
        if (binding->prefix == prefix)
            return binding->uri;
    if (!prefix)
        return nullptr;
    fail(attribute ? "Namespace prefix of an attribute is not defined" : "Namespace prefix is not defined",
         nullptr);
}

// Returns the one stored copy of the text. Its pointer is kept in names, bindings and
// m_recentAtoms, so a stored string must neither move nor be removed while the scanner lives.
const char* MultiStatusScanner::atom(std::string_view text)
{
    const std::string*& recent = m_recentAtoms[slot(text)];
    if (recent && *recent == text)
        return recent->c_str();
    auto found = m_atoms.find(text);
    if (found == m_atoms.end()) {
        // The 3 are the constructor's own atoms. Namespace URIs come through here too and count
        // towards the limit like names.
        if (m_atoms.size() >= s_maxNames + 3)
            throw Net::ReplyLimitException::names(s_maxNames);
        found = m_atoms.emplace(text).first;
        m_namesHeld += s_entryHeap + heapBlock(text.size() + 1);
    }
    recent = &*found;
    return found->c_str();
}

const MultiStatusScanner::QName& MultiStatusScanner::intern(std::string_view raw)
{
    QName name;
    const auto colon = raw.find(':');
    if (colon == std::string_view::npos)
        name.local = atom(raw);
    else {
        name.prefix = atom(raw.substr(0, colon));
        name.local = atom(raw.substr(colon + 1));
    }
    auto [entry, added] = m_names.emplace(std::string(raw), name);
    // Set to the table's own key, because `raw` points into the data being scanned, which does not
    // outlast the call.
    entry->second.raw = entry->first;
    m_namesHeld += s_entryHeap + heapBlock(raw.size() + 1);
    return entry->second;
}

const char* MultiStatusScanner::endTag(const char* p, const char* end, bool last)
{
    const char* q = p + 2;
    while (q < end && s_tables.name[static_cast<unsigned char>(*q)])
        ++q;
    const char* nameEnd = q;
    while (q < end && isSpace(*q))
        ++q;
    // Waits for a byte after the name and any space: until then the name could go on, or the '>'
    // is missing.
    if (q == end) {
        if (last)
            fail("Premature end of data", p);
        return p;
    }
    // Must come before the comparison, as m_open has an entry to compare with only in Content.
    if (m_state != State::Content)
        fail("End tag outside the document element", p);
    // Compares the names as written, so the end tag needs the same prefix as the start tag, not
    // just the same namespace.
    if (std::string_view(p + 2, static_cast<std::size_t>(nameEnd - p - 2)) != m_open.back().name->raw)
        fail("Opening and ending tag mismatch", p);
    if (*q != '>')
        fail("End tag not closed", q);
    endElement();
    return q + 1;
}

const char* MultiStatusScanner::text(const char* p, const char* end, bool last)
{
    // Outside the document element only space is allowed; it is skipped and the sink is not told.
    if (m_state != State::Content) {
        const char* q = p;
        while (q < end && isSpace(*q))
            ++q;
        if (q < end && *q != '<')
            fail(m_state == State::Epilog ? "Extra content at the end of the document" : "Start tag expected",
                 q);
        return q;
    }
    // One stretch of text may reach the sink in several calls, so the sink has to join them. Each
    // return comes after a flush and gives back the place up to which the text was handed on, so
    // nothing is sent twice or lost when the rest comes.
    const char* run = p;
    const auto flush = [&] {
        if (p != run)
            m_sink.addText(std::string_view(run, static_cast<std::size_t>(p - run)));
    };
    while (true) {
        while (p < end && !s_tables.text[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            break;
        const char c = *p;
        if (c == '<')
            break;
        if (c == '&') {
            flush();
            const char* next = reference(p, end, last, m_text);
            if (next == p)
                return p;
            m_sink.addText(m_text);
            p = run = next;
            continue;
        }
        if (c == '\r') {
            flush();
            // Whether a '\n' follows is not known yet, and a guess could turn one line end into
            // two.
            if (p + 1 == end && !last)
                return p;
            // Starting the new run at the '\n' drops just the '\r': "a\r\nb" is sent as "a" and
            // "\nb".
            if (p + 1 < end && p[1] == '\n')
                run = ++p;
            else {
                m_sink.addText("\n");
                run = ++p;
            }
            continue;
        }
        if (c == ']') {
            // Plain text as soon as one of the next two bytes rules out "]]>". In "]]]>" the first
            // ']' passes this way and the second one fails.
            if ((p + 1 < end && p[1] != ']') || (p + 2 < end && p[2] != '>')) {
                ++p;
                continue;
            }
            if (p + 2 < end)
                fail("']]>' in text", p);
            // The data ends within a possible "]]>", so the brackets wait for the next piece.
            if (!last) {
                flush();
                return p;
            }
            ++p;
            continue;
        }
        const int length = xmlCharLength(p, end);
        if (length < 0 && !last) {
            flush();
            return p;
        }
        if (length < 0)
            fail("Character not allowed", p);
        p += length;
    }
    flush();
    return p;
}

// The text of a CDATA section goes on as it is written, as the other reader hands it on.
const char* MultiStatusScanner::cdata(const char* p, const char* end, bool last)
{
    const char* run = p;
    const auto flush = [&] {
        if (p != run)
            m_sink.addText(std::string_view(run, static_cast<std::size_t>(p - run)));
    };
    while (true) {
        while (p < end && !s_tables.cdata[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            break;
        // With fewer than three bytes left, a ']' that could still begin "]]>" is kept back for
        // the next piece; what came before it is sent.
        if (*p == ']') {
            if (end - p < 3) {
                if ((p + 1 < end && p[1] != ']') || (p + 2 < end && p[2] != '>')) {
                    ++p;
                    continue;
                }
                break;
            }
            if (p[1] == ']' && p[2] == '>') {
                flush();
                m_inCdata = false;
                return p + 3;
            }
            ++p;
            continue;
        }
        const int length = xmlCharLength(p, end);
        if (length < 0)
            break;
        p += length;
    }
    if (last)
        fail("Premature end of data", p);
    flush();
    return p;
}

// The first `stop` from q on, the characters before it checked; null when the data ends first.
const char* MultiStatusScanner::upTo(const char* p, const char* q, const char* end, char stop) const
{
    // p is only the start for the length check; the search begins at q. Tab and line ends leave
    // the fast loop too, and pass through decode() and isXmlChar().
    while (true) {
        while (q < end && *q != stop && static_cast<unsigned char>(*q) >= 0x20 &&
               static_cast<unsigned char>(*q) < 0x80)
            ++q;
        if (q == end)
            return nullptr;
        if (static_cast<std::size_t>(q - p) > s_maxMarkupLength)
            fail("Comment or processing instruction too long", p);
        if (*q == stop)
            return q;
        char32_t wide = 0;
        const int length = decode(q, end, wide);
        if (length < 0)
            return nullptr;
        if (length == 0 || !isXmlChar(wide))
            fail("Character not allowed", q);
        q += length;
    }
}

const char* MultiStatusScanner::comment(const char* p, const char* end, bool last)
{
    // Three bytes are needed to judge a hyphen. A single one is stepped over, "-->" ends the
    // comment, and "--" before anything else fails, so "--->" is an error. The sink is not told of
    // comments.
    for (const char* q = p + 4; (q = upTo(p, q, end, '-')) && end - q >= 3; ++q)
        if (q[1] == '-') {
            if (q[2] != '>')
                fail("Double hyphen within comment", q);
            return q + 3;
        }
    if (last)
        fail("Comment not terminated", p);
    return p;
}

const char* MultiStatusScanner::instruction(const char* p, const char* end, bool last)
{
    const char* q = p + 2;
    while (q < end && s_tables.name[static_cast<unsigned char>(*q)])
        ++q;
    const std::string_view target(p + 2, static_cast<std::size_t>(q - p - 2));
    // Checked only when a byte follows the target, since it might go on in the next piece. "xml"
    // in any case is refused, so a declaration that is not at the very start fails here.
    if (q < end) {
        if (target.find(':') != std::string_view::npos || !isNcName(target) ||
            equalsIgnoringCase(target, "xml"))
            fail("Processing instruction target not allowed", p);
        if (!isSpace(*q) && !(*q == '?' && (q + 1 == end || q[1] == '>')))
            fail("Space expected after the instruction's target", q);
    }
    for (; (q = upTo(p, q, end, '?')) && end - q >= 2; ++q)
        if (q[1] == '>')
            return q + 2;
    if (last)
        fail("Processing instruction not terminated", p);
    return p;
}

// A reply uses few names, over and over: the last one met in each slot is tried before the table.
std::size_t MultiStatusScanner::slot(std::string_view text)
{
    // front() and back() need at least one character.
    if (text.empty())
        return 0;
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    const auto middle = static_cast<unsigned char>(text[text.size() / 2]);
    // Cheap rather than even, which is enough: the callers compare the whole text, so a clash only
    // costs a look-up in the table. "href" gives 148 + 1144 + 505 + 102 = 1899 before the
    // remainder is taken.
    return (text.size() * 37 + first * 11 + middle * 5 + last) % s_recent;
}

std::size_t MultiStatusScanner::held() const
{
    // Capacities, not sizes: a buffer that was emptied keeps its block. m_namesHeld only grows, as
    // names are not removed.
    return heapBlock(m_buffer.capacity() + 1) + heapBlock(m_values.capacity() + 1) + m_namesHeld +
           heapBlock(m_open.capacity() * sizeof(Open)) + heapBlock(m_bindings.capacity() * sizeof(Binding)) +
           heapBlock(m_attributes.capacity() * sizeof(Attribute)) +
           heapBlock(m_attributePointers.capacity() * sizeof(const char*));
}

int MultiStatusScanner::xmlCharLength(const char* p, const char* end) const
{
    char32_t wide = 0;
    const int length = decode(p, end, wide);
    // 0 is never returned: the result is a length from 1 to 4, or -1 for a sequence cut off at the
    // end.
    if (length == 0 || (length > 0 && !isXmlChar(wide)))
        fail("Character not allowed", p);
    return length;
}

std::size_t MultiStatusScanner::position(const char* p) const
{
    // p must point into the data now being scanned. With 100 bytes taken before this scan, an
    // error 7 bytes in is at byte 107.
    return m_offset + static_cast<std::size_t>(p - m_base);
}

// Always throws, and the callers rely on it: they go on as if the condition they checked holds.
// `at` is null where the error concerns a tag already read as a whole, and the message then names
// no place.
void MultiStatusScanner::fail(const char* what, const char* at) const
{
    std::string message = what;
    if (at)
        message += ", at byte " + std::to_string(position(at));
    throw XML_Base::Exception(message);
}

} // namespace VelLox::DavClient
