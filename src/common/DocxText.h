#pragma once

#include "common/FileName.h"

#include <cstddef>
#include <string>

namespace VelLox::Docx {

// The text of a Word (.docx) document's main part as a reader sees it: one line per paragraph, in document
// order (a text box's paragraphs on lines of their own after the paragraph holding them), tabs and breaks
// as tabs, in UTF-8. Stops once `maxBytes` of text are gathered. Throws as DocxPackage does when the file
// is no readable Word document.
std::string documentText(const FileName& path, std::size_t maxBytes);

} // namespace VelLox::Docx
