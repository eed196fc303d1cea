/*
 * Bridges the program's byte and UTF-16 strings to QString, and turns special characters into HTML
 * entities and back. Byte conversions are passed on to OCUtils, so both places give the same
 * result. Decoding tries each reference as a number first and then as a name in the entity table
 * that encoding also draws on. The functions return new strings and keep no state.
 */
#include "guilib/bridge/StringVelloxUtils.h"

#include "common/XML.h"
#include "guilib/bridge/HtmlEntities.h"
#include "guilib/bridge/OCUtils.h"

#include <algorithm>
#include <optional>

namespace VelLox::Gui {

namespace {

// The limits count the "&" and the ";". "&lt;" has 4 characters and "&thetasym;" has 10.
constexpr qsizetype kMinReferenceLength = 4;
constexpr qsizetype kMaxReferenceLength = 10;
// Every accepted value fits into one UTF-16 unit, which the cast in numericReference relies on.
constexpr qint64 kMaxNumericReference = 65534;

// The body of a numeric reference: "#" and decimal digits, or "#x"/"#X" and hex digits.
std::optional<char16_t> numericReference(QStringView body)
{
    if (!body.startsWith(u'#'))
        return std::nullopt;
    body = body.mid(1);
    int base = 10;
    if (body.startsWith(u'x') || body.startsWith(u'X')) {
        base = 16;
        body = body.mid(1);
    }
    if (body.isEmpty())
        return std::nullopt;
    // Digits are checked by hand because toLongLong would also accept a sign, so "#+65" would pass
    // as a number.
    const auto isDigit = [base](char16_t c) {
        return (c >= u'0' && c <= u'9') ||
               (base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    if (!std::all_of(body.utf16(), body.utf16() + body.size(), isDigit))
        return std::nullopt;
    bool ok = false;
    // "#x41" arrives here as "41" with base 16 and gives 65, the letter A. "#0" is refused by the
    // lower limit.
    const qint64 value = body.toLongLong(&ok, base);
    if (!ok || value < 1 || value > kMaxNumericReference)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

} // namespace

namespace VelloxUtils {

QString stringFromCppString(std::string_view utf8)
{
    return OCUtils::stringToNSString(utf8);
}

std::string cppString(const QString& text)
{
    return OCUtils::stringFromNSString(text);
}

// The bytes come from our own conversion of UTF-16 text, so this path has no Latin-1 fallback.
QString stringFromXmlString(const std::u16string& text)
{
    const std::string utf8 = VelLox::XML::xmlStringToUtf8(text);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).normalized(QString::NormalizationForm_C);
}

// Text that is already encoded is encoded again: "&lt;" becomes "&amp;lt;". Call it once for each
// text.
QString stringByEncodingHTMLEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (const auto name = HtmlEntities::specialNameForCharacter(c.unicode())) {
            result += u'&';
            result += QStringView(name->data(), qsizetype(name->size()));
            result += u';';
        } else {
            result += c;
        }
    }
    return result;
}

// Going backwards means a replacement shifts only text that has been dealt with. Each "&" is
// looked at once: "&amp;lt;" becomes "&lt;" and stays so, because the search goes on before that
// position.
QString stringByDecodingHTMLEntities(const QString& text)
{
    QString result = text;
    qsizetype end = result.size();
    // The loop must stop at 0, since lastIndexOf reads a start of -1 as the last character and
    // would begin again from the end.
    while (end > 0) {
        const qsizetype ampersand = result.lastIndexOf(u'&', end - 1);
        if (ampersand < 0)
            break;
        const qsizetype semicolon = result.indexOf(u';', ampersand);
        const qsizetype length = semicolon < 0 ? 0 : semicolon - ampersand + 1;
        if (length >= kMinReferenceLength && length <= kMaxReferenceLength) {
            // For "&amp;" the length is 5 and the body the 3 units "amp". The view points into
            // result, so it must not be used once the replacement below has changed that string.
            const QStringView body = QStringView(result).mid(ampersand + 1, length - 2);
            std::optional<char16_t> character = numericReference(body);
            if (!character)
                character = HtmlEntities::characterForName(std::u16string_view(body.utf16(), body.size()));
            if (character)
                result.replace(ampersand, length, QChar(*character));
        }
        end = ampersand;
    }
    return result;
}

// Works on a copy because replace() changes the string it is called on. "A & B" gives "A && B".
QString escapeMnemonic(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace VelloxUtils

} // namespace VelLox::Gui
