#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace VelLox::XML {

// Output encodings of XML_Writer; the value is handed to the serialiser as the encoding's name.
enum Encoding { UTF8 = 0, UTF16 = 1, UTF32 = 2, ISO8859_1 = 3 };

const char* encodingName(Encoding encoding);

// The library's UTF-16 text: the local name first, the namespace URI second.
using ElementName = std::pair<std::u16string, std::u16string>;

// The namespace URI, "/" and the local name; the local name alone when the URI is empty (or null).
std::string makeName(const std::string& localName, const std::string& namespaceUri);
std::string makeName(const char16_t* localName, const char16_t* namespaceUri);

// Split at the last "/": the text after it is the local name, the text before it the namespace URI.
ElementName splitName(const std::string& name);

std::string xmlChToUtf8(const char16_t* text);
std::string xmlStringToUtf8(const std::u16string& text);
std::u32string xmlChToUnicode(const char16_t* text);
std::u16string toXmlString(const std::string& utf8);

// Characters that XML 1.0 does not allow are replaced by U+FFFD, or removed.
std::string validateString(const std::string& utf8);
std::string validateStripString(const std::string& utf8);

} // namespace VelLox::XML

namespace VelLox {

// Writes the UTF-8 form of a null-terminated UTF-16 text.
std::ostream& operator<<(std::ostream& out, const char16_t* text);

} // namespace VelLox
