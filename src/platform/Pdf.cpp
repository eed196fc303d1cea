#include "platform/Pdf.h"

#include "platform/ModalGate.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

// The current smart-pointer interface of qpdf, without its transition warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QTransform>
#include <QtWidgets/QProgressDialog>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

namespace VelLox::Platform {

namespace {

// QtPdf measures from the top left with y downwards; the placement works from the bottom left upwards.
// The one place the two meet.
QRectF toPageUp(const QRectF& topDown, double pageHeight)
{
    return QRectF(topDown.x(), pageHeight - topDown.bottom(), topDown.width(), topDown.height());
}

QRectF selectionBox(const QPdfSelection& selection)
{
    QRectF box;
    for (const QPolygonF& polygon : selection.bounds())
        box = box.united(polygon.boundingRect());
    return box;
}

bool emptyBox(const QRectF& box)
{
    return box.width() <= 0 && box.height() <= 0;
}

// The footer's text, measured for the page: `textWidth` bounds a line, the document's own margin is none.
struct FooterText
{
    QTextDocument document;

    FooterText(const QString& text, const QFont& font, QPaintDevice* device, double textWidth)
    {
        document.documentLayout()->setPaintDevice(device);
        document.setDocumentMargin(0);
        document.setDefaultFont(font);
        document.setPlainText(text);
        document.setTextWidth(textWidth);
    }
    QSizeF measured() const { return QSizeF(document.idealWidth(), document.size().height()); }
};

QPageLayout pageLayoutFor(const QSizeF& size)
{
    // A custom size is kept as given only in portrait form; a wide page is its portrait turned.
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// The part of a page a reader sees: its crop box (within the media box, in the page's own space, y upwards)
// and the quarter turns it is shown at. QtPdf answers sizes and text in the shown page's terms, the page's
// content and the footer's placing work in the page's own space.
struct PageFrame
{
    QRectF crop;
    int rotate = 0; // 0, 90, 180 or 270, clockwise

    QSizeF shownSize() const { return rotate % 180 ? crop.size().transposed() : crop.size(); }

    // From the shown page (origin at its bottom left, y upwards) into the page's own space.
    QTransform shownToPage() const
    {
        const double l = crop.left(), r = crop.right(), b = crop.top(), t = crop.bottom();
        switch (rotate) {
        case 90:
            return QTransform(0, 1, -1, 0, r, b);
        case 180:
            return QTransform(-1, 0, 0, -1, r, t);
        case 270:
            return QTransform(0, -1, 1, 0, l, t);
        default:
            return QTransform(1, 0, 0, 1, l, b);
        }
    }
};

QRectF boxOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

PageFrame frameOf(QPDFPageObjectHelper& page)
{
    PageFrame frame;
    const QRectF media = boxOf(page.getMediaBox());
    const QRectF crop = boxOf(page.getAttribute("/CropBox", false));
    const QRectF shown = crop.isValid() ? crop.intersected(media) : QRectF();
    frame.crop = shown.isValid() ? shown : media;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger())
        frame.rotate = int(((rotate.getIntValue() % 360) + 360) % 360) / 90 * 90;
    return frame;
}

// The frames of every page; empty when qpdf cannot read the file.
QList<PageFrame> pageFrames(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QList<PageFrame> frames;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processFile(name.constData());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
            frames.append(frameOf(page));
    } catch (const std::exception&) {
        return {};
    }
    return frames;
}

// Writes one overlay page per page of the document, holding only its footer.
QString drawFooters(const QString& overlayPath, const QList<PdfPageText>& pages, const FooterStyle& style)
{
    QPdfWriter writer(overlayPath);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("VelLox"));
    writer.setPageLayout(pageLayoutFor(pages.first().size));
    QPainter painter;
    if (!painter.begin(&writer))
        return QStringLiteral("The footer pages could not be written.");
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPageText& page = pages[i];
        if (i > 0) {
            writer.setPageLayout(pageLayoutFor(page.size));
            writer.newPage();
        }
        QString text = style.text;
        if (style.pageNumbers)
            text.prepend(QStringLiteral("%1 ").arg(i + 1));
        FooterText footer(text, style.font, &writer, page.size.width() - 50);
        const FooterPlacement placement = placeFooter(page, footer.measured());
        footer.document.setTextWidth(placement.box.width());
        QAbstractTextDocumentLayout::PaintContext context;
        const QColor color = placement.result == 6   ? QColor(Qt::red)
                             : style.color.isValid() ? style.color
                                                     : QColor(Qt::black);
        context.palette.setColor(QPalette::Text, color);
        painter.save();
        painter.translate(placement.box.x(), page.size.height() - placement.box.y() - placement.box.height());
        footer.document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return {};
}

