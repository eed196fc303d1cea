/*
 * Checks the string helpers of VelloxUtils against literal results: HTML entities encoded and
 * decoded, and XML text turned into composed characters.
 */
#include "guilib/bridge/StringVelloxUtils.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(StringVelloxUtils, EncodingReplacesOnlyTheSpecialSet)
{
    EXPECT_EQ(VelloxUtils::stringByEncodingHTMLEntities(
                  QStringLiteral("<a href=\"x\">Tom & Jerry's \u2013 \u20AC5 \u00E9\u00A0\u0152</a>")),
              QStringLiteral(
                  "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s &ndash; &euro;5 \u00E9\u00A0&OElig;"
                  "&lt;/a&gt;"));
}

TEST(StringVelloxUtils, DecodingWorksFromTheEndAndKnowsEveryEntitySet)
{
    // A replacement is not decoded again: &amp;lt; stops at &lt;. In &&lt;; the inner entity is
    // replaced, and the & left before it starts none. The numbers 0 and 65535 stay as text, while
    // 65534 is decoded.
    const struct
    {
        QString encoded;
        QString decoded;
    } cases[] = {
        {QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {QStringLiteral("&lt;b&gt; &quot;&apos;"), QStringLiteral("<b> \"'")},
        {QStringLiteral("&nbsp;&eacute;&Omega;&hearts;&thetasym;&euro;&zwj;"),
         QStringLiteral("\u00A0\u00E9\u03A9\u2665\u03D1\u20AC\u200D")},
        {QStringLiteral("&#65;&#x42;&#X43;&#9;&#65534;"), QStringLiteral("ABC\t\uFFFE")},
        {QStringLiteral("&#0;&#65535;&#x;&#;&#1a;&#xG;"), QStringLiteral("&#0;&#65535;&#x;&#;&#1a;&#xG;")},
        {QStringLiteral("&unknown;&Amp;&amp"), QStringLiteral("&unknown;&Amp;&amp")},
        {QStringLiteral("&thetasym;"), QStringLiteral("\u03D1")},
        {QStringLiteral("&#00000065;"), QStringLiteral("&#00000065;")},
        {QStringLiteral("a & b; &lt;"), QStringLiteral("a & b; <")},
        {QStringLiteral("&&lt;;"), QStringLiteral("&<;")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelloxUtils::stringByDecodingHTMLEntities(c.encoded), c.decoded) << c.encoded.toStdString();
}

TEST(StringVelloxUtils, XmlStringsArePrecomposed)
{
    // The letter e and the combining accent U+0301 become the single character U+00E9.
    EXPECT_EQ(VelloxUtils::stringFromXmlString(u"Cafe\u0301"), QStringLiteral("Caf\u00E9"));
}

} // namespace
} // namespace VelLox::Gui
