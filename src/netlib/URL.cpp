/*
 * Parses, normalises, compares and prints server addresses, and holds the percent-encoding helpers
 * they rest on. Text enters through fromCanonicalString or setPathAndParameters, which hand the
 * path to setPath and the query to setParams; toString and its siblings join the fields again.
 * Paths are recoded on entry, whereas no percent-coding is applied here to parameters, neither
 * when they are stored nor when they are printed.
 */
#include "netlib/URL.h"

#include "common/Exception.h"
#include "common/IStructuredReader.h"
#include "common/IStructuredWriter.h"
#include "netlib/HeaderListTokenizer.h"

#include <boost/lexical_cast.hpp>
#include <boost/numeric/conversion/cast.hpp>
#include <boost/regex.hpp>

#include <algorithm>

namespace VelLox::Net {

namespace {

// ECMAScript's "." does not match a line break; Boost's does unless told.
const auto kMatchFlags = boost::match_default | boost::match_not_dot_newline;

// Compares ranges instead of asking the C library, so the locale has no say; bytes of 128 and
// above always count as reserved.
bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Takes both letter cases, so %2F and %2f decode to the same byte.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw Exception(std::string("Illegal hex character: ") + c);
}

// Splits at every "/", keeping empty pieces, and joins the transformed pieces with "/".
template <typename Transform> std::string mapSegments(std::string_view text, Transform transform)
{
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        // With no slash left, npos as the length takes the rest of the text. "a//b" gives "a", ""
        // and "b", and an empty text gives one empty piece.
        result += transform(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

} // namespace

std::string urlEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that the shift below yields an index from 0 to 15 for bytes above 127 too.
        // A space, 0x20, becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            result += ch;
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 0x0f];
        }
    }
    return result;
}

std::string urlPathComponentEncode(std::string_view text)
{
    return urlEncode(text);
}

std::string urlPathEncode(std::string_view text)
{
    return mapSegments(text, [](std::string_view piece) { return urlEncode(piece); });
}

std::string urlPathComponentDecode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Raw non-ASCII bytes must arrive percent-encoded.
        const char c = boost::numeric_cast<signed char>(static_cast<unsigned char>(text[i]));
        if (c != '%') {
            result += c;
            continue;
        }
        // Two characters must follow the "%": "%41" passes with i = 0 and size 3, "%4" is refused
        // with size 2.
        if (i + 2 >= text.size())
            throw Exception("Illegal URL escape sequence: " + std::string(text));
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        result += static_cast<char>(high * 16 + low);
        // The loop's own step then passes the second digit. A decoded byte is not scanned again:
        // "%2541" gives "%41", not "A".
        i += 2;
    }
    return result;
}

// Decodes the text as a whole, so a %2f turns into a slash that can no longer be told from a
// separator; recodePath works by segment for that reason.
std::string urlPathDecode(std::string_view text)
{
    return urlPathComponentDecode(text);
}

const std::map<std::string, std::uint16_t> URL::s_defaultPorts{{"http", 80}, {"https", 443}};
const std::string URL::s_defaultProtocol = "http";

URL::URL(const std::string& text)
{
    fromCanonicalString(text);
}

// Only the path and query are parsed; the other three are stored as given, and the port is not
// derived from the protocol.
URL::URL(std::string_view protocol, std::string_view server, std::string_view pathAndParameters,
         std::uint16_t port)
{
    setPathAndParameters(std::string(pathAndParameters));
    m_protocol = protocol;
    m_server = server;
    m_port = port;
}