// Lays each overlay page over its page as a form XObject and writes the result to `target`.
void overlay(const QString& source, const QString& overlayPath, const QString& target)
{
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray footersName = QFile::encodeName(overlayPath);
    QPDF document;
    document.processFile(sourceName.constData());
    QPDF footers;
    footers.processFile(footersName.constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    std::vector<QPDFPageObjectHelper> footerPages = QPDFPageDocumentHelper(footers).getAllPages();
    int suffix = 0;
    for (size_t i = 0; i < pages.size() && i < footerPages.size(); ++i) {
        QPDFPageObjectHelper& page = pages[i];
        QPDFObjectHandle form = document.copyForeignObject(footerPages[i].getFormXObjectForPage());
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        const std::string name = resources.getUniqueResourceName("/VLFooter", suffix);
        resources.getKey("/XObject").replaceKey(name, form);
        // The footer page is the shown page: it goes onto the crop box, turned back against the rotation.
        const PageFrame frame = frameOf(page);
        const QSizeF shown = frame.shownSize();
        const QTransform m = frame.shownToPage();
        const std::string placed =
            "q\n" + QPDFMatrix(m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()).unparse() + " cm\n" +
            page.placeFormXObject(form, name, {0, 0, shown.width(), shown.height()}, false, true, true) +
            "Q\n";
        // The page's own drawing is closed in a saved state, so what it leaves set cannot move the footer.
        page.addPageContents(document.newStream("q\n"), true);
        page.addPageContents(document.newStream("\nQ\n" + placed), false);
    }
    // The writer keeps the name it is given until it has written.
    const QByteArray targetName = QFile::encodeName(target);
    QPDFWriter writer(document, targetName.constData());
    writer.write();
}

} // namespace

bool PdfPageText::occupied(const QPointF& point) const
{
    for (const QRectF& box : textBoxes)
        if (box.contains(point))
            return true;
    return false;
}

bool PdfPageText::isFree(const QRectF& box) const
{
    return !occupied(box.topLeft()) && !occupied(box.topRight()) && !occupied(box.bottomLeft()) &&
           !occupied(box.bottomRight()) && !occupied(box.center());
}

