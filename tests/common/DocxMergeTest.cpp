/*
 * Merges values and whole snippet documents into small Word packages and checks what ends up in
 * the zip. merge() runs a request on a file in place, checks the package and hands back the list
 * of problems; the tests then read single parts from the same file. The snippet fixture builds a
 * master and a snippet whose style ids, list numbers and drawing ids clash on purpose, so a plain
 * copy would not pass. A snippet that cannot be used is reported in that list, while a main
 * document that cannot be read makes run() throw, so the last test calls run() itself.
 */
#include "common/DocxMerge.h"

#include "common/XML.h"
#include "common/XML_Document.h"
#include "common/ZipArchive.h"
#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace VelLox::Docx {
namespace {

namespace fs = std::filesystem;
using VelLox::Test::DocxBuilder;

const std::string footnoteType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml";
const std::string headerType = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const std::string stylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
const std::string numberingType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

// Neither text nor properties are escaped, so a caller writes &lt; for a literal "<". Empty
// properties leave out w:rPr altogether, which matters where a test compares the XML text.
std::string run(const std::string& text, const std::string& properties = {})
{
    return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string paragraph(const std::string& content, const std::string& properties = {})
{
    return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + content + "</w:p>";
}

// A text box as Word writes it: the drawing for readers that know it, the VML copy for the others.
std::string textBox(const std::string& text)
{
    // Both copies hold the same paragraph, so a placeholder in the box occurs twice in the XML. If
    // only one were filled, the text would depend on which copy a reader shows.
    const std::string content = "<w:txbxContent>" + paragraph(run(text)) + "</w:txbxContent>";
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:docPr id=\"1\" "
           "name=\"Box\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx>" +
           content +
           "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></"
           "mc:Choice><mc:Fallback>"
           "<w:pict><v:shape><v:textbox>" +
           content + "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// Each paragraph's own text (not that of paragraphs inside it), in document order.
std::vector<std::string> paragraphTexts(const std::string& documentXml)
{
    XML_Document document;
    document.fromBytes(documentXml);
    std::vector<std::string> texts;
    for (xercesc::DOMElement* p : document.findElementsByQualifiedName("w:p")) {
        std::string text;
        // This also finds the text of paragraphs nested in a text box, so each w:t is traced up to
        // its nearest w:p and counted only if that is p. The walk ends at p at the latest, because
        // t was found below it. A paragraph with a text box gives its own text first, then one
        // entry for each copy of the box.
        for (xercesc::DOMElement* t : document.findElementsByQualifiedName("w:t", p)) {
            const xercesc::DOMNode* owner = t->getParentNode();
            while (XML_Document::qualifiedName(owner) != "w:p")
                owner = owner->getParentNode();
            if (owner == p)
                text += XML_Document::text(t);
        }
        texts.push_back(text);
    }
    return texts;
}

class DocxMergeTest : public ::testing::Test
{
protected:
    fs::path write(const std::string& name, const DocxBuilder& builder)
    {
        const fs::path path = m_dir.path() / name;
        builder.write(path);
        return path;
    }

    // The request is a copy, so the caller can change and reuse its own. An empty result means
    // that nothing went wrong; an exception from run() passes straight through to the test.
    std::vector<std::string> merge(const fs::path& path, DocxMergeRequest request)
    {
        request.document = FileName(path.string());
        std::vector<std::string> problems = DocxMerge(request).run();
        EXPECT_EQ(VelLox::Test::packageProblems(path), std::vector<std::string>()) << path;
        return problems;
    }

    std::string documentXml(const fs::path& path)
    {
        return VelLox::Test::zipEntry(path, "word/document.xml");
    }

    VelLox::Test::TempDir m_dir;
};

TEST_F(DocxMergeTest, PlaceholdersAreReplacedWhereWordFindsThem)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::vector<std::pair<std::string, std::string>> replacements;
        std::vector<std::string> texts;
        // The default lets the cases leave this out; only the one with two passes sets it.
        int repeatCount = 1;
    };
    // The expected texts are read back through an XML parser, so a value such as "<b>&amp;" must
    // come out exactly as it was given. The value "{}" stands for an empty text. With {A} giving
    // "{B}" and {B} giving "b", one pass leaves "{B}" and a second one turns it into "b", whereas
    // a value holding its own placeholder is left alone after it is put in.
    const std::vector<Case> cases = {
        {"split over runs, spelling marks and bookmarks",
         paragraph(run("Dear {Cl", "<w:b/>") + "<w:proofErr w:type=\"spellStart\"/>" + run("ie") +
                   "<w:bookmarkStart w:id=\"0\" w:name=\"m\"/>" + run("nt}") + "<w:bookmarkEnd w:id=\"0\"/>" +
                   "<w:proofErr w:type=\"spellEnd\"/>" + run(", hello")),
         {{"{Client}", "Alice"}},
         {"Dear Alice, hello"}},
        {"through a hyperlink, an insertion and a content control",
         paragraph(run("{A") + "<w:hyperlink r:id=\"rIdLink\">" + run("B") + "</w:hyperlink>" +
                   "<w:ins w:id=\"1\" w:author=\"x\">" + run("C") +
                   "</w:ins><w:sdt><w:sdtPr><w:id w:val=\"5\"/>" + "</w:sdtPr><w:sdtContent>" + run("}!") +
                   "</w:sdtContent></w:sdt>"),
         {{"{ABC}", "value"}},
         {"value!"}},
        {"never across paragraphs",
         paragraph(run("{Cli")) + paragraph(run("ent}")),
         {{"{Client}", "x"}},
         {"{Cli", "ent}"}},
        {"another letter case, every occurrence",
         paragraph(run("{CLIENT} and {client} and {Client}")),
         {{"{cLiEnT}", "Bob"}},
         {"Bob and Bob and Bob"}},
        {"a long value at once",
         paragraph(run("&lt;{Long}&gt;")),
         {{"{long}", std::string(600, 'x')}},
         {"<" + std::string(600, 'x') + ">"}},
        {"markup characters and blanks at the edges",
         paragraph(run("[{V}]")),
         {{"{V}", " <b>&amp; \"q\" 'a' ]]> "}},
         {"[ <b>&amp; \"q\" 'a' ]]> ]"}},
        {"the empty marker", paragraph(run("a{Empty}b")), {{"{Empty}", "{}"}}, {"ab"}},
        {"text boxes, both copies",
         paragraph(run("Main {Box} ") + textBox("In {BOX} box")),
         {{"{box}", "filled"}},
         {"Main filled ", "In filled box", "In filled box"}},
        {"a value holding a later placeholder, one pass",
         paragraph(run("{A}")),
         {{"{B}", "b"}, {"{A}", "{B}"}},
         {"{B}"}},
        {"a value holding a later placeholder, two passes",
         paragraph(run("{A}")),
         {{"{B}", "b"}, {"{A}", "{B}"}},
         {"b"},
         2},
        {"a value holding its own placeholder is not searched again",
         paragraph(run("{A}")),
         {{"{A}", "x{A}y"}},
         {"x{A}y"}},
    };
    for (const Case& c : cases) {
        // Each case gets the link relationship, though only the hyperlink case refers to rIdLink.
        // The file is written anew each time, so no case sees the result of the one before.
        const fs::path path = write("case.docx", DocxBuilder().body(c.body).relationship(
                                                     "rIdLink", "hyperlink", "https://example.com/", true));
        DocxMergeRequest request;
        request.replacements = c.replacements;
        request.repeatCount = c.repeatCount;
        EXPECT_TRUE(merge(path, request).empty()) << c.name;
        EXPECT_EQ(paragraphTexts(documentXml(path)), c.texts) << c.name;
    }
}

TEST_F(DocxMergeTest, TheValueTakesTheFormattingWhereThePlaceholderStarts)
{
    // The placeholder starts in a bold run and ends in an italic one, so the test can tell which
    // of the two gives the value its formatting.
    const fs::path path = write(
        "format.docx", DocxBuilder().body(paragraph(run("Dear {Cl", "<w:b/>") + run("ient} ", "<w:i/>"))));
    DocxMergeRequest request;
    request.replacements = {{"{client}", " <Alice & Bob> "}};
    merge(path, request);
    const std::string xml = documentXml(path);
    // The two blanks after "Dear" are the run's own and the one that begins the value. The blank
    // after "Bob>" is the value's last character, and markup characters are escaped on the way in.
    EXPECT_NE(
        xml.find(
            "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Dear  &lt;Alice &amp; Bob&gt; </w:t>"),
        std::string::npos)
        << xml;
    // The second run keeps its italics and just the blank that followed the closing brace.
    EXPECT_NE(xml.find("<w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\"> </w:t>"), std::string::npos) << xml;
}

TEST_F(DocxMergeTest, LineEndsStartParagraphsWithTheSameProperties)
{
    const std::string properties = "<w:jc w:val=\"center\"/>";
    const fs::path path = write(
        "lines.docx",
        DocxBuilder().body(paragraph(run("Before {Address} after", "<w:b/>") + run(" {City}"), properties) +
                           paragraph(run("last"))));
    DocxMergeRequest request;
    // Both "\n" and "\r\n" end a line, so the address makes three paragraphs. What followed the
    // placeholder moves to the last of them, and {City}, in a later run of the same paragraph, is
    // still found there: "Back after Bern".
    request.replacements = {{"{Address}", "1 Main St\nFlat 2\r\nBack"}, {"{City}", "Bern"}};
    merge(path, request);
    const std::string xml = documentXml(path);
    EXPECT_EQ(paragraphTexts(xml),
              (std::vector<std::string>{"Before 1 Main St", "Flat 2", "Back after Bern", "last"}));
    XML_Document document;
    document.fromBytes(xml);
    const auto paragraphs = document.findElementsByQualifiedName("w:p");
    // The centring has to be copied to each new paragraph, and so does the bold of the run that
    // was split. Exactly one w:b also shows that the plain run with the city did not turn bold.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(document.findElementsByQualifiedName("w:jc", paragraphs[i]).size(), 1u) << i;
        EXPECT_EQ(document.findElementsByQualifiedName("w:b", paragraphs[i]).size(), 1u) << i;
    }
}