void URL::fromCanonicalString(const std::string& text)
{
    static const boost::regex kUrl(
        R"((([[:alnum:]_\-+.]+):(//))?([[:alnum:]\-\.!@#$%^&'\)\(_\{\}~]*)(:([\d]{1,5}))?([^?]*)(\?(.*))?)");
    // The pattern fails only on a line break after the first "?", and it takes time quadratic in the
    // length to find that out: refuse such a text before matching.
    static const boost::regex kQueryLine(".*");
    const std::size_t query = text.find('?');
    if (query != std::string::npos &&
        !boost::regex_match(text.begin() + static_cast<std::ptrdiff_t>(query) + 1, text.end(), kQueryLine,
                            kMatchFlags))
        throw Exception("Not a valid URL: " + text);
    boost::smatch match;
    if (!boost::regex_match(text, match, kUrl, kMatchFlags))
        throw Exception("Not a valid URL: " + text);

    m_protocol = match[2].matched ? match[2].str() : s_defaultProtocol;
    m_server = match[4].str();
    // Five digits can exceed 16 bits: lexical_cast raises bad_lexical_cast for 70000. Without a
    // port the protocol decides, and an unknown one gets 0.
    if (match[6].matched) {
        m_port = boost::lexical_cast<std::uint16_t>(match[6].str());
    } else {
        const auto it = s_defaultPorts.find(m_protocol);
        m_port = it == s_defaultPorts.end() ? 0 : it->second;
    }
    setPath(match[7].str());
    setParams(match[9].str());
}

bool URL::setPathAndParameters(const std::string& text)
{
    // Without a query the whole text is the path, as the pattern below would find.
    if (text.find('?') == std::string::npos) {
        setPath(text);
        m_parameters.clear();
        return true;
    }
    static const boost::regex kPathAndQuery(R"(([^?]*)(\?(.*))?)");
    boost::smatch match;
    if (!boost::regex_match(text, match, kPathAndQuery, kMatchFlags))
        return false;
    setPath(match[1].str());
    setParams(match[3].str());
    return true;
}

// Guarantees a leading slash before recoding: "a b" is stored as "/a%20b", and an empty path as
// "/".
void URL::setPath(const std::string& path)
{
    if (path.empty())
        m_path = "/";
    else if (path.front() != '/')
        m_path = "/" + path;
    else
        m_path = path;
    recodePath();
}

