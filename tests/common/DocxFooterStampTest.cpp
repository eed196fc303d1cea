/*
 * Builds small Word packages in a temporary directory, stamps a footer into each and reads the
 * result back out of the zip. stamp() pins the clock and checks the whole package after the run,
 * so a test only has to look at the footer itself. footerPartOf() then follows a section's
 * reference through the relationships to the part's name, and describe() turns that part into
 * short strings that can be compared. The last test needs no package and calls the field
 * formatting directly.
 */
#include "common/DocxFooterStamp.h"

#include "common/XML_Document.h"
#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"

#include <xercesc/dom/DOM.hpp>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace VelLox::Docx {
namespace {

namespace fs = std::filesystem;
using VelLox::Test::DocxBuilder;

const std::string footerType = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";

// 5 March 2026, 14:07:09 local time.
std::chrono::system_clock::time_point stampTime()
{
    // The braces zero all members first. tm_year counts from 1900 and tm_mon from 0, so 2 means
    // March.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    // With -1 mktime works out for itself whether daylight saving applies; a fixed 0 or 1 could
    // move the hour in some time zones.
    local.tm_isdst = -1;
    // mktime reads the fields as local time, so the expected texts hold in whatever zone the test
    // runs, as long as the stamp formats local time too.
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The content goes in unescaped and must be well-formed XML that uses only prefixes declared in
// wordNamespaces.
std::string footer(const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:ftr " +
           std::string(VelLox::Test::wordNamespaces) + ">" + content + "</w:ftr>";
}

// Without xml:space="preserve" Word may drop blanks at the edges, such as the one that ends
// "\tPage ". The text is not escaped.
std::string textRun(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A complex field takes five runs: begin, instruction, separate, result and end. The instruction
// gets a blank on each side, which describe() cuts off again.
std::string complexField(const std::string& instruction, const std::string& result)
{
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> " + instruction +
           " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + textRun(result) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// The part a section's footer reference of this kind names; empty when it has none.
std::string footerPartOf(const fs::path& path, std::size_t sectionIndex, const std::string& kind = "default")
{
    XML_Document document;
    document.fromBytes(VelLox::Test::zipEntry(path, "word/document.xml"));
    XML_Document rels;
    rels.fromBytes(VelLox::Test::zipEntry(path, "word/_rels/document.xml.rels"));
    // A section's properties sit in its last paragraph, or at the end of the body for the last
    // section, so document order is section order. at() throws if the index is too high.
    const auto sections = document.findElementsByQualifiedName("w:sectPr");
    for (const xercesc::DOMElement* reference :
         document.findElementsByQualifiedName("w:footerReference", sections.at(sectionIndex))) {
        if (XML_Document::attribute(reference, "w:type") != kind)
            continue;
        // The reference holds only an id, and the relationship with that id holds the target.
        // Targets are relative to the folder of document.xml, hence the "word/" in front:
        // "footer1.xml" becomes "word/footer1.xml".
        for (const xercesc::DOMElement* relationship : rels.findElementsByQualifiedName("Relationship")) {
            if (XML_Document::attribute(relationship, "Id") == XML_Document::attribute(reference, "r:id"))
                return "word/" + XML_Document::attribute(relationship, "Target");
        }
    }
    return {};
}

// The footer's paragraphs as text: "(frame)" before a framed one, a field as "[instruction|result]", a
// tab as "\t".
std::vector<std::string> describe(const std::string& footerXml)
{
    XML_Document document;
    document.fromBytes(footerXml);
    std::vector<std::string> paragraphs;
    for (xercesc::DOMElement* paragraph : document.findElementsByQualifiedName("w:p")) {
        std::string text =
            document.findElementsByQualifiedName("w:framePr", paragraph).empty() ? "" : "(frame)";
        // The search goes below direct children, so runs inside a w:fldSimple count as well. A
        // page field left behind in the "Draft " case would show up as an extra "2".
        for (xercesc::DOMElement* run : document.findElementsByQualifiedName("w:r", paragraph)) {
            for (xercesc::DOMElement* child : XML_Document::childElements(run)) {
                const std::string name = XML_Document::qualifiedName(child);
                const std::string type = XML_Document::attribute(child, "w:fldCharType");
                // A PAGE field with result 1 comes out as "[PAGE|1]": begin, instruction,
                // separate, text, end. One character is cut from each end of the instruction, so "
                // PAGE " gives "PAGE"; an empty instruction would make substr(1) throw.
                if (name == "w:t")
                    text += XML_Document::text(child);
                else if (name == "w:tab")
                    text += "\t";
                else if (name == "w:instrText")
                    text += XML_Document::text(child).substr(1, XML_Document::text(child).size() - 2);
                else if (type == "begin" || type == "separate" || type == "end")
                    text += type == "begin" ? "[" : type == "separate" ? "|" : "]";
            }
        }
        paragraphs.push_back(text);
    }
    return paragraphs;
}

class DocxFooterStampTest : public ::testing::Test
{
protected:
    // The request is a copy, so a test can pass the same one for several documents. The path and
    // the time set here replace whatever the caller put in.
    void stamp(const fs::path& path, DocxFooterRequest request)
    {
        request.document = FileName(path.string());
        request.now = stampTime();
        DocxFooterStamp(request).run();
        EXPECT_EQ(VelLox::Test::packageProblems(path), std::vector<std::string>()) << path;
    }

    VelLox::Test::TempDir m_dir;
};

TEST_F(DocxFooterStampTest, TheFirstSectionsFooterIsStamped)
{
    struct Case
    {
        const char* name;
        std::string oldFooter; // empty: the document has no footer
        std::string text;
        // Each position is an index into text counted from 0 and has to hit an asterisk. In
        // "Output on: * at * Document ID: 7" the asterisks are at 11 and 16.
        std::vector<DocxFooterField> fields;
        bool appendFooter;
        bool addPageNumber;
        // One entry per paragraph, in the order old text, framed page number, new text.
        std::vector<std::string> expected;
    };
    // The tab here is a plain character inside w:t, not a w:tab element. Once the page field is
    // removed, "Company Ltd\tPage " remains, with the blank at its end.
    const std::string pageField = "<w:p>" + textRun("Company Ltd") + textRun("\tPage ") +
                                  complexField("PAGE \\* Arabic", "3") + "</w:p>";
    // In "By * on 5 * 3" position 3 is an asterisk and becomes the AUTHOR field, whose result
    // stays empty. Position 9 is the blank before the second asterisk and 99 lies past the end, so
    // both fields are dropped and that asterisk stays as text.
    const std::vector<Case> cases = {
        {"no footer yet, date and time at their asterisks",
         "",
         "Output on: * at * Document ID: 7",
         {{11, "DATE"}, {16, "TIME"}},
         false,
         false,
         {"Output on: [DATE|3/5/2026] at [TIME|2:07 pm] Document ID: 7"}},
        {"old text kept in front, its page number gone",
         footer(pageField),
         "New",
         {},
         true,
         false,
         {"Company Ltd\tPage ", "New"}},
        {"old text replaced, a page number added",
         footer(pageField),
         "New",
         {},
         false,
         true,
         {"(frame)[PAGE|1]", "New"}},
        {"both", footer(pageField), "New", {}, true, true, {"Company Ltd\tPage ", "(frame)[PAGE|1]", "New"}},
        {"a simple page field goes as well",
         footer("<w:p>" + textRun("Draft ") + "<w:fldSimple w:instr=\" PAGE \">" + textRun("2") +
                "</w:fldSimple></w:p>"),
         "New",
         {},
         true,
         false,
         {"Draft ", "New"}},
        {"an old footer of one paragraph mark is not kept",
         footer("<w:p/>"),
         "New",
         {},
         true,
         false,
         {"New"}},
        {"an unknown field, and an asterisk that is no field",
         "",
         "By * on 5 * 3",
         {{3, "AUTHOR \\* Upper"}, {9, "DATE"}, {99, "TIME"}},
         false,
         false,
         {"By [AUTHOR \\* Upper|] on 5 * 3"}},
        {"a field whose position holds no asterisk is left out",
         "",
         "A * B",
         {{0, "DATE"}},
         false,
         false,
         {"A * B"}},
    };
    for (const Case& c : cases) {
        DocxBuilder builder;
        // Without an old footer the section has no footer reference at all, so the stamp has to
        // add the reference, the relationship and the part.
        builder.body(
            "<w:p>" + textRun("Body") + "</w:p><w:sectPr>" +
            (c.oldFooter.empty() ? std::string() : "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/>") +
            "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>");
        if (!c.oldFooter.empty())
            builder.part("word/footer1.xml", c.oldFooter, footerType)
                .relationship("rIdF", "footer", "footer1.xml");
        const fs::path path = m_dir.path() / "stamp.docx";
        builder.write(path);

        DocxFooterRequest request;
        request.footerText = c.text;
        request.fields = c.fields;
        request.appendFooter = c.appendFooter;
        request.addPageNumber = c.addPageNumber;
        stamp(path, request);
        const std::string part = footerPartOf(path, 0);
        // Ends the whole test, not just this case, because the next line needs a part name to
        // read.
        ASSERT_FALSE(part.empty()) << c.name;
        EXPECT_EQ(describe(VelLox::Test::zipEntry(path, part)), c.expected) << c.name;
    }
}

TEST_F(DocxFooterStampTest, OtherSectionsAndFooterKindsAreLeftAlone)
{
    const std::string first = footer("<w:p>" + textRun("First") + "</w:p>");
    const std::string even = footer("<w:p>" + textRun("Even") + "</w:p>");
    const std::string second = footer("<w:p>" + textRun("Second") + "</w:p>");
    // The sectPr inside the first paragraph's properties closes section 0, and the one at the end
    // of the body belongs to section 1. The argument chooses the default footer of section 1:
    // "rId2" gives it one of its own, "rId1" shares that of section 0.
    const auto make = [&](const std::string& secondReference) {
        const fs::path path = m_dir.path() / "sections.docx";
        DocxBuilder()
            .body("<w:p><w:pPr><w:sectPr><w:footerReference w:type=\"even\" r:id=\"rIdE\"/>"
                  "<w:footerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr></w:pPr>" +
                  textRun("One") + "</w:p><w:p>" + textRun("Two") + "</w:p><w:sectPr><w:footerReference " +
                  "w:type=\"default\" r:id=\"" + secondReference + "\"/></w:sectPr>")
            .part("word/footer1.xml", first, footerType)
            .part("word/footer2.xml", second, footerType)
            .part("word/footer3.xml", even, footerType)
            .relationship("rId1", "footer", "footer1.xml")
            .relationship("rId2", "footer", "footer2.xml")
            .relationship("rIdE", "footer", "footer3.xml")
            .write(path);
        return path;
    };
    DocxFooterRequest request;
    request.footerText = "Stamp";
    request.appendFooter = true;

    const fs::path own = make("rId2");
    stamp(own, request);
    EXPECT_EQ(footerPartOf(own, 0), "word/footer1.xml");
    EXPECT_EQ(describe(VelLox::Test::zipEntry(own, "word/footer1.xml")),
              (std::vector<std::string>{"First", "Stamp"}));
    // These compare the parts character for character, so even rewriting the same content in
    // another form would fail.
    EXPECT_EQ(VelLox::Test::zipEntry(own, "word/footer2.xml"), second);
    EXPECT_EQ(VelLox::Test::zipEntry(own, "word/footer3.xml"), even);

    // A footer part the second section uses too stays as it is: the first section gets its own.
    const fs::path shared = make("rId1");
    stamp(shared, request);
    EXPECT_EQ(VelLox::Test::zipEntry(shared, "word/footer1.xml"), first);
    EXPECT_EQ(footerPartOf(shared, 1), "word/footer1.xml");
    const std::string part = footerPartOf(shared, 0);
    // footer1.xml to footer3.xml are taken, so the new part gets the next number. It starts from a
    // copy of the shared text, which is why "First" is still in front of "Stamp".
    EXPECT_EQ(part, "word/footer4.xml");
    EXPECT_EQ(describe(VelLox::Test::zipEntry(shared, part)), (std::vector<std::string>{"First", "Stamp"}));
}

TEST_F(DocxFooterStampTest, TheWholeFooterIsArialNinePointsInTheColour)
{
    const fs::path path = m_dir.path() / "colour.docx";
    DocxBuilder().write(path);
    DocxFooterRequest request;
    // The text brings in plain text, a date field and a tab, and the page number comes on top, so
    // the formatting is checked on each of these kinds of run.
    request.footerText = "Printed * by\tme";
    request.fields = {{8, "DATE"}};
    request.addPageNumber = true;
    request.red = 0x12;
    request.green = 0xAB;
    // A value below 16 shows that each colour part is written with two digits: 0x0F has to give
    // "0F", not "F".
    request.blue = 0x0F;
    stamp(path, request);

    XML_Document part;
    part.fromBytes(VelLox::Test::zipEntry(path, footerPartOf(path, 0)));
    const auto runs = part.findElementsByQualifiedName("w:rPr");
    // The loop below would pass without checking anything if no run properties were found; this
    // makes sure that there are plenty.
    EXPECT_GT(runs.size(), 8u);
    for (const xercesc::DOMElement* properties : runs) {
        const auto fonts = part.findElementsByQualifiedName("w:rFonts", properties);
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(XML_Document::attribute(fonts[0], "w:ascii"), "Arial");
        // w:sz counts half points, so 18 is nine points.
        EXPECT_EQ(
            XML_Document::attribute(part.findElementsByQualifiedName("w:sz", properties).at(0), "w:val"),
            "18");
        EXPECT_EQ(
            XML_Document::attribute(part.findElementsByQualifiedName("w:color", properties).at(0), "w:val"),
            "12AB0F");
    }
}

TEST(DocxFooterFieldTest, DateAndTimeShowTheStampTimeInTheirPicture)
{
    // Without a picture the date is 3/5/2026 and the time 2:07 pm. In a picture the letter case
    // matters: MM is the month and mm the minutes, HH is 14 and h is 2. Quoted stretches are
    // copied without their quotes, so 'o''clock' gives "oclock". Blanks around the instruction and
    // the case of its name make no difference, and fields other than DATE and TIME give an empty
    // result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DATE", "3/5/2026"},
        {" TIME ", "2:07 pm"},
        {"DATE \\@ \"dddd, d MMMM yyyy\"", "Thursday, 5 March 2026"},
        {"date \\@ \"dd.MM.yy\"", "05.03.26"},
        {"TIME \\@ \"HH:mm:ss\"", "14:07:09"},
        {"TIME \\@ \"h 'o''clock' AM/PM\"", "2 oclock PM"},
        {"TIME \\@ HH:mm", "14:07"},
        {"PAGE", ""},
        {"AUTHOR", ""},
    };
    for (const auto& [instruction, expected] : cases)
        EXPECT_EQ(DocxFooterStamp::fieldResult(instruction, stampTime()), expected) << instruction;
}

} // namespace
} // namespace VelLox::Docx