TEST_F(DocxMergeTest, HeadersFootnotesAndUntouchedPartsStayAsTheyWere)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:hdr " +
                               std::string(VelLox::Test::wordNamespaces) + ">" + paragraph(run("{Client}")) +
                               "</w:hdr>";
    // Header and footnote hold the same placeholder as the body, so they would change if the merge
    // searched more than the main document part.
    const std::string footnotes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:footnotes " +
        std::string(VelLox::Test::wordNamespaces) + "><w:footnote w:id=\"1\">" + paragraph(run("{Client}")) +
        "</w:footnote></w:footnotes>";
    const fs::path path = write("parts.docx", DocxBuilder()
                                                  .body(paragraph(run("{Client}")))
                                                  .part("word/header1.xml", header, headerType)
                                                  .part("word/footnotes.xml", footnotes, footnoteType)
                                                  .relationship("rId1", "header", "header1.xml")
                                                  .relationship("rId2", "footnotes", "footnotes.xml"));
    // The whole file is compared, not just its parts, so packing the same content again could
    // already make a difference.
    const std::string before = VelLox::Test::readFile(path);
    DocxMergeRequest request;
    request.replacements = {{"{Nobody}", "x"}};
    merge(path, request);
    EXPECT_EQ(VelLox::Test::readFile(path), before) << "nothing found, nothing written";

    request.replacements = {{"{Client}", "Alice"}};
    merge(path, request);
    EXPECT_EQ(VelLox::Test::zipEntry(path, "word/header1.xml"), header);
    EXPECT_EQ(VelLox::Test::zipEntry(path, "word/footnotes.xml"), footnotes);
    EXPECT_EQ(paragraphTexts(documentXml(path)), std::vector<std::string>{"Alice"});
}

