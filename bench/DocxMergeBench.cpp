// The Word document engine on a long document: 200 placeholders (each found several times, some split over
// runs) and two snippets merged into a document of about 300 pages, then its footer stamped; beside a plain
// copy of the file and a zip rewrite that writes its main part back unchanged.
//   vellox_docx_bench [PAGES] [RUNS]      (defaults 300 and 3; the best run counts)
#include "BenchClock.h"
#include "common/DocxFooterStamp.h"
#include "common/DocxMerge.h"
#include "common/ZipArchive.h"
#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using VelLox::Bench::secondsSince;

using namespace VelLox;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With the default 300 pages there are 4200 paragraphs. Every third one holds a placeholder, which
// makes 1400 places for 200 names, so each name occurs 7 times.
constexpr int placeholders = 200;
constexpr int paragraphsPerPage = 14;

// The text goes into the XML as it is, so callers must pass none with an ampersand or an angle
// bracket. The preserve attribute keeps the spaces at the ends of a run, which the sentences built
// from several runs depend on.
std::string run(const std::string& text)
{
    return "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr><w:t "
           "xml:space=\"preserve\">" +
           text + "</w:t></w:r>";
}

// Builds the body as one string, with the section properties last, after all paragraphs. The field
// number counts placeholders and not paragraphs: paragraph 0 gets {Field0}, paragraph 3 {Field1},
// and paragraph 600 starts again with {Field0}.
std::string master(int pages)
{
    std::string body;
    int field = 0;
    for (int p = 0; p < pages * paragraphsPerPage; ++p) {
        std::string content = run(fmt::format("Paragraph {} of the master, with ordinary words around ", p));
        if (p % 3 == 0) {
            // Every third one holds a placeholder, every other of those split over two runs.
            const std::string name = fmt::format("{{Field{}}}", field++ % placeholders);
            // Paragraph 3 gets "{Fie" and "ld1}" in two runs with a proofing mark between them, so
            // the name can only be found across runs. Since the number of names is even, the
            // even-numbered fields are whole at every occurrence and the odd-numbered ones split
            // at every occurrence.
            content += p % 2 == 0 ? run(name)
                                  : run(name.substr(0, 4)) + "<w:proofErr w:type=\"spellStart\"/>" +
                                        run(name.substr(4));
        }
        if (p == 20)
            content += run("{Snippet1}");
        // Reached only from 143 pages on (2002 paragraphs). A shorter master has no place for the
        // second snippet, and its merge does less work.
        if (p == 2000)
            content += run("{Snippet2}");
        body +=
            "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr>" + content + run(" and the end.") + "</w:p>";
    }
    return body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
}

// A snippet has a paragraph, a table and a picture. The id in the blip must equal the one given to
// relationship(), or the picture points nowhere. Both snippet files use the same part name and the
// same id, so the merge meets each of them twice. The picture is 50,000 equal bytes: it has the
// size of an image but cannot be displayed.
void writeSnippet(const fs::path& path)
{
    Test::DocxBuilder()
        .body("<w:p>" + run("Snippet text") + "</w:p><w:tbl><w:tr><w:tc><w:p>" + run("cell") +
              "</w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"P\"/>"
              "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill>"
              "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>")
        .part("word/media/image1.png", std::string(50000, '\x42'))
        .defaultType("png", "image/png")
        .relationship("rIdImg", "image", "media/image1.png")
        .write(path);
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 300;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    Test::TempDir dir("vellox-docx-bench");
    const fs::path original = dir.path() / "master.docx";
    Test::DocxBuilder().body(master(pages)).write(original);
    writeSnippet(dir.path() / "snippet1.docx");
    writeSnippet(dir.path() / "snippet2.docx");

    Docx::DocxMergeRequest merge;
    // The keys are spelled {field7} while the master has {Field7}, so a value is put in only if
    // the merge compares names without regard to case. The ampersand in the value has to be
    // escaped to keep the main part well-formed XML.
    for (int i = 0; i < placeholders; ++i)
        merge.replacements.emplace_back(fmt::format("{{field{}}}", i),
                                        fmt::format("Value number {} & more", i));
    merge.snippets = {{"{Snippet1}", FileName((dir.path() / "snippet1.docx").string())},
                      {"{Snippet2}", FileName((dir.path() / "snippet2.docx").string())}};
    Docx::DocxFooterRequest stamp;
    stamp.footerText = "Output on: * at * Document ID: 4711 Version: 3";
    // The numbers are the zero-based positions of the two asterisks in the footer text. They must
    // be counted again whenever the text before them changes.
    stamp.fields = {{11, "DATE"}, {16, "TIME"}};
    stamp.addPageNumber = true;

    // In order: file copy, zip rewrite, merge, footer stamp. The start value is larger than any
    // real time, so the first run replaces it.
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    for (int r = 0; r < runs; ++r) {
        const fs::path copy = dir.path() / "copy.docx";
        // copy_file without options fails when the target exists, and the copy of the previous run
        // is already merged and stamped. Removing a file that is not there, as in the first run,
        // is no error.
        fs::remove(copy);
        auto start = Clock::now();
        fs::copy_file(original, copy);
        best[0] = std::min(best[0], secondsSince(start));

        start = Clock::now();
        {
            PackageFiles::ZipArchive archive{FileName(copy.string())};
            const std::string document = archive.read("word/document.xml", std::size_t(1) << 30);
            // The part goes back with the text just read, so the placeholders are still in the
            // copy when the merge opens it.
            PackageFiles::ZipArchive::rewrite(FileName(copy.string()), {{"word/document.xml", document}});
        }
        best[1] = std::min(best[1], secondsSince(start));

        // The steps build on each other in one file: the merge works on the rewritten copy, and
        // the stamp on the merged document with its snippets and values in it.
        merge.document = FileName(copy.string());
        start = Clock::now();
        Docx::DocxMerge(merge).run();
        best[2] = std::min(best[2], secondsSince(start));

        stamp.document = FileName(copy.string());
        start = Clock::now();
        Docx::DocxFooterStamp(stamp).run();
        best[3] = std::min(best[3], secondsSince(start));
    }
    fmt::print("document of {} pages: {} KiB packed, {} paragraphs, {} placeholders, 2 snippets\n", pages,
               fs::file_size(original) / 1024, pages * paragraphsPerPage, placeholders);
    fmt::print("file copy              {:8.3f} s\n", best[0]);
    fmt::print("zip rewrite of the part {:7.3f} s\n", best[1]);
    // Both ratios divide best times, which may come from different runs.
    fmt::print("merge                  {:8.3f} s  ({:.1f} x the zip rewrite)\n", best[2], best[2] / best[1]);
    fmt::print("footer stamp           {:8.3f} s  ({:.1f} x the zip rewrite)\n", best[3], best[3] / best[1]);
    return 0;
}