FooterPlacement placeFooter(const PdfPageText& page, const QSizeF& footer)
{
    const double W = page.size.width();
    const double H = page.size.height();
    const double w = footer.width();
    const double h = footer.height();
    const double B = page.hasText ? page.lastCharacter.y() + 0.5 : 0.5;
    const double T = page.hasText ? page.firstCharacter.y() + page.firstCharacter.height() : 0;
    const double xc = W / 2 - w / 2;
    // The narrow two-line boxes at the top: a single-precision division, as the layout was tuned with it.
    const double narrow = static_cast<double>(static_cast<float>(w) / 1.8f);

    FooterPlacement out{6, QRectF()};
    auto take = [&](int result, const QRectF& box) {
        out = {result, box};
        return true;
    };
    // A squeeze box with a point to check is written out first and taken only when that point is free.
    auto tryChecked = [&](int result, const QRectF& box, const QPointF& check) {
        out.box = box;
        if (page.occupied(check))
            return false;
        out.result = result;
        return true;
    };
    auto tryStandard = [&](int result, const QRectF& box) { return page.isFree(box) && take(result, box); };

    // 0: one line, centred at the bottom.
    if (B <= h + 20 && B - h + 0.5 > 1) {
        take(0, QRectF(xc, B - h - 7.5, w, h));
        return out;
    }
    if (tryStandard(0, QRectF(xc, 15, w, h)))
        return out;
    // 1: two lines, right half, bottom.
    if (B <= 2 * h + 15 && B - 2 * h + 0.5 > 1) {
        const QRectF box(W / 2 + 25, B - 2 * h + 0.5, w / 2, 2 * h);
        if (tryChecked(1, box, box.topLeft()))
            return out;
    } else if (tryStandard(1, QRectF(W / 2 + 25, 15, w / 2, 2 * h))) {
        return out;
    }
    // 2: two lines, left, bottom.
    if (B <= 2 * h + 15.5 && B - 2 * h + 0.5 > 1) {
        const QRectF box(25, B - 2 * h + 0.5, w / 2, 2 * h);
        if (tryChecked(2, box, box.topLeft()))
            return out;
    } else if (tryStandard(2, QRectF(25, 15, w / 2, 2 * h))) {
        return out;
    }
    // 3: one line, centred at the top.
    if (H - h - 10 >= T + 0.5 && 1 < H - T - h && H - T - h < 15) {
        take(3, QRectF(xc, H - h, w, h));
        return out;
    }
    if (tryStandard(3, QRectF(xc, H - h - 15, w, h)))
        return out;
    // 4: two lines, right part, top.
    if (H - 1.5 * h - 10 >= T + 0.5 && 1 < H - T - 2 * h && H - T - 2 * h < 15) {
        if (tryChecked(4, QRectF(W / 2 + 25, T, narrow, 2 * h), QPointF(W / 2 + 25, H - 2 * h)))
            return out;
    } else if (tryStandard(4, QRectF(W / 2 + 25, H - 1.5 * h - 15, narrow, 2 * h))) {
        return out;
    }
    // 5: two lines, left part, top.
    if (H - 2 * h - 10 >= T + 0.5 && 1 < H - T - 2 * h && H - T - 2 * h < 15) {
        if (tryChecked(5, QRectF(25, T, narrow, 2 * h), QPointF(25, H - 2 * h)))
            return out;
    } else if (tryStandard(5, QRectF(25, H - 2 * h - 15, narrow, 2 * h))) {
        return out;
    }
    // 6: nowhere free. The bottom edge when its corner is clear, else the last box written; with none
    // written the footer still goes to the bottom edge rather than vanish at the origin.
    out.result = 6;
    if (!page.occupied(QPointF(xc + w, h + 15)) || out.box.isNull())
        out.box = QRectF(xc, 0, w, h);
    return out;
}

QList<PdfPageText> Pdf::readPageText(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    const QList<PageFrame> frames = pageFrames(path);
    QList<PdfPageText> pages;
    for (int i = 0; i < document.pageCount(); ++i) {
        PdfPageText page;
        page.size = document.pagePointSize(i);
        // QtPdf's text boxes are in the page's own space, flipped by the shown page's height.
        const double H = page.size.height();
        const QTransform toShown = i < frames.size() ? frames[i].shownToPage().inverted() : QTransform();
        auto shown = [&](const QRectF& topDown) { return toShown.mapRect(toPageUp(topDown, H)); };
        const QPdfSelection all = document.getAllText(i);
        for (const QPolygonF& polygon : all.bounds())
            page.textBoxes.append(shown(polygon.boundingRect()));
        const int count = int(all.text().size());
        auto characterBox = [&](int index) {
            return selectionBox(document.getSelectionAtIndex(i, index, 1));
        };
        int last = -1;
        for (int index = count - 1; index >= 0; --index) {
            const QRectF box = characterBox(index);
            if (!emptyBox(box)) {
                page.lastCharacter = shown(box);
                last = index;
                break;
            }
        }
        if (last >= 0) {
            page.hasText = true;
            page.firstCharacter = page.lastCharacter;
            for (int index = 0; index < last; ++index) {
                const QRectF box = characterBox(index);
                if (!emptyBox(box)) {
                    page.firstCharacter = shown(box);
                    break;
                }
            }
        }
        pages.append(page);
    }
    return pages;
}