// Inherits write(), merge() and documentXml() and adds builders for the parts that a snippet
// brings along: styles, lists and images.
class DocxSnippetTest : public DocxMergeTest
{
protected:
    // The root name serves for both the start and the end tag, so it must be the bare qualified
    // name, without attributes.
    static std::string part(const char* root, const std::string& content)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + std::string(root) +
               " " + VelLox::Test::wordNamespaces + ">" + content + "</" + root + ">";
    }

    // The extra markup follows w:name inside the style; the tests use it for w:basedOn.
    static std::string style(const std::string& id, const std::string& name, const std::string& more = {})
    {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
               more + "</w:style>";
    }

    // Paragraphs refer to numId, and that w:num refers to the w:abstractNum holding the format, so
    // a copied list needs both. Call this once per part: the schema wants all w:abstractNum
    // elements before the first w:num, and joining two results would break that order.
    static std::string list(int abstractId, int numId, const char* format)
    {
        return "<w:abstractNum w:abstractNumId=\"" + std::to_string(abstractId) +
               "\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"" + format + "\"/></w:lvl></w:abstractNum>" +
               "<w:num w:numId=\"" + std::to_string(numId) + "\"><w:abstractNumId w:val=\"" +
               std::to_string(abstractId) + "\"/></w:num>";
    }

    // The drawing id is 1 each time, so any two of these in one document clash until one is
    // renumbered.
    static std::string image(const std::string& id)
    {
        return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture\"/><a:graphic><a:graphicData>"
               "<pic:pic><pic:blipFill><a:blip r:embed=\"" +
               id + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    // Heading1, list number 1, abstract list 0 and drawing id 1 are all used by the snippet as
    // well, with different content. The placeholder occurs twice, the second time in capitals, to
    // show what happens to a repeated one. The image after the first placeholder lets a test tell
    // the master's picture from the inserted one by their order.
    fs::path destination()
    {
        return write(
            "master.docx",
            DocxBuilder()
                .body(paragraph(run("Intro")) + paragraph(run("Before {@Letterhead} after")) +
                      paragraph(image("rIdImg")) + paragraph(run("again {@LETTERHEAD}")) + "<w:sectPr/>")
                .part("word/styles.xml", part("w:styles", style("Heading1", "Master heading")), stylesType)
                .part("word/numbering.xml", part("w:numbering", list(0, 1, "decimal")), numberingType)
                .part("word/media/image1.png", "master image")
                .defaultType("png", "image/png")
                .relationship("rIdImg", "image", "media/image1.png")
                .relationship("rIdStyles", "styles", "styles.xml")
                .relationship("rIdNumbering", "numbering", "numbering.xml"));
    }

    fs::path snippet(const std::string& imageTarget = "media/image1.png")
    {
        // A namespace of its own, ignorable, used on its first paragraph.
        std::string document = DocxBuilder::document(
            paragraph(run("Snippet item") + "<w:hyperlink r:id=\"rIdLink\">" + run(" (site)") +
                          "</w:hyperlink>",
                      "<w:pStyle w:val=\"Heading1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                      "w:val=\"1\"/></w:numPr>") +
            paragraph(image("rId7"), "<w:pStyle w:val=\"Caption\"/>") + "<w:tbl><w:tr><w:tc>" +
            paragraph(run("cell")) + "</w:tc></w:tr></w:tbl>" + "<w:sectPr><w:pgSz w:w=\"1\"/></w:sectPr>");
        // 18 is the length of mc:Ignorable="w14". If the text were not there, find() would return
        // npos and replace() would throw, so a change in the builder's root element shows up at
        // once.
        document.replace(document.find("mc:Ignorable=\"w14\""), 18,
                         "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
                         "mc:Ignorable=\"w14 w15\"");
        // 5 is the length of "<w:p>". The closing bracket keeps the search from matching
        // "<w:pPr>".
        document.replace(document.find("<w:p>"), 5, "<w:p w15:extra=\"1\">");
        // Caption is used by a paragraph and is based on Base, which no paragraph names, so Base
        // can only come along through that chain. Nothing refers to Unused.
        return write("letterhead.docx",
                     DocxBuilder()
                         .part("word/document.xml", document)
                         .part("word/styles.xml",
                               part("w:styles",
                                    style("Heading1", "Snippet heading") +
                                        style("Caption", "Snippet caption", "<w:basedOn w:val=\"Base\"/>") +
                                        style("Base", "Snippet base") + style("Unused", "Unused")),
                               stylesType)
                         .part("word/numbering.xml", part("w:numbering", list(0, 1, "bullet")), numberingType)
                         .part("word/media/image1.jpeg", "snippet image")
                         .defaultType("jpeg", "image/jpeg")
                         .relationship("rId7", "image", imageTarget)
                         .relationship("rIdLink", "hyperlink", "https://example.com/snippet", true)
                         .relationship("rId8", "styles", "styles.xml")
                         .relationship("rId9", "numbering", "numbering.xml"));
    }
};

