/*
 * Converts between the UTF-8 text of the program and the UTF-16 text of Xerces, and joins and
 * splits namespace-qualified names. Both directions copy pure ASCII directly and leave the rest to
 * the utf8 library, which throws on malformed input. The validate functions share one filter that
 * drops or replaces characters outside XML 1.0. The functions keep no state, so calls need no
 * order.
 */
#include "common/XML.h"

#include "common/StringUtil.h"

#include <utf8.h>

#include <xercesc/util/XMLChar.hpp>

#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>

// The conversions pass char16_t pointers to and from Xerces without a cast, which works only while
// both are one type.
static_assert(std::is_same_v<XMLCh, char16_t>, "the XML library must use char16_t text");

namespace VelLox::XML {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool isXmlCharacter(char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    if (c > 0x10FFFF)
        return false;
    if (c > 0xFFFF)
        return true;
    // The cast keeps 16 bits, so larger values must be settled above: 0x10041 would otherwise be
    // judged as 0x41.
    return xercesc::XMLChar1_0::isXMLChar(static_cast<XMLCh>(c));
}

// Whether every byte is ASCII that XML allows: such text is its own clean form. Most text is; this
// spares the conversions below, which allocate per call.
bool isCleanAscii(const std::string& utf8)
{
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || !isXmlCharacter(byte))
            return false;
    }
    return true;
}

template <typename Char> bool isAscii(const Char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<std::make_unsigned_t<Char>>(text[i]) >= 0x80)
            return false;
    return true;
}

std::string utf16ToUtf8(const char16_t* text, std::size_t size)
{
    // ASCII maps one to one; the general conversion appends byte by byte.
    if (isAscii(text, size))
        return std::string(text, text + size);
    std::string result;
    result.reserve(size);
    // Throws on half a surrogate pair, so text that may hold one has to be repaired before it gets
    // here.
    utf8::utf16to8(text, text + size, std::back_inserter(result));
    return result;
}

// With the text "a", U+0001, "b", strip gives "ab"; without it U+FFFD stands between the letters.
std::string cleanString(const std::string& utf8, bool strip)
{
    if (isCleanAscii(utf8))
        return utf8;
    std::u32string text = StringUtil::toUnicode(utf8);
    std::u32string result;
    result.reserve(text.size());
    for (char32_t c : text) {
        if (isXmlCharacter(c))
            result.push_back(c);
        else if (!strip)
            result.push_back(REPLACEMENT_CHARACTER);
    }
    return StringUtil::toUtf8(result);
}

} // namespace

const char* encodingName(Encoding encoding)
{
    switch (encoding) {
    case UTF16:
        return "UTF-16";
    case UTF32:
        return "UTF-32";
    case ISO8859_1:
        return "ISO-8859-1";
    case UTF8:
    default:
        return "UTF-8";
    }
}

std::string makeName(const std::string& localName, const std::string& namespaceUri)
{
    if (namespaceUri.empty())
        return localName;
    return namespaceUri + "/" + localName;
}

std::string makeName(const char16_t* localName, const char16_t* namespaceUri)
{
    return makeName(xmlChToUtf8(localName), namespaceUri ? xmlChToUtf8(namespaceUri) : std::string());
}

ElementName splitName(const std::string& name)
{
    // The last slash is taken because a URI may hold slashes and a local name cannot:
    // "urn:x/y/item" gives "item" and "urn:x/y".
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return {toXmlString(name), std::u16string()};
    return {toXmlString(name.substr(slash + 1)), toXmlString(name.substr(0, slash))};
}

std::string xmlChToUtf8(const char16_t* text)
{
    // Null gives an empty string, which lets callers pass optional DOM values, such as a missing
    // namespace URI, straight in.
    if (!text)
        return {};
    return utf16ToUtf8(text, std::char_traits<char16_t>::length(text));
}

std::string xmlStringToUtf8(const std::u16string& text)
{
    return utf16ToUtf8(text.data(), text.size());
}

std::u32string xmlChToUnicode(const char16_t* text)
{
    return StringUtil::toUnicode(xmlChToUtf8(text));
}

std::u16string toXmlString(const std::string& utf8)
{
    if (isAscii(utf8.data(), utf8.size()))
        return std::u16string(utf8.begin(), utf8.end());
    std::u16string result;
    result.reserve(utf8.size());
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(result));
    return result;
}

std::string validateString(const std::string& utf8)
{
    return cleanString(utf8, false);
}

std::string validateStripString(const std::string& utf8)
{
    return cleanString(utf8, true);
}

} // namespace VelLox::XML

namespace VelLox {

std::ostream& operator<<(std::ostream& out, const char16_t* text)
{
    return out << XML::xmlChToUtf8(text);
}

} // namespace VelLox
