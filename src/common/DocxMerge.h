#pragma once

#include "common/DocxPackage.h"
#include "common/FileName.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::Docx {

// What a merge puts into a copy of a master document.
struct DocxMergeRequest
{
    FileName document; // the copy, changed in place
    // Placeholder and the .docx whose body goes in at the placeholder's first place, in this order.
    std::vector<std::pair<std::string, FileName>> snippets;
    // Placeholder and its value, in this order; "{}" is the empty text.
    std::vector<std::pair<std::string, std::string>> replacements;
    // How many times every insertion and replacement runs over the document (values holding placeholders
    // are expanded again by the next pass).
    int repeatCount = 1;
    std::size_t partCap = DocxPackage::s_defaultPartCap;
};

// Fills the placeholders of a Word document as a find-and-replace over its main text and its text boxes
// would: a placeholder is found whatever its letter case and however it is split over the runs of one
// paragraph; the value takes the formatting of the run where the placeholder starts, and a line end in it
// starts a paragraph. Headers, footers, footnotes and comments are left alone. Parts that no placeholder
// touched stay as they were packed.
class DocxMerge
{
public:
    explicit DocxMerge(DocxMergeRequest request);

    // Merges and writes the document. A snippet that is missing or refused leaves its placeholder and is
    // listed in the returned problems (and logged); the rest goes on. A document that cannot be read or
    // written raises DocxException or ZipArchive::Exception, and is left as it was.
    std::vector<std::string> run();

private:
    DocxMergeRequest m_request;
};

} // namespace VelLox::Docx