TEST_F(DocxSnippetTest, ASnippetGoesInAtTheFirstPlaceWithWhatItUses)
{
    const fs::path master = destination();
    DocxMergeRequest request;
    // The key is in lower case while the master writes {@Letterhead} and {@LETTERHEAD}, so the
    // match must ignore case.
    request.snippets = {{"{@letterhead}", FileName(snippet("media/image1.jpeg").string())}};
    EXPECT_TRUE(merge(master, request).empty());

    const std::string xml = documentXml(master);
    // The paragraph with the placeholder is split in two, and the snippet's paragraphs and table
    // go between "Before " and " after". The empty entries are the two image paragraphs. The
    // second placeholder gets no copy of the snippet and is just taken out, leaving "again ".
    EXPECT_EQ(paragraphTexts(xml), (std::vector<std::string>{"Intro", "Before ", "Snippet item (site)", "",
                                                             "cell", " after", "", "again "}));
    XML_Document document;
    document.fromBytes(xml);
    EXPECT_EQ(document.findElementsByQualifiedName("w:sectPr").size(), 1u)
        << "the snippet's section stays behind";
    // The inserted paragraph has a w15 attribute, so the master's root must declare that prefix. A
    // prefix listed in mc:Ignorable needs a declaration too, so the two have to be carried over
    // together.
    EXPECT_EQ(XML_Document::attribute(document.documentElement(), "xmlns:w15"),
              "http://schemas.microsoft.com/office/word/2012/wordml");
    EXPECT_EQ(XML_Document::attribute(document.documentElement(), "mc:Ignorable"), "w14 w15");
    EXPECT_EQ(document.findElementsByQualifiedName("w:tbl").size(), 1u);

    // The image: a new part under a new name and a new relationship id.
    const auto blips = document.findElementsByQualifiedName("a:blip");
    ASSERT_EQ(blips.size(), 2u);
    // The snippet goes in ahead of the master's own picture, so the first blip is the new one.
    const std::string newId = XML_Document::attribute(blips[0], "r:embed");
    EXPECT_NE(newId, "rIdImg");
    EXPECT_EQ(XML_Document::attribute(blips[1], "r:embed"), "rIdImg");
    // The extensions differ, so both images can be called image1 side by side, each with its own
    // bytes.
    EXPECT_EQ(VelLox::Test::zipEntry(master, "word/media/image1.png"), "master image");
    EXPECT_EQ(VelLox::Test::zipEntry(master, "word/media/image1.jpeg"), "snippet image");
    const std::string rels = VelLox::Test::zipEntry(master, "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("Id=\"" + newId + "\""), std::string::npos) << rels;
    // A link stays a link to the same place.
    const auto links = document.findElementsByQualifiedName("w:hyperlink");
    ASSERT_EQ(links.size(), 1u);
    // This matches a stretch of raw text, so it also depends on the order in which the attributes
    // are written: Id, Type, Target, TargetMode.
    EXPECT_NE(
        rels.find("Id=\"" + XML_Document::attribute(links[0], "r:id") +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                  "Target=\"https://example.com/snippet\" TargetMode=\"External\""),
        std::string::npos)
        << rels;
    const auto docPrs = document.findElementsByQualifiedName("wp:docPr");
    ASSERT_EQ(docPrs.size(), 2u);
    // Both drawings started out with id 1.
    EXPECT_NE(XML_Document::attribute(docPrs[0], "id"), XML_Document::attribute(docPrs[1], "id"));

    // Styles: the master's own Heading1 wins; Caption comes with the style it is based on.
    const std::string styles = VelLox::Test::zipEntry(master, "word/styles.xml");
    EXPECT_NE(styles.find("Master heading"), std::string::npos);
    // The inserted paragraph still names Heading1 and so takes on the master's look, not the one
    // it had in the snippet.
    EXPECT_EQ(styles.find("Snippet heading"), std::string::npos);
    EXPECT_NE(styles.find("Snippet caption"), std::string::npos);
    EXPECT_NE(styles.find("Snippet base"), std::string::npos);
    EXPECT_EQ(styles.find("Unused"), std::string::npos);

    // Numbering: the snippet's list is a new list of the master.
    XML_Document numbering;
    numbering.fromBytes(VelLox::Test::zipEntry(master, "word/numbering.xml"));
    const auto nums = numbering.findElementsByQualifiedName("w:num");
    ASSERT_EQ(nums.size(), 2u);
    // The master already has list 1 on abstract list 0, so the snippet's pair is renumbered to
    // list 2 on abstract list 1.
    EXPECT_EQ(XML_Document::attribute(nums[1], "w:numId"), "2");
    EXPECT_EQ(numbering.findElementsByQualifiedName("w:abstractNum").size(), 2u);
    EXPECT_EQ(XML_Document::attribute(numbering.findElementsByQualifiedName("w:abstractNumId", nums[1])[0],
                                      "w:val"),
              "1");
    // The inserted paragraph named list 1 in the snippet. If its reference were not changed as
    // well, it would carry on the master's decimal list instead of its own bullets.
    EXPECT_EQ(XML_Document::attribute(document.findElementsByQualifiedName("w:numId")[0], "w:val"), "2");
}