QString Pdf::stampFooter(const QString& path, const FooterStyle& style)
{
    const QList<PdfPageText> pages = readPageText(path);
    if (pages.isEmpty())
        return QStringLiteral("\"%1\" is not a readable PDF document.").arg(QFileInfo(path).fileName());
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vellox-footer-XXXXXX"));
    if (!work.isValid())
        return QStringLiteral("No temporary folder for the footer: %1").arg(work.errorString());
    const QString overlayPath = work.filePath(QStringLiteral("footer.pdf"));
    if (QString error = drawFooters(overlayPath, pages, style); !error.isEmpty())
        return error;

    const QFileInfo info(path);
    QTemporaryFile stamped(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".XXXXXX"));
    if (!stamped.open())
        return QStringLiteral("\"%1\" cannot be written: %2").arg(info.fileName(), stamped.errorString());
    stamped.close();
    try {
        overlay(path, overlayPath, stamped.fileName());
    } catch (const std::exception& e) {
        return QStringLiteral("\"%1\" could not be stamped: %2")
            .arg(info.fileName(), QString::fromUtf8(e.what()));
    }
    QFile::setPermissions(stamped.fileName(), QFile::permissions(path));
    if (std::rename(QFile::encodeName(stamped.fileName()).constData(), QFile::encodeName(path).constData()) !=
        0)
        return QStringLiteral("\"%1\" could not be replaced by its stamped copy.").arg(info.fileName());
    stamped.setAutoRemove(false);
    return {};
}

bool QtPrintPanel::run(QPrinter& printer, QWidget* parent, int pageCount)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, pageCount);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    return m_gate.runModal(dialog) == QDialog::Accepted;
}

QList<int> Pdf::chosenPages(const QPrinter& printer, int pageCount)
{
    QList<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    const bool range = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
    for (int i = 0; i < pageCount; ++i)
        if (!range || ranges.contains(i + 1))
            pages.append(i);
    return pages;
}

namespace {

// One print run, shared by the panel on the main thread and the thread that renders and sends the pages.
struct PrintJob
{
    QString path;
    QPrinter printer{QPrinter::HighResolution};
    QList<int> pages;
    PrintPanel* panel = nullptr;
    std::atomic<bool> cancelled{false};
    QString error; // written by the printing thread before it ends

    std::function<void(int count)> sent; // main thread

    // Printing thread. The chosen pages are copied as they are into a new PDF (text stays text, drawings
    // stay drawings): written to the file the panel named, or handed to the printer's spooler, which fits
    // each page to the paper and turns it to its orientation. The count of pages taken goes to `sent`
    // through `relay`, on the main thread. `self` is this job.
    void print(const std::shared_ptr<PrintJob>& self, QObject* relay)
    {
        const QString toFile = printer.outputFileName();
        // Written beside its place and moved there whole: a cancelled or failed run leaves no part of a file.
        QTemporaryFile written(toFile.isEmpty() ? QDir::tempPath() + QStringLiteral("/vellox-print-XXXXXX.pdf")
                                                : toFile + QStringLiteral(".XXXXXX"));
        if (!written.open()) {
            error = QStringLiteral("The pages to print could not be written: %1").arg(written.errorString());
            return;
        }
        written.close();
        const QByteArray sourceName = QFile::encodeName(path);
        const QByteArray writtenName = QFile::encodeName(written.fileName());
        try {
            QPDF source;
            source.setSuppressWarnings(true);
            source.processFile(sourceName.constData());
            const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(source).getAllPages();
            QPDF chosen;
            chosen.emptyPDF();
            QPDFPageDocumentHelper chosenPages(chosen);
            for (qsizetype n = 0; n < pages.size(); ++n) {
                if (cancelled)
                    return;
                const int i = pages[n];
                if (i < 0 || std::size_t(i) >= all.size())
                    continue;
                chosenPages.addPage(all[std::size_t(i)], false);
                QMetaObject::invokeMethod(
                    relay, [self, n] { self->sent(int(n) + 1); }, Qt::QueuedConnection);
                panel->printed(i);
            }
            if (cancelled)
                return;
            QPDFWriter writer(chosen, writtenName.constData());
            writer.write();
        } catch (const std::exception&) {
            error =
                QStringLiteral("\"%1\" cannot be opened as a PDF document.").arg(QFileInfo(path).fileName());
            return;
        }
        if (cancelled)
            return;
        if (!toFile.isEmpty()) {
            QFile::remove(toFile);
            if (!written.rename(toFile)) {
                error = QStringLiteral("\"%1\" could not be written.").arg(QFileInfo(toFile).fileName());
                return;
            }
            written.setAutoRemove(false);
            return;
        }
        error = spool(written.fileName());
    }

