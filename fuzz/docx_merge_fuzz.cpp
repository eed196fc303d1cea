// Arbitrary bytes as the main document part of a Word package, merged and footer-stamped: each run ends
// in a written package whose main part parses again, or in the engine's own error.
#include "FuzzSupport.h"

#include "common/DocxFooterStamp.h"
#include "common/DocxMerge.h"
#include "common/XML_Document.h"
#include "common/ZipArchive.h"

#include <zip.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
    "ContentType=\"application/xml\"/></Types>";
const std::string packageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// Only word/document.xml comes from the input. The two fixed parts let a reader find it:
// _rels/.rels names it as the target, and the xml extension gives it a content type.
void writePackage(const std::string& path, const std::string& document)
{
    int error = 0;
    // ZIP_TRUNCATE drops the package left by the previous run; without it, adding a name that
    // already exists would fail and abort.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        std::abort();
    const std::vector<std::pair<const char*, const std::string*>> entries = {
        {"[Content_Types].xml", &contentTypes},
        {"_rels/.rels", &packageRelationships},
        {"word/document.xml", &document}};
    for (const auto& [name, bytes] : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them in zip_close, so the
        // strings behind the pointers must live until then.
        zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
        if (!source || zip_file_add(archive, name, source, 0) < 0)
            std::abort();
    }
    if (zip_close(archive) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VelLox::Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, on the first input; later inputs reuse the same folder and path.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellox-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/document.docx";
    }();
    writePackage(path, VelLox::Fuzz::text(data, size));

    VelLox::Docx::DocxMergeRequest merge;
    merge.document = VelLox::FileName(path);
    // The values hold a line break, braces like those in two of the keys, and markup characters:
    // <&> copied unescaped into the part would not be well-formed XML and would fail the parse at
    // the end.
    merge.replacements = {{"{a}", "one\ntwo"}, {"B", "{}"}, {"{c}", " <&> "}};
    merge.repeatCount = 2;
    VelLox::Docx::DocxFooterRequest stamp;
    stamp.document = merge.document;
    stamp.footerText = "At * page";
    // Counting from zero, 3 is the offset of the asterisk in the footer text.
    stamp.fields = {{3, "DATE"}};
    stamp.addPageNumber = true;
    stamp.appendFooter = true;
    try {
        VelLox::Docx::DocxMerge(merge).run();
        VelLox::Docx::DocxFooterStamp(stamp).run();
    } catch (const VelLox::Exception&) {
        return 0;
    }
    // What was written is a document again.
    VelLox::XML_Document written;
    // This stands outside the try, so a parse error here leaves the function uncaught and ends the
    // process instead of passing as a normal outcome.
    written.fromBytes(
        VelLox::PackageFiles::ZipArchive(merge.document).read("word/document.xml", std::size_t(1) << 30));
    return 0;
}
