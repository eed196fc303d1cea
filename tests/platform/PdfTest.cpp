/*
 * Tests choosing a place for a PDF footer, stamping it into files and printing documents.
 * Placement is checked on made-up page geometry; the other tests write real PDFs, run the code on
 * them and judge the result by reopening the file, through its text, its size or the colours of a
 * rendering. Coordinates differ by source: placement and readPageText count y upwards, painters
 * and rendered images downwards. Printing ends through a callback, so those tests run the event
 * loop until it has answered.
 */
#include "platform/Pdf.h"
#include "qtsupport/FilePrintPanel.h"
#include "support/LockedFolder.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace VelLox::Platform;

namespace {

namespace fs = std::filesystem;

// A page of 600 x 800 points; rectangles in the placement's coordinates (y upwards).
PdfPageText page(QList<QRectF> text, QRectF first = {}, QRectF last = {})
{
    PdfPageText p;
    p.size = QSizeF(600, 800);
    p.textBoxes = std::move(text);
    // An empty list stands for a page without text, whatever character boxes are passed.
    p.hasText = !p.textBoxes.isEmpty();
    p.firstCharacter = first;
    p.lastCharacter = last;
    return p;
}

// In the cases below, results 0, 1 and 2 are bottom centre, right and left, 3, 4 and 5 the same at
// the top, and 6 means no place was free.
struct PlacementCase
{
    const char* name;
    PdfPageText page;
    int result;
    QRectF box;
};

TEST(PdfFooterPlacement, TakesTheFirstFreePlacementOrItsSqueezeForm)
{
    const QSizeF footer(200, 10); // x_c = 200
    // Divided as float and then widened, about 111.11: a division in double differs near the
    // eighth digit, which is enough to make the rectangle comparison fail.
    const double narrow = static_cast<double>(200.0f / 1.8f);
    const QRectF fullBottom(0, 0, 600, 60);
    const QRectF fullPage(0, 0, 600, 800);
    const QRectF topLine(150, 790, 5, 10); // T = 800
    // One line is centred, (600 - 200) / 2 = 200; two-line boxes start 25 points into a half, at
    // 25 or 325. A block from x = 150 to 320 therefore hits the centre and just misses the right
    // box. Widened to 450 it takes that too and leaves the left.
    const PlacementCase cases[] = {
        {"empty page", page({}), 0, QRectF(200, 15, 200, 10)},
        {"text well above the bottom", page({QRectF(50, 300, 500, 400)}, QRectF(50, 690, 5, 10), QRectF(50, 300, 5, 10)),
         0, QRectF(200, 15, 200, 10)},
        {"last line at B = h + 10 squeezes under it",
         page({QRectF(50, 19.5, 500, 600)}, QRectF(50, 610, 5, 10), QRectF(50, 19.5, 5, 10)), 0,
         QRectF(200, 2.5, 200, 10)},
        {"centre of the bottom taken: right half",
         page({QRectF(150, 0, 170, 60)}, QRectF(150, 50, 5, 10), QRectF(150, 100, 5, 10)), 1,
         QRectF(325, 15, 100, 20)},
        {"centre and right taken: left", page({QRectF(150, 0, 300, 60)}, QRectF(150, 50, 5, 10), QRectF(150, 100, 5, 10)),
         2, QRectF(25, 15, 100, 20)},
        {"bottom full: top centre", page({fullBottom}, QRectF(0, 50, 5, 10), QRectF(0, 0, 5, 10)), 3,
         QRectF(200, 775, 200, 10)},
        {"text close to the top squeezes above it", page({fullBottom, QRectF(0, 0, 600, 776)}, QRectF(0, 766, 5, 10), QRectF(0, 0, 5, 10)),
         3, QRectF(200, 790, 200, 10)},
        {"bottom full and top centre taken: top right",
         page({fullBottom, QRectF(150, 700, 170, 100)}, topLine, QRectF(0, 0, 5, 10)), 4,
         QRectF(325, 770, narrow, 20)},
        {"top centre and right taken: top left", page({fullBottom, QRectF(150, 700, 300, 100)}, topLine, QRectF(0, 0, 5, 10)),
         5, QRectF(25, 765, narrow, 20)},
        {"page full: red at the bottom edge", page({fullPage}, topLine, QRectF(0, 0, 5, 10)), 6,
         QRectF(200, 0, 200, 10)},
        {"page full after failed squeezes: the last squeeze box",
         page({fullPage}, topLine, QRectF(0, 31.5, 5, 10)), 6, QRectF(25, 12.5, 100, 20)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FooterPlacement placed = placeFooter(c.page, footer);
        EXPECT_EQ(placed.result, c.result);
        EXPECT_EQ(placed.box, c.box);
    }
}

TEST(PdfFooterPlacement, SqueezedTwoLineBoxIsTakenOnlyWhenItsPointIsFree)
{
    // B = 32: too high for the one-line squeeze, low enough for the two-line ones.
    const QSizeF footer(200, 10);
    // The second block covers x from 150 to 450 below y = 31, so it blocks the centre and the
    // right box at 325, while the left box ends at x = 125.
    const PdfPageText p = page({QRectF(0, 31.5, 600, 700), QRectF(150, 0, 300, 31)}, QRectF(0, 720, 5, 10),
                               QRectF(0, 31.5, 5, 10));
    const FooterPlacement placed = placeFooter(p, footer);
    EXPECT_EQ(placed.result, 2);
    EXPECT_EQ(placed.box, QRectF(25, 12.5, 100, 20));
}

// Test PDFs drawn with QPdfWriter: each page gets the lines `draw` paints in points (y downwards).
void writePdf(const QString& path, int pages, const std::function<void(QPainter&, int page)>& draw,
              QSizeF size = QSizeF(595, 842))
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so `draw` can work in points.
    writer.setResolution(72);
    // ExactMatch keeps the given size instead of snapping to a similar standard one, and zero
    // margins put the painter's origin at the page corner.
    writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, {}, QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    // Declared after the writer, the painter is destroyed first and ends the document before the
    // writer goes.
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    painter.setFont(font);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open; calling newPage for page 0 too would put a
        // blank page in front.
        if (i > 0)
            writer.newPage();
        draw(painter, i);
    }
}

