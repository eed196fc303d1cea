/*
 * Parses small documents and reads them back through the reader's views, checking names, text,
 * attributes, lists and the errors raised for bad input. The flow is to parse, ask for a view of
 * the document element, then open children or walk lists with hasItems, get and next. Views keep
 * their document alive, so they stay usable after another parse or after the reader is gone,
 * whereas a failed parse leaves the reader with no document. Names have the form namespace, slash,
 * local name. The later tests cover DOCTYPE refusal, nesting depth and errors from files and data
 * sources.
 */
#include "common/XML_Reader.h"
#include "common/ByteSource.h"
#include "common/CompressedFile.h"
#include "common/FileName.h"
#include "common/XML.h"
#include "support/TempDir.h"

#include <cryptopp/files.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace VelLox {
namespace {

using Test::TempDir;

// The reader belongs to the caller, so a test can parse again with the same one. Asking for the
// view without a name accepts any document element.
std::shared_ptr<const IStructuredReader> parse(XML_Reader& xml, const std::string& text)
{
    xml.fromStringUtf8(text);
    return xml.getReader();
}

// The message of the XML_Base::Exception that parsing `text` raises; empty when it raises none.
std::string parseError(const std::string& text)
{
    try {
        XML_Reader xml;
        xml.fromStringUtf8(text);
    } catch (const XML_Base::Exception& e) {
        return e.what();
    }
    // An empty result cannot be confused with an error, because the tests expect each message to
    // begin with a fixed prefix.
    return {};
}

TEST(XMLNamesTest, QualifiedNamesJoinAndSplitAtTheLastSlash)
{
    struct Case
    {
        std::string qualified, local, uri;
    };
    // Namespaces can contain slashes and colons themselves, so the last slash decides:
    // "urn:a:b/c/item" splits into "urn:a:b/c" and "item". A name with no slash has an empty
    // namespace.
    const std::vector<Case> cases = {
        {"DAV:/href", "href", "DAV:"},
        {"urn:a:b/c/item", "item", "urn:a:b/c"},
        {"http://example.com/ns/x", "x", "http://example.com/ns"},
        {"plain", "plain", ""},
    };
    for (const auto& c : cases) {
        const XML::ElementName split = XML::splitName(c.qualified);
        EXPECT_EQ(XML::xmlStringToUtf8(split.first), c.local) << c.qualified;
        EXPECT_EQ(XML::xmlStringToUtf8(split.second), c.uri) << c.qualified;
        // Joining must undo the split exactly, including for the plain name, which gets no leading
        // slash.
        EXPECT_EQ(XML::makeName(c.local, c.uri), c.qualified);
    }
    // A null namespace counts as no namespace, the same as an empty one.
    EXPECT_EQ(XML::makeName(u"x", nullptr), "x");
    EXPECT_EQ(XML::makeName(u"href", u"DAV:"), "DAV:/href");
}

TEST(XMLNamesTest, InvalidCharactersAreReplacedOrStripped)
{
    struct Case
    {
        std::string input, replaced, stripped;
    };
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    // The first literal is split in two because \x01b would be read as one longer hex escape. Tab,
    // line feed and carriage return are the control characters below U+0020 that XML allows, and
    // 7F is allowed too, so these pass unchanged.
    const std::vector<Case> cases = {
        {"a\x01"
         "b",
         "a" + fffd + "b", "ab"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"\xEF\xBF\xBE", fffd, ""}, // U+FFFE
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"}, // é, 中, U+1F600
        {"\x1f\x7f", fffd + "\x7f", "\x7f"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XML::validateString(c.input), c.replaced);
        EXPECT_EQ(XML::validateStripString(c.input), c.stripped);
    }
}

TEST(XML_ReaderTest, ElementTextJoinsTextAndCdataOnly)
{
    XML_Reader xml;
    // Element a mixes text with CDATA, b has a comment and an instruction between its letters, and
    // c holds a child element between blanks.
    const auto root = parse(xml, "<r><a>one<![CDATA[<two>]]>three</a><b>x<!--comment-->y<?pi data?>z</b>"
                                 "<c>\n  <d>inner</d>\n</c><e/></r>");
    EXPECT_EQ(root->getUtf8String("a"), "one<two>three");
    EXPECT_EQ(root->getUtf8String("b"), "xyz");
    // The blanks on both sides of the child are joined and the child's own text is left out, so
    // "inner" does not appear.
    EXPECT_EQ(root->getUtf8String("c"), "\n  \n");
    EXPECT_EQ(root->getUtf8String("e"), "");
    // A missing element and an empty one both read as an empty string. Code that must tell them
    // apart has to use hasTag or openTag, as the lines below do.
    EXPECT_EQ(root->getUtf8String("missing"), "");
    EXPECT_TRUE(root->hasTag("e"));
    // The element d exists one level further down, under c, and the lookup covers direct children.
    EXPECT_FALSE(root->hasTag("d"));
    EXPECT_EQ(root->openTag("missing"), nullptr);
}

TEST(XML_ReaderTest, NonAsciiTextReadsAsUtf8AndUtf32)
{
    XML_Reader xml;
    // The letter e after \x9F is written as \x65, since a plain e would be taken as another digit
    // of the hex escape.
    const auto root = parse(xml, "<r><t>Gr\xC3\xBC\xC3\x9F\x65 \xE4\xB8\xAD &#x1F600; &lt;&amp;&gt;</t></r>");
    EXPECT_EQ(root->getUtf8String("t"), "Gr\xC3\xBC\xC3\x9F\x65 \xE4\xB8\xAD \xF0\x9F\x98\x80 <&>");
    // UTF-32 holds one unit per character, so U+1F600 is a single element here, against four bytes
    // in the UTF-8 result above.
    EXPECT_EQ(root->getUnicodeString("t"), U"Grüße 中 \U0001F600 <&>");
    EXPECT_EQ(root->openTag("t")->getUnicode(), U"Grüße 中 \U0001F600 <&>");
}

TEST(XML_ReaderTest, NamespacedElementsAreFoundByQualifiedName)
{
    XML_Reader xml;
    // Three cases in one parent: a prefixed element, one in the default namespace, and one where
    // xmlns="" switches the default off again and leaves the name without a namespace.
    xml.fromStringUtf8("<D:multistatus xmlns:D=\"DAV:\" xmlns=\"urn:x:default\">"
                       "<D:response><D:href>/a</D:href><item>1</item><plain xmlns=\"\">2</plain></D:response>"
                       "</D:multistatus>");
    EXPECT_EQ(xml.getDocType(), "DAV:/multistatus");
    // The second argument asks for an exception if the document element has another name, instead
    // of a null result.
    const auto root = xml.getReader("DAV:/multistatus", true);
    ASSERT_TRUE(root);
    const auto response = root->openTag("DAV:/response");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->getName(), "DAV:/response");
    EXPECT_EQ(response->getLocalName(), "response");
    EXPECT_EQ(response->getUtf8String("DAV:/href"), "/a");
    EXPECT_EQ(response->getUtf8String("urn:x:default/item"), "1");
    EXPECT_EQ(response->getUtf8String("plain"), "2");
    // The local name alone does not find a namespaced element, neither for a prefix nor for the
    // default namespace.
    EXPECT_FALSE(root->hasTag("response"));
    EXPECT_FALSE(response->hasTag("item"));
}

