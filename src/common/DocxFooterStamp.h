#pragma once

#include "common/DocxPackage.h"
#include "common/FileName.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VelLox::Docx {

// A field put into the footer text in place of one of its "*".
struct DocxFooterField
{
    std::size_t position; // of its "*" in the footer text, counting Unicode characters from 0
    std::string text;     // the field's instruction: "DATE", "TIME", "FILENAME \* Upper" ...
};

struct DocxFooterRequest
{
    FileName document; // the copy, changed in place
    std::string footerText;
    std::vector<DocxFooterField> fields;
    bool addPageNumber = false;
    bool appendFooter = false;
    std::uint8_t red = 0xC0, green = 0xC0, blue = 0xC0;
    // What DATE and TIME fields show until a program updates them.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::size_t partCap = DocxPackage::s_defaultPartCap;
};

// Stamps the primary footer of a Word document's first section, as Word's footer script did: its
// page-number fields go, its old text stays in front when asked for and longer than one character, the
// new text follows with a field at each of its field asterisks, a right-aligned page number when asked
// for, and the whole footer is set in Arial 9 points in the colour. A first section without a footer of
// its own (or one shared with other sections) gets a new footer part; other sections and the first and
// even-page footers are left alone. Fields are not updated: DATE and TIME show the stamp time, other
// fields nothing until a program updates them.
class DocxFooterStamp
{
public:
    explicit DocxFooterStamp(DocxFooterRequest request);

    // DocxException or ZipArchive::Exception when the document cannot be read or written; it is then left
    // as it was.
    void run();

    // The text a DATE or TIME field instruction shows at `time` (its "\@" picture, or Word's default);
    // empty for any other field.
    static std::string fieldResult(const std::string& instruction,
                                   std::chrono::system_clock::time_point time);

private:
    DocxFooterRequest m_request;
};

} // namespace VelLox::Docx