void topText(QPainter& painter, int page)
{
    // The baselines run from y = 60 to 186 of 842, which leaves the bottom free for the footer.
    // The text counts pages from 1, the parameter from 0.
    for (int line = 0; line < 10; ++line)
        painter.drawText(QPointF(60, 60 + line * 14), QStringLiteral("Body page %1 line %2").arg(page + 1).arg(line));
}

void fullText(QPainter& painter, int)
{
    const QString row(120, QLatin1Char('W'));
    // Rows 6 points apart in a 10 point font leave no free band, and 120 wide letters run past the
    // right edge, so no footer place is free.
    for (double y = 6; y < 842; y += 6)
        painter.drawText(QPointF(0, y), row);
}

FooterStyle footerStyle(bool pageNumbers = false)
{
    FooterStyle style;
    style.text = QStringLiteral("Output on: 14.12.26 Document ID: 4711 Version: 3");
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPointSizeF(9);
    // Grey on purpose: redPixels does not count it, so red after stamping shows that the full-page
    // fallback was used.
    style.color = QColor(80, 80, 80);
    style.pageNumbers = pageNumbers;
    return style;
}

// The page's text without white space: text drawn by QPdfWriter reads back a glyph a line.
QString pageText(const QString& path, int page)
{
    QPdfDocument document;
    EXPECT_EQ(document.load(path), QPdfDocument::Error::None);
    return document.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s")));
}

QString squeezed(QString text)
{
    // Brings an expected phrase into the form pageText returns. It removes blanks alone, so the
    // phrase must hold no tabs or line breaks.
    return text.remove(QLatin1Char(' '));
}

int redPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a pixel that is strongly red. White fails on green and blue, the footer's
            // grey (80, 80, 80) on red, and pale edge pixels of red letters are left out.
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

QImage renderPage(const QString& path, int page, double scale = 1.5)
{
    QPdfDocument document;
    EXPECT_EQ(document.load(path), QPdfDocument::Error::None);
    // The scale is in pixels per point: 595 x 842 at 1.5 gives an image of 893 x 1263.
    return document.render(page, (document.pagePointSize(page) * scale).toSize());
}

void saveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = QString::fromStdString(VelLox::Test::screenshotDir());
    QDir().mkpath(folder);
    // The pictures are for people to look at; a failed save does not fail the test.
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class PdfStamping : public ::testing::Test
{
protected:
    VelLox::Test::TempDir dir{"vellox-pdf"};
    QString file(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }

    // Prints and waits for the run to end: the error text it answered.
    static QString print(const QString& path, PrintPanel& panel)
    {
        std::optional<QString> answered;
        Pdf::printWithURL(path, panel, nullptr, [&](const QString& error) {
            EXPECT_FALSE(answered.has_value()) << "answered twice";
            answered = error;
        });
        // The callback runs from the event loop, so the wait has to keep that loop going; two
        // minutes is the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 120000));
        // Objects the run released with deleteLater are destroyed here, before the caller looks at
        // windows or files.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Success is an empty string, so a run that never answered needs a text of its own.
        return answered.value_or(QStringLiteral("the run never ended"));
    }
};

TEST_F(PdfStamping, FooterLandsAtTheBottomAndThePageTextStays)
{
    const QString path = file("Report.pdf");
    writePdf(path, 3, topText);
    ASSERT_EQ(Pdf::stampFooter(path, footerStyle(true)), QString());

    const QList<PdfPageText> pages = Pdf::readPageText(path);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString text = pageText(path, i);
        EXPECT_TRUE(text.contains(squeezed(QStringLiteral("Body page %1 line 9").arg(i + 1)))) << text.toStdString();
        // The page number comes before the footer text: page 2 must end with
        // "2Outputon:14.12.26DocumentID:4711Version:3". endsWith also shows that the footer
        // follows the body in the page's text.
        EXPECT_TRUE(text.endsWith(squeezed(QStringLiteral("%1 Output on: 14.12.26 Document ID: 4711 Version: 3").arg(i + 1))))
            << text.toStdString();
        EXPECT_EQ(pages[i].size, QSizeF(595, 842));
        // The lowest text is the footer's, one line above y = 15.
        EXPECT_GE(pages[i].lastCharacter.y(), 12);
        EXPECT_LE(pages[i].lastCharacter.y(), 28);
        saveScreenshot(renderPage(path, i), QStringLiteral("stamped-page-%1").arg(i + 1));
    }
    EXPECT_EQ(redPixels(renderPage(path, 0)), 0);
}

TEST_F(PdfStamping, AFullPageGetsItsFooterInRed)
{
    const QString path = file("Full.pdf");
    writePdf(path, 1, fullText);
    // Without red before the stamp, any red found afterwards is the footer's.
    EXPECT_EQ(redPixels(renderPage(path, 0)), 0);
    ASSERT_EQ(Pdf::stampFooter(path, footerStyle()), QString());
    const QImage stamped = renderPage(path, 0);
    saveScreenshot(stamped, QStringLiteral("stamped-full-page"));
    EXPECT_GT(redPixels(stamped), 50);
}

