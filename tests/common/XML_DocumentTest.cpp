/*
 * Parses documents from bytes or a file, edits the element tree and compares the written bytes
 * exactly, so that a lost space, a changed line end or a moved attribute fails a test. The AsRead
 * layout must add nothing, while Pretty may indent what was read without line breaks. Elements are
 * made by the document that will hold them, because prefixes come from its declarations, and they
 * show in the output after being inserted under a parent. Positions given to the insert and detach
 * calls count child elements from zero.
 */
#include "common/XML_Document.h"

#include "common/FileName.h"
#include "support/TempDir.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace VelLox {
namespace {

using Layout = XML_Document::Layout;

// Writes each code unit low byte first, whatever the byte order of the machine. A character beyond
// U+FFFF arrives here as two units already: U+1F600 is D83D DE00 and becomes the bytes 3D D8 00
// DE.
std::string utf16le(const std::u16string& text, bool byteOrderMark)
{
    // The mark is the same two bytes in memory order, FF FE, so it is added as bytes and not
    // passed through the loop.
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The bytes serve both as the input and as the expected output, so a new case needs no second
// text. The name is there to tell failures apart, since the UTF-16 bytes are unreadable in a
// message.
struct RoundTrip
{
    const char* name;
    std::string bytes;
};

// Documents already laid out as the pretty writer lays them out: both layouts give them back unchanged.
const std::vector<RoundTrip>& wellLaidOut()
{
    // Built on the first call and kept for the rest of the run, which is what makes returning a
    // reference valid. Between them the cases vary the encoding, the quotes of the declaration,
    // the line ends and mixed content, where added indentation would change the text.
    static const std::vector<RoundTrip> cases = {
        {"default namespace, attributes in odd order",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<config xmlns=\"urn:test:config\" zeta=\"1\" alpha=\"2\" mid=\"&quot;&lt;&amp;\">\n"
         "  <item b=\"x\" a=\"y\">text &amp; &lt;more&gt;</item>\n"
         "  <empty/>\n"
         "  <!-- a comment -->\n"
         "</config>\n"},
        {"ISO-8859-1 with prefixed namespaces",
         "<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>\n"
         "<a:root xmlns:a=\"urn:test:a\" xmlns:b=\"urn:test:b\" b:z=\"\xE9t\xE9\" a:y=\"2\">\n"
         "  <b:leaf>caf\xE9</b:leaf>\n"
         "  <a:leaf b:k=\"v\"/>\n"
         "</a:root>\n"},
        {"UTF-16 with a byte order mark", utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                                  u"<r xmlns:x=\"urn:x\" x:b=\"\u20AC\" a=\"1\">\n"
                                                  u"  <x:t>\u65E5\u672C \U0001F600</x:t>\n"
                                                  u"</r>\n",
                                                  true)},
        {"no declaration, an instruction before the element", "<?app keep this?>\n"
                                                              "<r>\n"
                                                              "  <mixed>Hello <b>bold</b> world</mixed>\n"
                                                              "  <cdata><![CDATA[a < b]]></cdata>\n"
                                                              "</r>\n"},
        {"CRLF line ends", "<?xml version=\"1.0\"?>\r\n"
                           "<r>\r\n"
                           "  <t>one\r\ntwo</t>\r\n"
                           "</r>\r\n"},
        {"CRLF only as the final line end", "<r a=\"1\"/>\r\n"},
    };
    return cases;
}

TEST(XML_DocumentTest, DocumentsAreWrittenBackUnchangedInBothLayouts)
{
    for (const RoundTrip& c : wellLaidOut()) {
        XML_Document document;
        // An XML parser turns CRLF into a plain line feed while reading. The CRLF cases therefore
        // pass only if the line end is remembered and put back on writing, including inside the
        // text of an element.
        document.fromBytes(c.bytes);
        EXPECT_EQ(document.toBytes(Layout::AsRead), c.bytes) << c.name;
        EXPECT_EQ(document.toBytes(Layout::Pretty), c.bytes) << c.name;
        // Writing twice must give the same bytes, which shows that writing leaves no trace in the
        // document.
        EXPECT_EQ(document.toBytes(Layout::AsRead), document.toBytes(Layout::AsRead)) << c.name;
    }
}

TEST(XML_DocumentTest, AsReadAddsNothingWherePrettyIndents)
{
    // Everything after the declaration stands on one line and no line end closes the text. The
    // single CRLF after the declaration is the one hint about line ends.
    const std::string part = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                             "<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\"><w:body><w:p><w:r><w:t "
                             "xml:space=\"preserve\"> a </w:t></w:r></w:p><w:sectPr/></w:body></w:document>";
    XML_Document document;
    document.fromBytes(part);
    // The missing final line end must stay missing here.
    EXPECT_EQ(document.toBytes(Layout::AsRead), part);
    // The CRLF found after the declaration is used for every added line and also closes the
    // document. Elements that hold elements are opened up by two spaces a level, but the text " a
    // " keeps its blanks, because indentation inside that element would become part of its
    // content.
    EXPECT_EQ(document.toBytes(Layout::Pretty),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\">\r\n"
              "  <w:body>\r\n"
              "    <w:p>\r\n"
              "      <w:r>\r\n"
              "        <w:t xml:space=\"preserve\"> a </w:t>\r\n"
              "      </w:r>\r\n"
              "    </w:p>\r\n"
              "    <w:sectPr/>\r\n"
              "  </w:body>\r\n"
              "</w:document>\r\n");
}

TEST(XML_DocumentTest, PrettyLeavesElementsReadOnOneLineInALaidOutDocumentAsTheyWere)
{
    // A configuration laid out on lines, with some elements written on one line: an edit of one attribute
    // rewrites nothing else, and an element added to a laid-out parent is laid out.
    const std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<config>\n"
                               "  <!-- accounts -->\n"
                               "  <account description=\"old\">\n"
                               "    <imagerules><rule><when/></rule></imagerules>\n"
                               "    <wantedproperties><p/><p n=\"2\"/></wantedproperties>\n"
                               "  </account>\n"
                               "</config>\n";
    XML_Document document;
    document.fromBytes(config);
    // An assertion rather than an expectation, because the next line takes the first match and
    // would read past the end of an empty result.
    ASSERT_EQ(document.findElementsByQualifiedName("account").size(), 1u);
    xercesc::DOMElement* account = document.findElementsByQualifiedName("account")[0];
    document.setAttribute(account, "description", "new");
    std::string expected = config;
    // The replaced word occurs once in the text, so the expected output differs from the input in
    // these three characters. The one-line rule and property elements must not be opened up by
    // Pretty.
    expected.replace(expected.find("old"), 3, "new");
    EXPECT_EQ(document.toBytes(Layout::Pretty), expected);

    xercesc::DOMElement* added = document.createElement("", "b");
    // The child is put into its new parent before that parent joins the tree, so the whole subtree
    // is laid out together on writing.
    XML_Document::insertChild(added, document.createElement("", "c"), 0);
    // Position 2 counts elements and skips the line breaks and blanks between them: imagerules is
    // 0, wantedproperties is 1, so the new element lands after both, just before the closing tag.
    XML_Document::insertChild(account, added, 2);
    // Replacing zero characters inserts. The added lines start at four spaces, one level below the
    // account element, and the child goes to six.
    expected.replace(expected.find("  </account>"), 0, "    <b>\n      <c/>\n    </b>\n");
    EXPECT_EQ(document.toBytes(Layout::Pretty), expected);
}

TEST(XML_DocumentTest, DoctypeAndExternalEntitiesAreRefused)
{
    // The entries with a NUL give their length explicitly, since building a string from a plain
    // literal would stop at the first NUL and the test would see a harmless short text. The empty
    // text is refused as well: it has no document element.
    const std::vector<std::string> refused = {
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/x.dtd\"><r/>",
        "<r><unclosed></r>",
        "",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>a+b</r>",
        // The parser stops at a NUL and would drop what follows unread: a CRLF there set the line ends
        // written, so the document changed on a save that changed nothing.
        std::string("<a b=\"&amp;\">t</a>\0\0\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<w:d", 50),
        std::string("<r>a\0b</r>", 10),
        utf16le(std::u16string(u"<r>a\0b</r>", 10), true),
        [] {
            // These 300 levels are properly closed, so the depth alone is the ground for refusing
            // them.
            std::string deep;
            for (int i = 0; i < 300; ++i)
                deep += "<a>";
            for (int i = 0; i < 300; ++i)
                deep += "</a>";
            return deep;
        }(),
    };
    // A new document is used each time, so nothing read earlier can hide a failure in the current
    // case.
    for (const std::string& bytes : refused) {
        XML_Document document;
        EXPECT_THROW(document.fromBytes(bytes), XML_Base::Exception) << bytes;
        // A refused text must leave nothing behind that a caller could go on to edit or write:
        // asking for the document element throws too.
        EXPECT_THROW(document.documentElement(), XML_Base::Exception) << bytes;
    }
}

TEST(XML_DocumentTest, FilesAreReadInTheirDeclaredEncoding)
{
    VelLox::Test::TempDir dir;
    const FileName path = FileName(dir.path()).addPath("latin.xml");
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before it is read below.
    std::ofstream(path.str(), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>";
    XML_Document document;
    document.fromFile(path);
    // The file holds the single byte E9, and text comes out as UTF-8, so the same letter is now
    // the two bytes C3 A9.
    EXPECT_EQ(XML_Document::text(document.documentElement()), "\xC3\xA9");
    // The same document is reused for a path that does not exist, which must raise the more
    // specific error for missing files.
    EXPECT_THROW(document.fromFile(FileName(dir.path()).addPath("missing.xml")),
                 XML_Base::MissingFileException);
}

// Holds two paragraphs in the prefixed namespace and one element of the same local name in the
// default namespace. A lookup that ignored the namespace would find three.
const std::string wordLike = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<w:document xmlns:w=\"urn:w\" xmlns=\"urn:default\">"
                             "<w:body><w:p w:rsid=\"1\"><w:r><w:t>one</w:t></w:r></w:p>"
                             "<p>unprefixed</p><w:p><w:r><w:t>two</w:t></w:r></w:p></w:body></w:document>";

TEST(XML_DocumentTest, ElementsAreFoundByNamespaceAndLocalNameOrByQualifiedName)
{
    XML_Document document;
    document.fromBytes(wordLike);
    EXPECT_EQ(document.findElements("urn:w", "p").size(), 2u);
    EXPECT_EQ(document.findElements("urn:default", "p").size(), 1u);
    // A qualified name is compared as it is written in the document, so "w:p" and "p" give
    // different elements although their local names agree.
    EXPECT_EQ(document.findElementsByQualifiedName("w:p").size(), 2u);
    ASSERT_EQ(document.findElementsByQualifiedName("p").size(), 1u);
    EXPECT_EQ(XML_Document::text(document.findElementsByQualifiedName("p")[0]), "unprefixed");
    // The document has elements written "w:t", but none written "t", so the local name alone does
    // not match here.
    EXPECT_TRUE(document.findElementsByQualifiedName("t").empty());

    const auto paragraphs = document.findElements("urn:w", "p");
    // The third argument limits the search to one subtree. From the second prefixed paragraph it
    // must find "two" and not the "one" of the first.
    const auto texts = document.findElements("urn:w", "t", paragraphs[1]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(XML_Document::text(texts[0]), "two");
    EXPECT_EQ(XML_Document::qualifiedName(texts[0]), "w:t");
    EXPECT_EQ(XML_Document::localName(texts[0]), "t");
    EXPECT_EQ(XML_Document::namespaceUri(texts[0]), "urn:w");
}

TEST(XML_DocumentTest, NewElementsTakeTheDocumentsPrefixOrItsDefaultNamespace)
{
    XML_Document document;
    document.fromBytes(wordLike);
    xercesc::DOMElement* body = document.findElements("urn:w", "body")[0];

    // The document binds this namespace to the prefix w, so the new element is written as w:p
    // without a declaration of its own.
    xercesc::DOMElement* prefixed = document.createElement("urn:w", "p");
    // The text is given unescaped and escaped on writing. The last character becomes &gt; because
    // ]]> may not stand in XML text, while the quotes can stay as they are.
    prefixed->appendChild(document.createText("a < b & \"c\" ]]>"));
    XML_Document::insertChild(body, prefixed, 1);
    // After the insertion above, the body has four child elements, so 4 is the position just past
    // the last and appends. The namespace is the document's default one, hence the name is written
    // without a prefix.
    XML_Document::insertChild(body, document.createElement("urn:default", "note"), 4);
    EXPECT_THROW(document.createElement("urn:undeclared", "x"), XML_Base::Exception);
    // With five child elements in the body, 9 lies past the end and is refused instead of being
    // taken as an append. The output below shows that the rejected element left no trace.
    EXPECT_THROW(XML_Document::insertChild(body, document.createElement("urn:w", "p"), 9),
                 XML_Base::Exception);

    EXPECT_EQ(document.toBytes(Layout::AsRead),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<w:document xmlns:w=\"urn:w\" xmlns=\"urn:default\">"
              "<w:body><w:p w:rsid=\"1\"><w:r><w:t>one</w:t></w:r></w:p>"
              "<w:p>a &lt; b &amp; \"c\" ]]&gt;</w:p>"
              "<p>unprefixed</p><w:p><w:r><w:t>two</w:t></w:r></w:p><note/></w:body></w:document>");

    XML_Document plain;
    plain.fromBytes("<r/>");
    // An empty namespace suits a document that declares none, and the child is then written with
    // its bare name.
    xercesc::DOMElement* child = plain.createElement("", "c");
    XML_Document::insertChild(plain.documentElement(), child, 0);
    EXPECT_EQ(plain.toBytes(Layout::AsRead), "<r><c/></r>");
}

TEST(XML_DocumentTest, UnprefixedElementsDeclareTheirOwnDefaultNamespaceAndReadBackInIt)
{
    XML_Document document;
    document.fromBytes("<?xml version=\"1.0\"?>\n<root><properties/></root>");
    xercesc::DOMElement* properties = document.findElementsByQualifiedName("properties")[0];
    // A namespace the document never declares: the element declares it itself, its children inherit it.
    xercesc::DOMElement* columns = document.createUnprefixedElement("VELLOX:", "viewcolumns", true);
    document.setAttribute(columns, "proptype", "xml");
    // Passing false leaves out the declaration, so this element depends on being placed under one
    // that declares the namespace. The expected output shows a bare columnlist inside viewcolumns.
    xercesc::DOMElement* list = document.createUnprefixedElement("VELLOX:", "columnlist", false);
    columns->appendChild(list);
    properties->appendChild(columns);
    // With an empty namespace there is nothing to declare, even though the flag is true, and the
    // element is written as <plain/>.
    properties->appendChild(document.createUnprefixedElement("", "plain", true));
    // The namespace now occurs in the tree, but on an inner element that declares it for itself.
    // That must not make createElement accept it for elements placed elsewhere.
    EXPECT_THROW(document.createElement("VELLOX:", "viewcolumns"), XML_Base::Exception);

    const std::string written = document.toBytes(Layout::Pretty);
    EXPECT_EQ(written, "<?xml version=\"1.0\"?>\n"
                       "<root>\n"
                       "  <properties>\n"
                       "    <viewcolumns xmlns=\"VELLOX:\" proptype=\"xml\">\n"
                       "      <columnlist/>\n"
                       "    </viewcolumns>\n"
                       "    <plain/>\n"
                       "  </properties>\n"
                       "</root>\n");
    // Parsing the output again shows what the matching text alone does not: a namespace-aware
    // reader sees columnlist in the inherited namespace and plain in none.
    XML_Document reread;
    reread.fromBytes(written);
    ASSERT_EQ(reread.findElements("VELLOX:", "columnlist").size(), 1u);
    EXPECT_EQ(XML_Document::qualifiedName(reread.findElements("VELLOX:", "viewcolumns")[0]), "viewcolumns");
    EXPECT_EQ(reread.findElements("", "plain").size(), 1u);
}

TEST(XML_DocumentTest, DetachedElementsMoveAndAttributesKeepTheirOrder)
{
    XML_Document document;
    document.fromBytes("<r xmlns:x=\"urn:x\"><a z=\"1\" y=\"2\" x:w=\"3\" v=\"4\"/><b/><c/></r>");
    xercesc::DOMElement* root = document.documentElement();
    // Detaching hands back the element itself, and the next line puts it in front. The order goes
    // from a, b, c to c, a, b.
    xercesc::DOMElement* c = XML_Document::detachChild(root, 2);
    XML_Document::insertChild(root, c, 0);
    // There are three children again, so 3 is one past the last. It would be a valid place to
    // insert, but there is nothing there to detach.
    EXPECT_THROW(XML_Document::detachChild(root, 3), XML_Base::Exception);

    xercesc::DOMElement* a = XML_Document::childElements(root)[1];
    // Changing a value keeps the attribute in its place, while new ones go to the end in the order
    // they are set. From z, y, x:w, v this leads to y, x:w, v, x:new, late.
    document.setAttribute(a, "y", "two");
    document.setAttribute(a, "x:w", "three");
    document.removeAttribute(a, "z");
    document.setAttribute(a, "x:new", "5");
    document.setAttribute(a, "late", "6");
    // Removing an attribute that is not there is allowed and changes nothing.
    document.removeAttribute(a, "absent");
    // The prefix q is declared nowhere in this document, so the attribute would have no namespace
    // and the output could not be read back.
    EXPECT_THROW(document.setAttribute(a, "q:k", "v"), XML_Base::Exception);
    EXPECT_TRUE(XML_Document::hasAttribute(a, "x:new"));
    EXPECT_EQ(XML_Document::attribute(a, "x:w"), "three");

    const std::string expected = "<r xmlns:x=\"urn:x\"><c/><a y=\"two\" x:w=\"three\" v=\"4\" x:new=\"5\" "
                                 "late=\"6\"/><b/></r>";
    EXPECT_EQ(document.toBytes(Layout::AsRead), expected);
    // A second writing checks that the kept attribute order survives the first.
    EXPECT_EQ(document.toBytes(Layout::AsRead), expected);

    XML_Document other;
    other.fromBytes("<o><k z=\"1\" a=\"2\"><m y=\"1\" b=\"2\"/></k></o>");
    // A DOM node belongs to the document that made it, so one from another document has to be
    // imported before it can be inserted. The order of its attributes must come along, also on the
    // nested element. Position 3 appends after c, a and b.
    XML_Document::insertChild(
        root, document.importNode(other, XML_Document::childElements(other.documentElement())[0]), 3);
    // The copy goes to the front and the original stays where it was, so the element appears
    // twice, with its edited attributes in the same order.
    XML_Document::insertChild(root, document.cloneNode(a), 0);
    EXPECT_EQ(
        document.toBytes(Layout::AsRead),
        "<r xmlns:x=\"urn:x\"><a y=\"two\" x:w=\"three\" v=\"4\" x:new=\"5\" late=\"6\"/><c/><a y=\"two\" "
        "x:w=\"three\" v=\"4\" x:new=\"5\" late=\"6\"/><b/><k z=\"1\" a=\"2\"><m y=\"1\" b=\"2\"/></k></r>");
}

TEST(XML_DocumentTest, CharactersTheEncodingLacksBecomeReferences)
{
    XML_Document document;
    document.fromBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"\xE9\">\xE9</r>");
    xercesc::DOMElement* root = document.documentElement();
    // Neither the euro sign nor U+1F600 exists in ISO-8859-1. The second is a pair of UTF-16 units
    // inside the DOM, yet it must come out as one reference, &#x1F600;, and not as two.
    root->appendChild(document.createText("\xE2\x82\xAC \xF0\x9F\x98\x80"));
    // The tab is written as a reference because a parser turns a literal tab in an attribute value
    // into a space, which would change the value on the next read.
    document.setAttribute(root, "b", "\xE2\x82\xAC\ttab");
    // The letter that the encoding does have stays the single byte E9, both in the attribute and
    // in the text.
    EXPECT_EQ(document.toBytes(Layout::AsRead),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<r a=\"\xE9\" b=\"&#x20AC;&#9;tab\">\xE9&#x20AC; &#x1F600;</r>");
}

} // namespace
} // namespace VelLox