TEST_F(DocxSnippetTest, SnippetsThatCannotBeUsedLeaveTheirPlaceholder)
{
    struct Case
    {
        const char* name;
        // A function rather than a path, so that each case's files are written only when its turn
        // comes.
        std::function<fs::path()> make;
        const char* problem;
    };
    // An image target is resolved from the word folder, so "../../../etc/passwd" climbs above the
    // package root; "/../x.png" starts at the root and leaves it at the first step. In the last
    // case the image itself can be used and the styles part is what fails, so it shows whether
    // anything of a half-read snippet stays in the master.
    const std::vector<Case> cases = {
        {"missing file", [&] { return m_dir.path() / "absent.docx"; }, "Unable to find"},
        {"image leaving the package", [&] { return snippet("../../../etc/passwd"); }, "leaves the package"},
        {"image named absolutely outside", [&] { return snippet("/../x.png"); }, "leaves the package"},
        {"image missing", [&] { return snippet("media/none.png"); }, "names no part"},
        {"no zip",
         [&] {
             m_dir.write("text.docx", "plain text");
             return m_dir.path() / "text.docx";
         },
         "Cannot open"},
        {"styles not well formed",
         [&] {
             return write("broken.docx", DocxBuilder()
                                             .body(paragraph(image("rId7")))
                                             .part("word/media/image1.jpeg", "snippet image")
                                             .defaultType("jpeg", "image/jpeg")
                                             .part("word/styles.xml", "<w:styles", stylesType)
                                             .relationship("rId7", "image", "media/image1.jpeg")
                                             .relationship("rId8", "styles", "styles.xml"));
         },
         "Part word/styles.xml"},
    };
    for (const Case& c : cases) {
        // The master is built again for each case, because the replacement below changes it.
        const fs::path master = destination();
        DocxMergeRequest request;
        request.snippets = {{"{@Letterhead}", FileName(c.make().string())}};
        // A placeholder needs no braces. This one shows that a snippet that fails does not stop
        // the rest of the merge, since the document still has to be saved with "Start".
        request.replacements = {{"Intro", "Start"}};
        const std::vector<std::string> problems = merge(master, request);
        // Exactly one problem is expected per snippet, and the check must stop the test here
        // because problems[0] is read next.
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << c.name << ": " << problems[0];
        EXPECT_EQ(paragraphTexts(documentXml(master))[1], "Before {@Letterhead} after") << c.name;
        EXPECT_EQ(paragraphTexts(documentXml(master))[0], "Start") << c.name;
        // The master has only png images. A jpeg entry among the content types would mean that
        // part of the rejected snippet was carried over.
        EXPECT_FALSE(VelLox::Test::zipEntry(master, "[Content_Types].xml").find("jpeg") != std::string::npos)
            << c.name;
    }
}

