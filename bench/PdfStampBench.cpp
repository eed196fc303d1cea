// PDF footer stamping on a long, text-dense document: every page's text geometry read, a footer drawn and
// laid over the untouched page; beside a plain read-and-write of the same file with qpdf.
//   vellox_pdf_stamp_bench [PAGES] [RUNS]      (defaults 300 and 3; the best run counts)
#include "BenchClock.h"
#include "platform/Pdf.h"
#include "support/TempDir.h"

// The qpdf headers read this macro, so it has to stand before them; at 4 they do without
// PointerHolder and use std::shared_ptr throughout.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using VelLox::Bench::Clock;
using VelLox::Bench::secondsSince;
namespace fs = std::filesystem;

// The painter is declared after the writer and so destroyed before it. Both are gone when this
// returns, which leaves a finished file for main to measure and copy.
void writeDocument(const QString& path, int pages)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, and with no margins the origin is the
    // corner of the sheet, so the coordinates below are points on the paper.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    painter.setFont(font);
    const QString line = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod %1");
    for (int page = 0; page < pages; ++page) {
        // The writer starts with a page already open; a call for page 0 would put an empty page in
        // front.
        if (page > 0)
            writer.newPage();
        // The last of the 70 baselines lies at 50 + 69 * 10.5 = 774.5 points, inside A4's 842. The
        // running number makes each line's text different: page 2 starts with 140.
        for (int row = 0; row < 70; ++row)
            painter.drawText(QPointF(50, 50 + row * 10.5), line.arg(page * 70 + row));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this comes first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 300;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    VelLox::Test::TempDir dir("vellox-pdf-bench");
    const QString source = QString::fromStdString((dir.path() / "source.pdf").string());
    writeDocument(source, pages);
    fmt::print("{} pages, {:.1f} MiB\n", pages, double(fs::file_size(source.toStdString())) / (1 << 20));

    VelLox::Platform::FooterStyle style;
    style.text = QStringLiteral("Output on: 14.12.26 at 10:00 Document ID: 4711 Version: 3");
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPointSizeF(9);
    style.pageNumbers = true;

    double stamp = 1e9;
    double copy = 1e9;
    for (int run = 0; run < runs; ++run) {
        const QString target = QString::fromStdString((dir.path() / "stamped.pdf").string());
        // QFile::copy does not overwrite. Without the removal, later runs would stamp a file that
        // already has its footer.
        QFile::remove(target);
        QFile::copy(source, target);
        // The clock starts after the fresh copy is made, so only the stamping counts.
        auto start = Clock::now();
        const QString error = VelLox::Platform::Pdf::stampFooter(target, style);
        stamp = std::min(stamp, secondsSince(start));
        if (!error.isEmpty()) {
            fmt::print("stamping failed: {}\n", error.toStdString());
            return 1;
        }
        start = Clock::now();
        const std::string sourceName = source.toStdString();
        const std::string copyName = (dir.path() / "copy.pdf").string();
        QPDF document;
        // qpdf resolves objects as they are needed, so part of the reading happens inside write();
        // the two are timed together.
        document.processFile(sourceName.c_str());
        QPDFWriter writer(document, copyName.c_str());
        writer.write();
        // Taken while document and writer still exist, so their teardown is not counted.
        copy = std::min(copy, secondsSince(start));
    }
    fmt::print("stamp: {:.3f} s, {:.2f} ms per page\n", stamp, stamp * 1000 / pages);
    fmt::print("plain qpdf copy: {:.3f} s, {:.2f} ms per page\n", copy, copy * 1000 / pages);
    return 0;
}