// Names are matched without building them where they are ASCII, and built where they are not: both ways
// must find the same elements, and neither may take a near name (a prefix, a moved slash) for the name.
TEST(XML_ReaderTest, ElementNamesMatchWholeWithinAndBeyondAscii)
{
    XML_Reader xml;
    const auto root =
        parse(xml, "<r xmlns:n=\"urn:\xC3\xBC\" xmlns:m=\"urn:m\"><n:\xC3\xA9>1</n:\xC3\xA9>"
                   "<\xC3\xA9>2</\xC3\xA9><n:e>3</n:e><ab>4</ab><a>5</a><m:x>6</m:x><m:x>7</m:x></r>");
    // An empty text marks a name that must not be found. The near misses include "urn:mx", which
    // is "urn:m/x" without its slash, and "urn:m/xy", which is one letter too long.
    const std::pair<std::string, std::string> cases[] = {
        {"urn:\xC3\xBC/\xC3\xA9", "1"},
        {"\xC3\xA9", "2"},
        {"urn:\xC3\xBC/e", "3"},
        {"urn:u/e", ""},
        {"e", ""},
        {"ab", "4"},
        {"a", "5"},
        {"a/b", ""},
        {"urn:m/x", "6"},
        {"x", ""},
        {"urn:mx", ""},
        {"urn:m/xy", ""},
        {"urn:m/", ""},
        {"urn:/x", ""},
    };
    // The same name goes through text lookup, presence test and list, so the three cannot disagree
    // unnoticed.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(root->getUtf8String(name), text);
        EXPECT_EQ(root->hasTag(name), !text.empty());
        int count = 0;
        for (auto list = root->getTagList(name); list->hasItems(); list->next())
            ++count;
        // Two elements are called "urn:m/x". The list has to visit both, while the text lookup
        // above returns the first one, "6".
        EXPECT_EQ(count, text.empty() ? 0 : name == "urn:m/x" ? 2 : 1);
    }
}

