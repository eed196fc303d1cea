#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace VelLox {
class IStructuredReader;
class IStructuredWriter;
} // namespace VelLox

namespace VelLox::Net {

// Percent-encoding of byte strings: ASCII letters, digits and "-._~" stay, every other byte becomes "%"
// and two lower-case hex digits.
std::string urlEncode(std::string_view text);
// The same as urlEncode: a slash becomes %2f.
std::string urlPathComponentEncode(std::string_view text);
// Encodes each "/"-separated piece; the slashes stay.
std::string urlPathEncode(std::string_view text);
// Decodes "%xx" sequences. The text must be plain ASCII: a byte of 128 or more raises Boost's
// positive-overflow conversion error; a cut or non-hex escape raises VelLox::Exception.
std::string urlPathComponentDecode(std::string_view text);
std::string urlPathDecode(std::string_view text);

// A server address. The path is held percent-encoded at all times: every path that enters is decoded
// and re-encoded segment by segment, so two spellings of one path compare equal.
class URL
{
public:
    using Parameters = std::multimap<std::string, std::string>;

    static const std::map<std::string, std::uint16_t> s_defaultPorts;
    static const std::string s_defaultProtocol;

    URL() = default;
    URL(const std::string& text);
    URL(std::string_view protocol, std::string_view server, std::string_view pathAndParameters,
        std::uint16_t port);

    // Replaces every field from a whole URL text; raises VelLox::Exception "Not a valid URL: ..." when
    // the text does not parse. Fields assigned before a failing step keep their new values.
    void fromCanonicalString(const std::string& text);
    // False, and nothing changed, when the text holds a line break after its "?".
    bool setPathAndParameters(const std::string& text);
    void setPath(const std::string& path);
    void setParams(const std::string& query);
    void setProtocol(const std::string& protocol);
    // False, and nothing changed, when the name holds a character that cannot be part of a host name.
    bool setServer(const std::string& server);
    bool setPort(std::uint16_t port);
    void addSlash();
    void recodePath();
    static std::string recodePath(const std::string& path);

    // Appends a relative path with its own optional query; the query replaces the URL's parameters.
    URL& operator+=(const std::string& relative);

    bool load(const std::shared_ptr<const IStructuredReader>& reader);
    void save(IStructuredWriter* writer) const;

    const std::string& getProtocol() const { return m_protocol; }
    const std::string& getServer() const { return m_server; }
    const std::string& getPath() const { return m_path; }
    std::string getHostName() const { return m_server; }
    std::uint16_t getPort() const { return m_port; }
    const Parameters& getParameters() const { return m_parameters; }
    std::string getParameter(const std::string& name) const;
    bool hasParameter(const std::string& name) const;

    std::string toString() const;
    std::string getUrlPath() const;
    std::string getPathAndParameters() const;
    std::string getHostAndPort() const;

    // True when `other` lies at or below this URL's path (on a segment boundary); scheme and server are
    // not compared. A URL with parameters has nothing below it.
    bool isSubUrl(const URL& other) const;
    // The part of `other`'s path below this one; raises VelLox::Exception when isSubUrl does not hold.
    std::string relativePath(const URL& other) const;

    bool operator==(const URL& other) const;

private:
    std::string queryText() const;
    bool hasDefaultPort() const;

    std::string m_protocol;
    std::string m_server;
    std::string m_path;
    std::uint16_t m_port = 0;
    Parameters m_parameters;
};

URL operator+(URL url, const std::string& relative);

} // namespace VelLox::Net
