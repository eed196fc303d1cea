/*
 * Compares the reader's own parser with libxml2 by running the same bytes through both and
 * comparing a printed form of the result. The expected text is thus computed at run time with
 * libxml2 as the reference, and a few direct assertions guard against a reference that is itself
 * wrong. Bodies can be fed in pieces, which must not change the outcome. A last case drives both
 * parsers into a memory limit.
 */
#include "davclient/client/MultiStatusReader.h"
#include "davclient/client/PropertyElement.h"

#include "common/Exception.h"
#include "common/XML_Base.h"
#include "netlib/ReplyLimitException.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VelLox::DavClient {
namespace {

using Parser = MultiStatusReader::Parser;

// Prints an element depth first: its name, a bar, its text, then attributes as name=value and its
// children in their own brackets. Nesting and order therefore show up in the string comparison.
// The attribute list is a cursor that next() moves on.
void describe(const PropertyElement& element, std::string& out)
{
    out += "<" + element.name().str() + "|" + element.getUtf8();
    for (auto list = element.getAttributeList(); list->hasItems(); list->next())
        out += " " + list->getName() + "=" + list->getValue();
    for (const auto& child : element.children())
        describe(child, out);
    out += ">";
}

// What a reader made of the body, cut before each of `cuts`: the items, or the kind of failure.
std::string read(std::string_view body, Parser parser, const std::vector<std::size_t>& cuts = {})
{
    std::vector<PropResults::Item> items;
    std::string out;
    // Logs the hrefs in the order the reader resolves them, ahead of the properties. The URL it
    // returns is a fixed dummy, and item URLs are not printed, so they play no part in the
    // comparison.
    const auto resolve = [&out](const std::string& href) {
        out += "href " + href + "\n";
        return Net::URL("http://127.0.0.1:1/");
    };
    try {
        // The reader writes to items and calls back into out while it is fed, so both are declared
        // outside the try block and outlive it.
        MultiStatusReader reader(resolve, items, std::uint64_t(1) << 30, XML_Base::s_defaultMaxDepth, parser);
        std::size_t from = 0;
        // Cuts must be ascending and within the body, as cut - from is unsigned and would wrap.
        // Cuts 3 and 7 in a body of 10 bytes give pieces of 3, 4 and 3; without cuts the last
        // feed() delivers everything.
        for (const std::size_t cut : cuts) {
            reader.feed(body.substr(from, cut - from));
            from = cut;
        }
        reader.feed(body.substr(from));
        // Only here does the reader learn that nothing more follows, so a body that stops inside
        // an element can be refused.
        reader.finish();
    } catch (const XML_Base::Exception&) {
        // Drops whatever was collected before the failure and returns just its kind, so the two
        // parsers may differ in wording and in how far they got.
        return "not XML";
    } catch (const Net::ReplyLimitException&) {
        return "past a limit";
    }
    for (const auto& item : items) {
        for (const auto& [name, value] : item.properties) {
            out += name.str() + " = ";
            // A value is either an element tree or plain text. The quotes keep an empty text
            // visible.
            if (const PropertyElement* element = value.element())
                describe(*element, out);
            else
                out += "'" + value.getUtf8() + "'";
            out += "\n";
        }
        for (const auto& name : item.missing)
            out += "missing " + name.str() + "\n";
    }
    return out;
}

// Packs in what is awkward to cut: a byte order mark, characters of two and four bytes,
// references, both a CR LF pair and a lone CR, a processing instruction and a default namespace
// that is switched off again. The CDATA section holds brackets that do not end it; its content is
// a space, an ampersand, a space, two brackets, a space and one bracket.
const std::string s_reply =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- listing -->"
    "<D:multistatus xmlns:D=\"DAV:\" xmlns:v=\"VELLOX:\"><D:response><D:href>/a%20b</D:href>"
    "<D:propstat><D:prop><D:displayname>caf\xC3\xA9 \xF0\x9F\x93\x84 "
    "&amp;&#x41;&#66;&lt;\r\nx\ry]]</D:displayname>"
    "<v:tags xmlns=\"urn:other\"><v:tag name=\"a&quot;\tb\r\nc\" v:k='1'>one<![CDATA[ & ]] ]]]>"
    "<?note some text?><plain xmlns=\"\">t</plain></v:tag></v:tags>"
    "<D:resourcetype><D:collection/></D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
    "</D:propstat><D:propstat><D:prop><D:getetag /></D:prop><D:status>HTTP/1.1 404 Not Found</D:status>"
    "</D:propstat></D:response></D:multistatus >\n<!-- end -->";

// The own reader keeps what it could not read yet of a piece: a cut anywhere, inside a name, a UTF-8
// sequence, a reference, a line end or "]]>", gives what libxml2 gives for the whole body.
TEST(MultiStatusReaderTest, PiecesCutAnywhereReadAsTheWholeBody)
{
    const std::string expected = read(s_reply, Parser::Libxml);
    // Makes sure the reference was really read, as two equal failures would pass too. The
    // references turn into A, B and a less-than sign, and CR LF as well as a lone CR become one
    // line feed.
    ASSERT_NE(expected.find("caf\xC3\xA9 \xF0\x9F\x93\x84 &AB<\nx\ny]]"), std::string::npos) << expected;
    // In an attribute the tab and the CR LF pair each become a single space.
    ASSERT_NE(expected.find("name=a\" b c"), std::string::npos) << expected;
    EXPECT_EQ(read(s_reply, Parser::Own), expected);
    for (std::size_t cut = 1; cut < s_reply.size(); ++cut)
        ASSERT_EQ(read(s_reply, Parser::Own, {cut}), expected) << "cut at " << cut;
    // Single-byte pieces spread a four-byte character over four calls, which no single cut can do.
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < s_reply.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(read(s_reply, Parser::Own, everyByte), expected);
}

// Each body as libxml2 reads it: refused, or read into the same items.
TEST(MultiStatusReaderTest, ReadsAndRefusesWhatLibxml2Does)
{
    // Supplies a valid frame, so the verdict depends on the value alone. D and v are the prefixes
    // bound here; a value using x has to fail.
    const auto reply = [](const std::string& value) {
        return "<D:multistatus xmlns:D=\"DAV:\" "
               "xmlns:v=\"VELLOX:\"><D:response><D:href>/a</D:href><D:propstat>"
               "<D:prop>" +
               value +
               "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    };
    const struct
    {
        // A std::string because the UTF-16 body contains zero bytes and needs its explicit length:
        // a mark of 2 bytes plus four characters of 2 make 10.
        std::string body;
        // Means well-formed XML, not a multistatus. Two attributes clash when prefixes v and w
        // name the same namespace, but v:b and a plain b do not, since an attribute without a
        // prefix has no namespace.
        bool wellFormed;
    } cases[] = {
        {reply("<v:a>x</v:b>"), false},
        {reply("<v:a>x"), false},
        {reply("<x:a/>"), false},
        {reply("<v:a x:b=\"1\"/>"), false},
        {reply("<v:a b=\"1\" b=\"2\"/>"), false},
        {reply("<v:a xmlns:w=\"VELLOX:\" v:b=\"1\" w:b=\"2\"/>"), false},
        {reply("<v:a v:b=\"1\" b=\"2\"/>"), true},
        {reply("<v:a b=\"<\"/>"), false},
        {reply("<v:a b=\"1\"c=\"2\"/>"), false},
        {reply("<v:a xmlns:w=\"\"/>"), false},
        {reply("<v:a xmlns:w=\"a b\"/>"), false},
        {reply("<v:a xmlns:w=\"x\" xmlns:w=\"y\"/>"), false},
        {reply("<v:a xmlns:xml=\"x\"/>"), false},
        {reply("<v:a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>"), false},
        {reply("<v:a xml:lang=\"en\">t</v:a>"), true},
        {reply("<a xmlns=\"urn:x\"><b xmlns=\"\">t</b></a>"), true},
        {reply("<v:a:b/>"), false},
        {reply("<v:a>&#0;</v:a>"), false},
        {reply("<v:a>&#xD800;</v:a>"), false},
        {reply("<v:a>&#x110000;</v:a>"), false},
        {reply("<v:a>&#X41;</v:a>"), false},
        {reply("<v:a>&#0000065;&#x1F4C4;</v:a>"), true},
        {reply("<v:a>&nbsp;</v:a>"), false},
        {reply("<v:a>&amp</v:a>"), false},
        {reply("<v:a>]]></v:a>"), false},
        {reply("<v:a>\x01</v:a>"), false},
        {reply("<v:a>\xC3</v:a>"), false},
        {reply("<v:a>\xC0\xA9</v:a>"), false},
        {reply("<v:a>\xED\xA0\x80</v:a>"), false},
        {reply("<v:a>\xEF\xBF\xBE</v:a>"), false},
        {reply("<!-- a -- b -->"), false},
        {reply("<?xml version=\"1.0\"?>"), false},
        {reply("<?v:x?>"), false},
        {reply("<?x?><!---->"), true},
        {reply("<?x?y?>"), false},
        {reply("<v:a><![CDATA[x]]></v:a>"), true},
        {"<?xml version=\"1.0\"?><!DOCTYPE m><m/>", false},
        {"<m/>x", false},
        {"<m/><n/>", false},
        {"x<m/>", false},
        {" \n<m/>\n", true},
        {" <?xml version=\"1.0\"?><m/>", false},
        {"", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + reply("<v:a>caf\xE9</v:a>"), true},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + reply("<v:a>caf\xC3\xA9</v:a>"), false},
        {"<?xml version='1.0' standalone='yes' ?>" + reply("<v:a/>"), true},
        {std::string("\xFF\xFE<\0m\0/\0>\0", 10), true},
    };
    for (const auto& c : cases) {
        const std::string expected = read(c.body, Parser::Libxml);
        // Tests the table against libxml2 first, so a wrong row is not mistaken for a difference
        // between the parsers.
        ASSERT_EQ(expected != "not XML", c.wellFormed) << c.body << "\n" << expected;
        EXPECT_EQ(read(c.body, Parser::Own), expected) << c.body;
        // The empty body gives a cut at 0 and two empty pieces; the UTF-16 one is cut at 5, in the
        // middle of a character.
        EXPECT_EQ(read(c.body, Parser::Own, {c.body.size() / 2}), expected) << c.body;
    }
}

TEST(MultiStatusReaderTest, TooManyDistinctNamesPassTheLimit)
{
    std::string body = "<m>";
    // The counter makes the names distinct. The body comes to about 619 KB, far below the 1 << 30
    // passed to the reader.
    for (int i = 0; i < 70000; ++i)
        body += "<n" + std::to_string(i) + "/>";
    body += "</m>";
    for (const Parser parser : {Parser::Own, Parser::Libxml}) {
        std::vector<PropResults::Item> items;
        MultiStatusReader reader([](const std::string&) { return Net::URL("http://127.0.0.1:1/"); }, items,
                                 std::uint64_t(1) << 30, XML_Base::s_defaultMaxDepth, parser);
        try {
            reader.feed(body);
            reader.finish();
            // ADD_FAILURE does not return, so the second parser is still tried when the first
            // reports nothing.
            ADD_FAILURE() << "no error";
        } catch (const Net::ReplyLimitException& e) {
            EXPECT_EQ(e.getLimit(), Net::ReplyLimitException::Limit::Memory);
        }
    }
}

} // namespace
} // namespace VelLox::DavClient