TEST(XML_ReaderTest, AttributeNamesBeyondAsciiAndLongNamesAreRead)
{
    // Long enough to show up a lookup that cuts names to a short fixed length. The name with one
    // more letter below must not match either.
    const std::string longName(80, 'l');
    XML_Reader xml;
    const auto root = parse(xml, "<r \xC3\xA4=\"\xC3\xB6\" " + longName + "=\"long\" a=\"\"/>");
    EXPECT_EQ(root->getAttribute("\xC3\xA4"), "\xC3\xB6");
    EXPECT_TRUE(root->hasAttribute("\xC3\xA4"));
    // The part before the slash is ignored for attributes, so a namespace that the document never
    // mentions still leads to the attribute.
    EXPECT_EQ(root->getAttribute("urn:\xC3\xBC/\xC3\xA4"), "\xC3\xB6");
    EXPECT_EQ(root->getAttribute(longName), "long");
    EXPECT_TRUE(root->hasAttribute(longName));
    EXPECT_EQ(root->getAttribute(longName + "l"), "");
    // The attribute is written in the document, but with an empty value, and that counts as not
    // having it.
    EXPECT_FALSE(root->hasAttribute("a"));
}

TEST(XML_ReaderTest, AttributesMatchTheirWrittenNameAndIgnoreNamespace)
{
    XML_Reader xml;
    const auto root = parse(xml, "<r xmlns:p=\"urn:p\" x=\"12abc\" empty=\"\" p:y=\"yes\" n=\"-5\"/>");
    EXPECT_EQ(root->getAttribute("x"), "12abc");
    EXPECT_EQ(root->getAttribute("DAV:/x"), "12abc");
    // The prefix is part of the written name. Searching for "urn:p/y" fails because what remains
    // after the slash is "y" and not "p:y".
    EXPECT_EQ(root->getAttribute("p:y"), "yes");
    EXPECT_EQ(root->getAttribute("urn:p/y"), "");
    EXPECT_FALSE(root->hasAttribute("empty"));
    EXPECT_FALSE(root->hasAttribute("missing"));

    int number = 7;
    // The number is read from the leading digits and the rest is dropped, so "12abc" gives 12 and
    // still reports success.
    EXPECT_TRUE(root->getAttribute("x", number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(root->getAttribute("n", number));
    EXPECT_EQ(number, -5);
    bool flag = false;
    // Shows that "yes" is read as true.
    EXPECT_TRUE(root->getAttribute("p:y", flag));
    EXPECT_TRUE(flag);
    // A missing attribute returns false and leaves the variable untouched, so callers can set a
    // default first. The -5 comes from the read before.
    EXPECT_FALSE(root->getAttribute("missing", number));
    EXPECT_EQ(number, -5);
}

TEST(XML_ReaderTest, AttributeListNamesEveryAttributeWithItsNamespace)
{
    // Declared outside the block so that it outlives the reader that produced it.
    std::shared_ptr<IAttributeList> list;
    {
        XML_Reader xml;
        list = parse(xml, "<r xmlns:p=\"urn:p\" x=\"1\" p:y=\"2\"/>")->getAttributeList();
    }
    // The list keeps the document: its reader and the XML_Reader are gone.
    std::map<std::string, std::string> attributes;
    // The entries go into a map, so the test does not depend on the order in which the attributes
    // are listed.
    while (list->hasItems()) {
        attributes[list->getName()] = list->getValue();
        list->next();
    }
    // Each key is the namespace, a slash and the name as written, prefix included: "urn:p" and
    // "p:y" give "urn:p/p:y". The declaration itself is listed too, and its namespace already ends
    // in a slash, which is why two appear in a row.
    const std::map<std::string, std::string> expected = {
        {"http://www.w3.org/2000/xmlns//xmlns:p", "urn:p"},
        {"x", "1"},
        {"urn:p/p:y", "2"},
    };
    EXPECT_EQ(attributes, expected);
}

TEST(XML_ReaderTest, TagListsVisitMatchingElementsInDocumentOrder)
{
    XML_Reader xml;
    const auto root = parse(xml, "<r>text<a>1</a><!--c--><b>2</b>\n<a>3</a><?pi?><c><a>nested</a></c></r>");
    // Works for a filtered and an unfiltered list alike. The list has to be advanced by hand, and
    // get is called only after hasItems has said that there is an item.
    const auto collect = [](const std::shared_ptr<IStructuredReaderList>& list) {
        std::vector<std::string> seen;
        while (list->hasItems()) {
            const auto item = list->get();
            seen.push_back(item->getName() + "=" + item->getUtf8());
            list->next();
        }
        return seen;
    };
    // The a inside c is not visited, since a list covers the children of one element and not their
    // descendants.
    EXPECT_EQ(collect(root->getTagList("a")), (std::vector<std::string>{"a=1", "a=3"}));
    // Text, comment and instruction nodes between the elements are skipped. The entry "c=" is
    // empty because the text under c belongs to its child.
    EXPECT_EQ(collect(root->getTagList()), (std::vector<std::string>{"a=1", "b=2", "a=3", "c="}));
    EXPECT_TRUE(collect(root->getTagList("missing")).empty());
    // An element with nothing but text gives an empty list, not a null one.
    EXPECT_TRUE(collect(root->openTag("b")->getTagList()).empty());
}

TEST(XML_ReaderTest, GetReaderChecksTheDocumentElement)
{
    XML_Reader xml;
    xml.fromStringUtf8("<b/>");
    // With false, a wrong document element is an ordinary answer, a null result, so a caller can
    // try several names.
    EXPECT_EQ(xml.getReader("a", false), nullptr);
    try {
        xml.getReader("a", true);
        FAIL() << "no exception";
    } catch (const XML_Base::Exception& e) {
        EXPECT_STREQ(e.what(), "XML Error: DocumentElement <b> found : expected <a>");
    }
    EXPECT_EQ(xml.getReader("b", true)->getName(), "b");

    XML_Reader empty;
    EXPECT_EQ(empty.getDocType(), "");
    // EXPECT_THROW checks the type but not the message. The inner block therefore compares the
    // message and throws the exception on.
    EXPECT_THROW(
        {
            try {
                empty.getReader();
            } catch (const XML_Base::Exception& e) {
                EXPECT_STREQ(e.what(), "XML Error: Missing DocumentElement");
                throw;
            }
        },
        XML_Base::Exception);
    try {
        empty.getReader("a", true);
        FAIL() << "no exception";
    } catch (const XML_Base::Exception& e) {
        // With a name expected, the message for a missing document element differs from the one
        // without, and tells what was expected.
        EXPECT_STREQ(e.what(), "XML Error: No DocumentElement found : expected <a>");
    }
}

TEST(XML_ReaderTest, MalformedDocumentsRaiseXmlError)
{
    // The last entry gives its length of eight bytes because it contains a NUL, at which a plain
    // literal would end. The others cover unclosed and crossed tags, a doubled attribute, an
    // undeclared prefix and entity, a second document element, bad UTF-8 and a forbidden
    // character.
    const std::vector<std::string> malformed = {
        "",
        "not xml at all",
        "<a>",
        "<a></b>",
        "<a x='1' x='2'/>",
        "<p:a/>",
        "<a>&undefined;</a>",
        "<a/><b/>",
        "<a>\xFF\xFE</a>",
        "<a>&#1;</a>",
        "<?xml version=\"1.0\"?><a><b></a>",
        std::string("<a>\0</a>", 8),
    };
    for (const auto& text : malformed) {
        const std::string error = parseError(text);
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // message begins with the prefix. If no error was raised the message is empty and this
        // fails as well.
        EXPECT_EQ(error.rfind("XML Error: ", 0), 0u) << "document: " << text << " error: " << error;
        // The prefix alone would not help a user, so some detail must follow it.
        EXPECT_GT(error.size(), std::string("XML Error: ").size()) << text;
    }
}

// Opening tags first, then as many closing ones: a depth of 2 gives <a><a></a></a>.
std::string nested(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST(XML_ReaderTest, NestingPastTheLimitIsAnXmlError)
{
    // The document element counts as level 1, so with a limit of 4 four nested elements pass and
    // five do not.
    const struct
    {
        std::size_t limit;
        std::string text;
        bool accepted;
    } cases[] = {
        {4, nested(4), true},
        {4, nested(5), false},
        {1, "<a/>", true},
        {1, "<a><b/></a>", false},
        // Siblings and a later branch count from their own parent.
        {3, "<a><b><c/><c/><c/></b><b><c/></b></a>", true},
        {3, "<a><b><c/></b><b><c><d/></c></b></a>", false},
        {XML_Base::s_defaultMaxDepth, nested(XML_Base::s_defaultMaxDepth), true},
        {XML_Base::s_defaultMaxDepth, nested(XML_Base::s_defaultMaxDepth + 1), false},
        // Stops at the limit: a nesting the parser would otherwise take seconds over.
        {XML_Base::s_defaultMaxDepth, nested(100000), false},
    };
    for (const auto& c : cases) {
        XML_Reader xml;
        // The limit has to be set before parsing, since it is checked while the document is read.
        xml.setMaxDepth(c.limit);
        try {
            xml.fromStringUtf8(c.text);
            // Reached when the parse succeeded, so the case must be one that is accepted. The text
            // is cut to 60 characters because one case is 100000 levels deep.
            EXPECT_TRUE(c.accepted) << c.limit << ": " << c.text.substr(0, 60);
        } catch (const XML_Base::Exception& e) {
            EXPECT_FALSE(c.accepted) << c.limit << ": " << c.text.substr(0, 60);
            EXPECT_EQ(std::string(e.what()),
                      "XML Error: Elements nested deeper than " + std::to_string(c.limit) + " levels");
        }
        // The reader parses again from the top.
        xml.fromStringUtf8(nested(c.limit));
        // A document exactly as deep as the limit must pass right after a refusal. It would fail
        // if the depth counted in the failed parse were carried over.
        EXPECT_EQ(xml.getDocType(), "a");
    }
}

TEST(XML_ReaderTest, FailedParseLeavesNoDocument)
{
    XML_Reader xml;
    xml.fromStringUtf8("<good/>");
    // The earlier good document must not survive a failed parse, or a caller who ignores the error
    // would go on with old data.
    EXPECT_THROW(xml.fromStringUtf8("<bad>"), XML_Base::Exception);
    // The document type is merely empty after the failure, whereas asking for a view throws.
    EXPECT_EQ(xml.getDocType(), "");
    EXPECT_THROW(xml.getReader(), XML_Base::Exception);
    xml.fromStringUtf8("<again/>");
    EXPECT_EQ(xml.getDocType(), "again");
}

TEST(XML_ReaderTest, ViewsOutliveTheReaderAndItsNextParse)
{
    std::shared_ptr<const IStructuredReader> first;
    std::shared_ptr<IStructuredReaderList> list;
    {
        XML_Reader xml;
        first = parse(xml, "<first><v>1</v></first>");
        // The list is taken before the next parse and first read after the reader has been
        // destroyed.
        list = first->getTagList();
        xml.fromStringUtf8("<second><v>2</v></second>");
        EXPECT_EQ(xml.getReader()->getUtf8String("v"), "2");
        xml.fromStringUtf8("<third/>");
    }
    // Two more documents were parsed meanwhile, yet the first view still gives its own text, "1"
    // and not "2".
    EXPECT_EQ(first->getName(), "first");
    EXPECT_EQ(first->getUtf8String("v"), "1");
    ASSERT_TRUE(list->hasItems());
    EXPECT_EQ(list->get()->getUtf8(), "1");
}

// Documents come from the server: a DOCTYPE must never make the parser read a local file.
class XML_ReaderDoctypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are written anew for each test into a temporary folder, and their paths are
        // kept as strings because the documents are put together by concatenation.
        m_secret = m_dir.write("secret.txt", SECRET).string();
        // Gives the marker two ways into a document: as an entity that the text can refer to, and
        // as the default value of an attribute, which would appear without the document mentioning
        // it.
        m_dtd = m_dir
                    .write("leak.dtd", "<!ENTITY leak \"" + std::string(SECRET) +
                                           "\">\n<!ATTLIST r a CDATA \"" + SECRET + "\">\n")
                    .string();
    }

    static constexpr const char* SECRET = "SECRET-CONTENT-7d1f";
    TempDir m_dir;
    std::string m_secret;
    std::string m_dtd;
};

TEST_F(XML_ReaderDoctypeTest, DoctypeNeverReadsLocalFiles)
{
    // The external files are named with and without a file scheme, for a general entity, a
    // parameter entity and the DTD itself. The last two documents refer to no file and are refused
    // all the same, so the rule is that no DOCTYPE is accepted.
    const std::vector<std::string> documents = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + m_secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + m_secret + "\">]><r a=\"1\">&x;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + m_dtd + "\"><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + m_dtd + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + m_dtd + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY i \"internal\"><!ENTITY j \"&i;&i;&i;\">]><r>&j;</r>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r><r/>",
    };
    for (const auto& text : documents) {
        XML_Reader xml;
        try {
            xml.fromStringUtf8(text);
            const auto root = xml.getReader();
            // Prints what was read, so a failure shows at once whether the marker got in through
            // the text or through the default attribute.
            ADD_FAILURE() << "accepted: " << text << " text: " << root->getUtf8()
                          << " a: " << root->getAttribute("a");
        } catch (const XML_Base::Exception& e) {
            // Refusing is not enough if the message quotes the file, so the error text is searched
            // for the marker as well.
            EXPECT_EQ(std::string(e.what()).find(SECRET), std::string::npos) << e.what();
        }
    }
}

