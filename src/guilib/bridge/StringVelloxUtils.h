#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace VelLox::Gui {

// String-side shortcuts to the conversions of OCUtils, and HTML entity escaping.
namespace VelloxUtils {

// The same as OCUtils::stringToNSString.
QString stringFromCppString(std::string_view utf8);
// The same as OCUtils::stringFromNSString.
std::string cppString(const QString& text);
// The XML parser's UTF-16 text, in precomposed form.
QString stringFromXmlString(const std::u16string& text);

// Replaces each character of the XHTML special set (quot, amp, apos, lt, gt, ... euro) by its entity.
QString stringByEncodingHTMLEntities(const QString& text);
// Replaces, from the end towards the start, each "&...;" of 4 to 10 characters that is a numeric reference
// (1 to 65534) or one of the 253 XHTML named entities; others stay.
QString stringByDecodingHTMLEntities(const QString& text);

// A server's name as the text of a menu item, button or tab: each "&" shows as itself instead of marking the
// next letter as the shortcut.
QString escapeMnemonic(const QString& text);

} // namespace VelloxUtils

} // namespace VelLox::Gui