// Both ";" and "&" separate parameters, and a repeated name keeps all its values, since the map is
// a multimap.
void URL::setParams(const std::string& query)
{
    m_parameters.clear();
    if (query.empty())
        return;
    std::size_t start = 0;
    // The <= lets a trailing separator yield one last empty piece: in "a=1&" start reaches 4,
    // which is the size, and that piece must pass the name check too.
    while (start <= query.size()) {
        const std::size_t end = query.find_first_of(";&", start);
        const std::string piece = query.substr(start, end == std::string::npos ? end : end - start);
        auto [name, value] = split(piece, '=');
        if (name.empty())
            throw Exception("Not a valid URL: " + query + ", Bad parameter: " + piece);
        m_parameters.emplace(std::move(name), std::move(value));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void URL::setProtocol(const std::string& protocol)
{
    m_protocol = protocol;
}

bool URL::setServer(const std::string& server)
{
    if (server.find_first_of(" /#?;:$,+@&={}|\\^~[]`<>\"") != std::string::npos)
        return false;
    m_server = server;
    return true;
}

bool URL::setPort(std::uint16_t port)
{
    m_port = port;
    return true;
}

void URL::addSlash()
{
    if (m_path.empty() || m_path.back() != '/')
        m_path += '/';
}

void URL::recodePath()
{
    // A path of unreserved characters and slashes is its own canonical form (most paths a server lists).
    if (std::all_of(m_path.begin(), m_path.end(),
                    [](char c) { return c == '/' || isUnreserved(static_cast<unsigned char>(c)); }))
        return;
    m_path = recodePath(m_path);
}

// Decoding first keeps existing escapes from being encoded twice: "%7Ea b" becomes "~a%20b". An
// encoded slash stays within its segment and comes out as %2f.
std::string URL::recodePath(const std::string& path)
{
    return mapSegments(
        path, [](std::string_view piece) { return urlPathComponentEncode(urlPathComponentDecode(piece)); });
}

URL& URL::operator+=(const std::string& relative)
{
    URL appended;
    appended.setPathAndParameters(relative);
    // The appended path brings its own leading slash, dropped when this one already ends in a
    // slash: "/a" and "/a/" plus "b" both give "/a/b". An empty relative text turns "/a" into
    // "/a/".
    if (!m_path.empty() && m_path.back() == '/')
        m_path += appended.m_path.empty() ? std::string() : appended.m_path.substr(1);
    else
        m_path += appended.m_path;
    m_parameters = std::move(appended.m_parameters);
    return *this;
}

URL operator+(URL url, const std::string& relative)
{
    url += relative;
    return url;
}

// The result is always true; a text that does not parse shows up as an exception.
bool URL::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    fromCanonicalString(reader->getUtf8());
    return true;
}

void URL::save(IStructuredWriter* writer) const
{
    writer->addString(toString());
}

// An absent name and an empty value both give an empty string; hasParameter tells them apart. For
// a repeated name, find may return any of its entries.
std::string URL::getParameter(const std::string& name) const
{
    const auto it = m_parameters.find(name);
    return it == m_parameters.end() ? std::string() : it->second;
}

bool URL::hasParameter(const std::string& name) const
{
    return m_parameters.find(name) != m_parameters.end();
}

// Follows the map's order by name, not the order of entry: "b=1;a=2" comes out as "?a=2&b=1".
// Without parameters there is no "?" either.
std::string URL::queryText() const
{
    std::string query;
    for (const auto& [name, value] : m_parameters) {
        query += query.empty() ? '?' : '&';
        query += name;
        query += '=';
        query += value;
    }
    return query;
}

bool URL::hasDefaultPort() const
{
    const auto it = s_defaultPorts.find(m_protocol);
    return it != s_defaultPorts.end() && it->second == m_port;
}

std::string URL::toString() const
{
    std::string text = (m_protocol.empty() ? s_defaultProtocol : m_protocol) + "://";
    text += m_server.empty() ? "localhost" : m_server;
    if (!hasDefaultPort())
        text += ":" + std::to_string(m_port);
    if (m_path.empty())
        text += '/';
    else if (m_path.front() != '/')
        text += '/' + m_path;
    else
        text += m_path;
    return text + queryText();
}

std::string URL::getUrlPath() const
{
    return (m_path.empty() ? std::string("/") : m_path) + queryText();
}

// Unlike getUrlPath, leaves an empty path empty instead of giving "/".
std::string URL::getPathAndParameters() const
{
    return m_path + queryText();
}

std::string URL::getHostAndPort() const
{
    if (hasDefaultPort())
        return m_server;
    return m_server + ":" + std::to_string(m_port);
}

bool URL::isSubUrl(const URL& other) const
{
    if (!m_parameters.empty() || m_port != other.m_port)
        return false;
    const std::string& path = other.m_path;
    if (path.compare(0, m_path.size(), m_path) != 0 || path.size() < m_path.size())
        return false;
    // /Contents/ab is not below /Contents/a: the match must end at a segment boundary.
    return path.size() == m_path.size() || m_path.empty() || m_path.back() == '/' ||
           path[m_path.size()] == '/';
}

// The result starts with a slash only if this path does not end in one: for "/a/b" it is "/b"
// below "/a" and "b" below "/a/". Equal paths give an empty string.
std::string URL::relativePath(const URL& other) const
{
    if (!isSubUrl(other))
        throw Exception(other.toString() + " is not part of " + toString());
    return other.m_path.substr(m_path.size());
}

// Protocol and server are compared case-sensitively, and values of a repeated name must have been
// added in the same order.
bool URL::operator==(const URL& other) const
{
    return m_protocol == other.m_protocol && m_server == other.m_server && m_path == other.m_path &&
           m_port == other.m_port && m_parameters == other.m_parameters;
}

} // namespace VelLox::Net