TEST_F(DocxMergeTest, DocumentsThatCannotBeReadAreLeftAsTheyWere)
{
    const fs::path good = write("good.docx", DocxBuilder().body(paragraph(run("{A}"))));
    const std::string bytes = VelLox::Test::readFile(good);
    // A zip file keeps its directory and closing record at the end, so cutting off 30 bytes makes
    // it unreadable as an archive.
    m_dir.write("corrupt.docx", bytes.substr(0, bytes.size() - 30));
    m_dir.write("notxml.docx", "");
    // Here the archive can be opened but its main part is not well-formed XML, which gives a
    // different exception from that of a damaged zip.
    VelLox::Test::writeZip(m_dir.path() / "notxml.docx",
                           {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document"}});

    DocxMergeRequest request;
    request.replacements = {{"{A}", "x"}};
    request.document = FileName((m_dir.path() / "corrupt.docx").string());
    EXPECT_THROW(DocxMerge(request).run(), PackageFiles::ZipArchive::NotAnArchive);
    request.document = FileName((m_dir.path() / "notxml.docx").string());
    EXPECT_THROW(DocxMerge(request).run(), DocxException);
    request.document = FileName(good.string());
    // The namespace declarations alone make document.xml longer than 100 bytes, so this limit
    // stops the run on a document that is otherwise in order.
    request.partCap = 100;
    EXPECT_THROW(DocxMerge(request).run(), PackageFiles::ZipArchive::EntryTooLarge);
    // The request that failed named this file, so it must still hold the bytes it had before.
    EXPECT_EQ(VelLox::Test::readFile(good), bytes);
}

} // namespace
} // namespace VelLox::Docx