// A one-page PDF written by hand, so the page can carry a rotation and a crop box: "Hello" in Helvetica at
// the media box's centre (the page's own coordinates).
std::string turnedPdf(int rotate, const QRectF& media, const QRectF& crop)
{
    // PDF wants left, bottom, right, top. With y upwards QRectF's top() is the lower edge, so the
    // crop (100, 150, 400 x 500) is written as [100 150 500 650].
    auto rect = [](const QRectF& r) {
        return QStringLiteral("[%1 %2 %3 %4]")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom())
            .toStdString();
    };
    const std::string content = QStringLiteral("BT /F1 12 Tf 1 0 0 1 %1 %2 Tm (Hello) Tj ET")
                                    .arg(media.center().x())
                                    .arg(media.center().y())
                                    .toStdString();
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox " + rect(media);
    // A null crop writes no CropBox, and the page then shows its whole media box.
    if (!crop.isNull())
        page += " /CropBox " + rect(crop);
    page +=
        " /Rotate " + std::to_string(rotate) + " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>";
    // An object's position in the array gives its number, 1 to 5, and references such as "4 0 R"
    // rely on it: inserting or reordering entries means renumbering them.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.4\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    int number = 0;
    for (const std::string& object : objects) {
        char offset[32];
        // Taken before the object is appended, out.size() is its byte offset: 9 for the first,
        // just after "%PDF-1.4\n". A table entry must be exactly 20 bytes long, which is why a
        // blank precedes the line break.
        std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", out.size());
        xref += offset;
        out += std::to_string(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    // The table begins where the objects end, and startxref has to name that offset.
    const size_t start = out.size();
    return out + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
           "\n%%EOF\n";
}

// The rectangle (y downwards, in pixels of a rendering at one pixel a point) of the dark pixels in the rows
// from `top` to `bottom`.
QRect inkIn(const QImage& image, int top, int bottom)
{
    // Uniting with a null rectangle gives the other one, so the first dark pixel starts the
    // result, and a band without ink returns an invalid rectangle.
    QRect ink;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ink = ink.united(QRect(x, y, 1, 1));
    return ink;
}

// `shown` is the page size a viewer sees: cropped first, then with width and height swapped for a
// quarter turn, so 400 x 500 turned by 90 is 500 x 400.
struct TurnedCase
{
    const char* name;
    int rotate;
    QRectF crop;
    QSizeF shown;
};

TEST_F(PdfStamping, TheFooterStandsUprightAtTheBottomOfTheShownPage)
{
    const QRectF media(0, 0, 600, 800);
    // The crop's centre, (300, 400), is also the media box's, so "Hello" stays in the middle of
    // the shown page in all cases.
    const QRectF crop(100, 150, 400, 500);
    const TurnedCase cases[] = {
        {"turned 90", 90, {}, QSizeF(800, 600)},
        {"turned 180", 180, {}, QSizeF(600, 800)},
        {"turned 270", 270, {}, QSizeF(800, 600)},
        {"turned -90", -90, {}, QSizeF(800, 600)},
        {"cropped", 0, crop, QSizeF(400, 500)},
        {"cropped and turned 90", 90, crop, QSizeF(500, 400)},
        {"cropped and turned 180", 180, crop, QSizeF(400, 500)},
        {"cropped and turned 270", 270, crop, QSizeF(500, 400)},
    };
    for (const TurnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path written = dir.write("Turned.pdf", turnedPdf(c.rotate, media, c.crop));
        const QString path = QString::fromStdString(written.string());
        ASSERT_EQ(Pdf::stampFooter(path, footerStyle()), QString());

        // On white paper: the page is rendered transparent where nothing is drawn.
        QImage rendered(c.shown.toSize(), QImage::Format_RGB32);
        // Undrawn pixels have colour value 0, which inkIn would take for black, so the page is
        // painted over white.
        rendered.fill(Qt::white);
        // The temporary painter ends with this statement, before the image is read.
        QPainter(&rendered).drawImage(0, 0, renderPage(path, 0, 1.0));
        ASSERT_EQ(rendered.size(), c.shown.toSize());
        const int H = rendered.height();
        // One line of text in the band above the bottom edge, centred, and nothing at the top edge.
        const QRect footer = inkIn(rendered, H - 45, H);
        EXPECT_TRUE(footer.isValid());
        // Wide and low means one upright line; a footer turned with the page would be narrow and
        // tall.
        EXPECT_GT(footer.width(), 150);
        EXPECT_LT(footer.height(), 16);
        EXPECT_NEAR(footer.center().x(), rendered.width() / 2.0, 4);
        // On a page turned by 180, a footer placed without regard to the rotation would show up in
        // this band.
        EXPECT_FALSE(inkIn(rendered, 0, 45).isValid());
        // The body stays where it was, in the middle.
        EXPECT_TRUE(inkIn(rendered, H / 2 - 20, H / 2 + 20).isValid());
        saveScreenshot(rendered,
                       QStringLiteral("stamped-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));

        // Read back, the footer is the lowest text, upright, in the shown page's terms.
        const QList<PdfPageText> pages = Pdf::readPageText(path);
        ASSERT_EQ(pages.size(), 1);
        // Size and character boxes are expected in the shown page's terms, with rotation and crop
        // already applied.
        EXPECT_EQ(pages[0].size, c.shown);
        EXPECT_GE(pages[0].lastCharacter.y(), 12);
        EXPECT_LE(pages[0].lastCharacter.y(), 28);
        EXPECT_LT(pages[0].lastCharacter.height(), 16);
    }
}

TEST_F(PdfStamping, AFileThatIsNoPdfIsReportedAndLeftAsItWas)
{
    const fs::path path = dir.write("Notes.pdf", "not a pdf at all");
    const QString error = Pdf::stampFooter(QString::fromStdString(path.string()), footerStyle());
    EXPECT_TRUE(error.contains(QStringLiteral("not a readable PDF"))) << error.toStdString();
    // The content is compared whole, so a file emptied or partly rewritten before the error would
    // be noticed.
    EXPECT_EQ(VelLox::Test::readFile(path), "not a pdf at all");
}

TEST_F(PdfStamping, AFileInAReadOnlyFolderIsReportedAndLeftAsItWas)
{
    fs::create_directories(dir.path() / "locked");
    const QString path = file("locked/Report.pdf");
    // Written before the folder is locked, since nothing can be created in it afterwards.
    writePdf(path, 1, topText);
    const std::string before = VelLox::Test::readFile(path.toStdString());
    QString error;
    {
        VelLox::Test::LockedFolder lock(dir.path() / "locked");
        ASSERT_TRUE(lock.locked()) << "the folder could not be made read-only: " << lock.whyNot();
        std::ofstream probe(dir.path() / "locked" / "probe");
        // A process with root rights ignores folder permissions; the probe makes sure the lock
        // really holds, or the error expected below would prove nothing.
        ASSERT_FALSE(probe.is_open()) << "nothing can be made in the locked folder";
        error = Pdf::stampFooter(path, footerStyle());
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(VelLox::Test::readFile(path.toStdString()), before);
    EXPECT_EQ(fs::directory_iterator(dir.path() / "locked")->path().filename(), "Report.pdf");
}

TEST_F(PdfStamping, PrintsEveryPageAsItIsInItsOrientation)
{
    // A portrait page and a landscape one larger than the paper.
    const QString source = file("Mixed.PDF");
    {
        QPdfWriter writer(source);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(595, 842), QPageSize::Point, {}, QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        topText(painter, 0);
        // The new layout applies from the following newPage. Landscape turns 1000 x 1400 into 1400
        // wide and 1000 high, the area filled with red.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(1000, 1400), QPageSize::Point, {}, QPageSize::ExactMatch),
                                         QPageLayout::Landscape, QMarginsF()));
        writer.newPage();
        painter.fillRect(QRectF(0, 0, 1400, 1000), Qt::red);
    }
    VelLox::Test::FilePrintPanel panel(file("printed.pdf"));
    ASSERT_EQ(print(source, panel), QString());
    // The source ends in ".PDF", so a panel shown once also proves that the extension's letter
    // case does not matter.
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.offered, 2);

    QPdfDocument printed;
    ASSERT_EQ(printed.load(panel.outputFile()), QPdfDocument::Error::None);
    ASSERT_EQ(printed.pageCount(), 2);
    const QSizeF first = printed.pagePointSize(0);
    const QSizeF second = printed.pagePointSize(1);
    EXPECT_LT(first.width(), first.height());
    EXPECT_GT(second.width(), second.height());
    // The pages are the document's own, not pictures of them: their text can be found and copied, and the
    // copy is about the size of the original.
    EXPECT_TRUE(printed.getAllText(0).text().contains(QStringLiteral("Body page 1 line 3")))
        << printed.getAllText(0).text().toStdString();
    // Pages turned into images would be far larger; the factor and the fixed 4096 bytes leave room
    // for different fonts and structure.
    EXPECT_LT(QFileInfo(panel.outputFile()).size(), 4 * QFileInfo(source).size() + 4096);
    // The landscape page keeps its orientation: red reaches across the printed page.
    const QImage landscape = renderPage(panel.outputFile(), 1, 0.5);
    EXPECT_GT(redPixels(landscape), landscape.width() * landscape.height() / 2);
    saveScreenshot(renderPage(panel.outputFile(), 0), QStringLiteral("printed-page-1"));
    saveScreenshot(landscape, QStringLiteral("printed-page-2"));
}

// Four pages told apart by their colour.
const QColor s_pageColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

void writeColouredPages(const QString& path)
{
    writePdf(path, 4, [](QPainter& painter, int page) {
        painter.fillRect(QRectF(0, 0, 595, 842), s_pageColours[page]);
    });
}

// Which of the four pages a printed page shows, by the colour at its centre.
int pageShown(const QString& path, int page)
{
    const QImage image = renderPage(path, page, 0.25);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    for (int i = 0; i < 4; ++i) {
        const QColor c = s_pageColours[i];
        // Adds up the differences of the three channels. Any two of the four colours are at least
        // 255 apart, so a limit of 24 absorbs rendering noise and at most one can match.
        if (std::abs(c.red() - centre.red()) + std::abs(c.green() - centre.green()) +
                std::abs(c.blue() - centre.blue()) <
            24)
            return i;
    }
    // -1 equals no expected index, so an unknown colour fails the comparison.
    return -1;
}

// `chosen` counts pages from 1 as the panel does, `printed` from 0: the range 2-3 must give {1,
// 2}. An empty range means the whole document.
struct RangeCase
{
    const char* name;
    QPageRanges chosen;
    QList<int> printed;
};

TEST_F(PdfStamping, PrintsOnlyThePagesChosenInThePanel)
{
    const QString source = file("Four.pdf");
    writeColouredPages(source);
    QPageRanges second, middle, ends;
    second.addPage(2);
    middle.addRange(2, 3);
    ends.addPage(1);
    ends.addPage(4);
    const RangeCase cases[] = {
        {"all", {}, {0, 1, 2, 3}},
        {"the second", second, {1}},
        {"2-3", middle, {1, 2}},
        {"1,4", ends, {0, 3}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a run that wrote nothing could pass on the previous case's output.
        QFile::remove(file("printed.pdf"));
        VelLox::Test::FilePrintPanel panel(file("printed.pdf"));
        panel.pages = c.chosen;
        ASSERT_EQ(print(source, panel), QString());
        // The panel is offered the document's full page count, whatever is chosen in it.
        EXPECT_EQ(panel.offered, 4);
        QPdfDocument printed;
        ASSERT_EQ(printed.load(panel.outputFile()), QPdfDocument::Error::None);
        ASSERT_EQ(printed.pageCount(), c.printed.size());
        for (qsizetype i = 0; i < c.printed.size(); ++i)
            EXPECT_EQ(pageShown(panel.outputFile(), int(i)), c.printed[i]) << i;
    }
}

// The user ends a print run from its progress panel while it is under way.
struct CancelCase
{
    const char* name;
    std::function<void(QProgressDialog&)> cancel;
};

TEST_F(PdfStamping, CancelInTheProgressPanelEndsTheRunAndSendsNothingMore)
{
    const QString source = file("Four.pdf");
    writeColouredPages(source);
    const CancelCase cases[] = {
        {"Cancel",
         [](QProgressDialog& panel) {
             QPushButton* cancel = panel.findChild<QPushButton*>();
             // A failed ASSERT returns from this lambda alone, so the test still goes on to
             // release the waiting run.
             ASSERT_NE(cancel, nullptr);
             EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
             QTest::mouseClick(cancel, Qt::LeftButton);
         }},
        {"Escape", [](QProgressDialog& panel) { QTest::keyClick(&panel, Qt::Key_Escape); }},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        VelLox::Test::FilePrintPanel panel(file("printed.pdf"));
        // The run holds after its first page until the user has acted, so Cancel comes in the middle of it.
        QSemaphore acted;
        // Atomic because pages are reported from a thread other than the main one, which meanwhile
        // polls the counter.
        std::atomic<int> sent{0};
        panel.onPrinted = [&](int) {
            // The old value is compared, so the first page alone waits. Blocking here works
            // because the main thread stays free to show the panel and take the click.
            if (sent++ == 0)
                acted.acquire();
        };
        std::optional<QString> answered;
        Pdf::printWithURL(source, panel, nullptr, [&](const QString& error) { answered = error; });
        QProgressDialog* progress = nullptr;
        // Both conditions are needed: a visible panel to act on, and one page sent so that the run
        // is known to be in its middle.
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == QLatin1String("printProgress") && window->isVisible())
                    progress = qobject_cast<QProgressDialog*>(window);
            return progress != nullptr && sent == 1;
        });
        // No ASSERT yet: returning here would leave the run blocked on a semaphore about to be
        // destroyed. `shown` is asserted once the run has been released and has answered.
        if (shown) {
            EXPECT_EQ(progress->labelText(), QStringLiteral("Printing \"Four.pdf\""));
            c.cancel(*progress);
        }
        // Released after the cancel, so the run finds the request when it resumes, before a second
        // page.
        acted.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 120000));
        ASSERT_TRUE(shown);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Cancelling is the user's choice and not an error, so the answer is empty.
        EXPECT_EQ(*answered, QString());
        EXPECT_EQ(sent, 1);
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_NE(window->objectName(), QLatin1String("printProgress"));
        // The run is thrown away: nothing, or not the whole document, reached the printer.
        QPdfDocument printed;
        if (printed.load(panel.outputFile()) == QPdfDocument::Error::None)
            EXPECT_LT(printed.pageCount(), 4);
        QFile::remove(panel.outputFile());
    }
}

TEST_F(PdfStamping, PrintIgnoresOtherFilesAndReportsUnreadablePdfs)
{
    VelLox::Test::FilePrintPanel panel(file("printed.pdf"));
    const fs::path text = dir.write("Notes.txt", "hello");
    // A file that is not named as a PDF is passed over without an error, while Broken.pdf has the
    // name but not the content and must be reported.
    EXPECT_EQ(print(QString::fromStdString(text.string()), panel), QString());
    const fs::path broken = dir.write("Broken.pdf", "hello");
    EXPECT_FALSE(print(QString::fromStdString(broken.string()), panel).isEmpty());
    // The panel is shared by the runs here, so 0 covers both files above and the 1 below comes
    // from the third run alone.
    EXPECT_EQ(panel.shown, 0);

    const QString source = file("One.pdf");
    writePdf(source, 1, topText);
    // Declining in the print panel ends the run like a success, with an empty answer, but leaves
    // no output file.
    panel.cancel = true;
    EXPECT_EQ(print(source, panel), QString());
    EXPECT_EQ(panel.shown, 1);
    EXPECT_FALSE(QFile::exists(panel.outputFile()));
}

} // namespace