    // Hands the file to the printer chosen in the panel; the spooler's first line of complaint otherwise.
    QString spool(const QString& file) const
    {
        QStringList arguments;
        if (!printer.printerName().isEmpty())
            arguments << QStringLiteral("-d") << printer.printerName();
        arguments << QStringLiteral("-n") << QString::number(std::max(1, printer.copyCount()));
        if (!printer.docName().isEmpty())
            arguments << QStringLiteral("-t") << printer.docName();
        arguments << QStringLiteral("-o") << QStringLiteral("fit-to-page");
        if (printer.duplex() == QPrinter::DuplexLongSide)
            arguments << QStringLiteral("-o") << QStringLiteral("sides=two-sided-long-edge");
        else if (printer.duplex() == QPrinter::DuplexShortSide)
            arguments << QStringLiteral("-o") << QStringLiteral("sides=two-sided-short-edge");
        arguments << QStringLiteral("--") << file;
        QProcess lp;
        lp.start(QStringLiteral("lp"), arguments);
        if (!lp.waitForStarted())
            return QStringLiteral("No print service is installed: the pages were not printed.");
        lp.waitForFinished(-1);
        if (lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0)
            return {};
        QString reason = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed().section(u'\n', 0, 0);
        reason.remove(QRegularExpression(QStringLiteral("^lp: ")));
        return reason.isEmpty() ? QStringLiteral("The printer refused the pages.")
                                : QStringLiteral("The printer refused the pages: %1").arg(reason);
    }
};

} // namespace

void Pdf::printWithURL(const QString& path, PrintPanel& panel, QWidget* parent,
                       std::function<void(const QString& error)> done)
{
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf"))
        return done({});
    int pageCount = 0;
    {
        QPdfDocument document;
        if (document.load(path) == QPdfDocument::Error::None)
            pageCount = document.pageCount();
    }
    if (pageCount == 0)
        return done(
            QStringLiteral("\"%1\" cannot be opened as a PDF document.").arg(QFileInfo(path).fileName()));
    auto job = std::make_shared<PrintJob>();
    job->path = path;
    job->panel = &panel;
    job->printer.setFullPage(true);
    job->printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    job->printer.setDocName(QFileInfo(path).fileName());
    if (!panel.run(job->printer, parent, pageCount))
        return done({});
    job->pages = chosenPages(job->printer, pageCount);
    if (job->pages.isEmpty())
        return done({});

    // The pages are rendered and sent on a thread of their own, so the window stays live and Cancel is
    // heard while they go.
    auto* progress = new QProgressDialog(parent);
    progress->setObjectName(QStringLiteral("printProgress"));
    progress->setWindowTitle(QStringLiteral("Printing"));
    progress->setLabelText(QStringLiteral("Printing \"%1\"").arg(QFileInfo(path).fileName()));
    progress->setRange(0, int(job->pages.size()));
    progress->setMinimumDuration(0);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setWindowModality(Qt::WindowModal);
    auto cancel = [job, progress] {
        job->cancelled = true;
        progress->setLabelText(QStringLiteral("Cancelling..."));
    };
    QObject::connect(progress, &QProgressDialog::canceled, progress, cancel);
    QObject::connect(progress, &QDialog::rejected, progress, cancel);
    // The thread reports to an object of its own, which outlives it even when the window and its progress
    // panel go first.
    auto* relay = new QObject;
    QPointer<QProgressDialog> shown(progress);
    job->sent = [shown](int count) {
        if (shown)
            shown->setValue(count);
    };
    QThread* thread = QThread::create([job, relay] { job->print(job, relay); });
    QObject::connect(thread, &QThread::finished, relay, [job, thread, relay, shown, done = std::move(done)] {
        thread->wait();
        thread->deleteLater();
        relay->deleteLater();
        if (shown) {
            shown->disconnect();
            shown->hide();
            shown->deleteLater();
        }
        done(job->cancelled ? QString() : job->error);
    });
    progress->show();
    thread->start();
}

} // namespace VelLox::Platform