TEST_F(XML_ReaderDoctypeTest, DoctypeInAFileIsRefusedToo)
{
    const auto file =
        m_dir.write("doc.xml", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + m_secret + "\">]><r>&x;</r>");
    XML_Reader xml;
    EXPECT_THROW(xml.fromFile(FileName(file.string())), XML_Base::Exception);
    // The route for compressed files also takes plain ones and must apply the same refusal.
    EXPECT_THROW(xml.fromCompressedFile(FileName(file.string())), XML_Base::Exception);
}

TEST(XML_ReaderFileTest, FromFileParsesAndReportsMissingFiles)
{
    TempDir dir;
    const auto file = dir.write("plain.xml", "<?xml version=\"1.0\"?>\n<cfg><v>\xC3\xA9</v></cfg>\n");
    XML_Reader xml;
    xml.fromFile(FileName(file.string()));
    EXPECT_EQ(xml.getReader("cfg", true)->getUtf8String("v"), "\xC3\xA9");

    // The second path is an existing folder. It cannot be read as a file and is reported in the
    // same way as a missing one.
    for (const std::string& missing : {(dir.path() / "missing.xml").string(), dir.path().string()}) {
        try {
            xml.fromFile(FileName(missing));
            ADD_FAILURE() << "no exception for " << missing;
        } catch (const XML_Base::MissingFileException& e) {
            // The path ends the first line of the message and the details follow after it, so the
            // comparison covers the beginning alone.
            EXPECT_EQ(std::string(e.what()).rfind("XML Error: File not found: " + missing + "\r\n", 0), 0u)
                << e.what();
        }
    }
    const auto broken = dir.write("broken.xml", "<cfg>");
    // The file exists, so the error must be the general one. The inner block catches the
    // missing-file error and reports it, which keeps the two kinds apart.
    EXPECT_THROW(
        {
            try {
                xml.fromFile(FileName(broken.string()));
            } catch (const XML_Base::MissingFileException&) {
                ADD_FAILURE() << "a malformed file is not a missing one";
            }
        },
        XML_Base::Exception);
}

TEST(XML_ReaderFileTest, CompressedFileReaderAcceptsPlainFiles)
{
    TempDir dir;
    // The file does not begin with the signature for compressed files, so its content is parsed as
    // it stands.
    const auto file = dir.write("plain.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg a=\"1\"/>");
    XML_Reader xml;
    xml.fromCompressedFile(FileName(file.string()));
    EXPECT_EQ(xml.getReader()->getAttribute("a"), "1");
}

TEST(XML_ReaderFileTest, CompressedFileFailuresAreMissingFileErrors)
{
    TempDir dir;
    const std::string sig(COMPRESSED_FILE_SIGNATURE);
    struct Case
    {
        const char* name;
        std::string path;
        std::string expectedText;
    };
    // After the signature comes the name of the compression, ended by "/;". The third case names
    // an unknown one and the fourth stops before that ending. An empty expected text is found in
    // any message, so the damaged stream is checked for the error type and path alone.
    const std::vector<Case> cases = {
        {"missing", (dir.path() / "missing.cfg").string(), "file not found"},
        {"folder", dir.path().string(), "file not found"},
        {"unknown compression", dir.write("bzip.cfg", sig + "bzip2/;data").string(),
         "Unknown compression type: bzip2"},
        {"header cut short", dir.write("cut.cfg", sig + "zli").string(), "header cut short"},
        {"damaged stream", dir.write("damaged.cfg", sig + "zlib/;not a zlib stream").string(), ""},
    };
    for (const auto& c : cases) {
        XML_Reader xml;
        try {
            xml.fromCompressedFile(FileName(c.path));
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const XML_Base::MissingFileException& e) {
            const std::string text = e.what();
            // Even where the file exists but cannot be unpacked, the message begins with the
            // missing-file line. The actual cause stands further on and is checked next.
            EXPECT_EQ(text.rfind("XML Error: File not found: " + c.path + "\r\n", 0), 0u)
                << c.name << ": " << text;
            EXPECT_NE(text.find(c.expectedText), std::string::npos) << c.name << ": " << text;
            // The path is also available from the exception itself, so a caller need not pick it
            // out of the message.
            EXPECT_EQ(e.getFileName().str(), c.path);
        }
    }
}

TEST(XML_ReaderFileTest, DataSourceErrorsPassOutUnchanged)
{
    const std::string sig(COMPRESSED_FILE_SIGNATURE);
    const std::string text = sig + "nope/;<a/>";
    // Declared as an array type, so that the shared pointer releases the bytes with the array form
    // of delete.
    std::shared_ptr<unsigned char[]> bytes(new unsigned char[text.size()]);
    std::copy(text.begin(), text.end(), bytes.get());
    auto source = std::make_shared<ByteSource>(bytes, text.size());
    // Data passes through the attached reader, which is where the signature is looked at and the
    // unknown compression noticed.
    source->Attach(new CompressedReader());
    XML_Reader xml;
    // There is no file name to report for a data source, so the original exception type must
    // arrive here and not the missing-file error that the route through a file gives.
    EXPECT_THROW(xml.fromDataSource(source), CompressedReader::UnknownCompressionException);
}

} // namespace
} // namespace VelLox
