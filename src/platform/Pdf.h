#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>

class QPrinter;
class QWidget;

namespace VelLox::Platform {

class ModalGate;

// Where a page's own text lies, in page points with the origin at the bottom left and y upwards (the
// footer placement's coordinates). Read once per page.
struct PdfPageText
{
    QSizeF size;             // the media box
    QList<QRectF> textBoxes; // rectangles covered by text
    bool hasText = false;
    QRectF firstCharacter; // the first character with a box, in reading order
    QRectF lastCharacter;  // the last one

    // A point covered by text.
    bool occupied(const QPointF& point) const;
    // Corners and centre all clear of text.
    bool isFree(const QRectF& box) const;
};

// Which placement a footer of the measured size takes on a page: 0 one line centred at the bottom, 1 and 2
// two lines at the bottom right and left, 3 one line centred at the top, 4 and 5 two lines at the top
// right and left, 6 nowhere free (drawn in red). The box is in the page's coordinates (y upwards).
struct FooterPlacement
{
    int result = 6;
    QRectF box;
};
FooterPlacement placeFooter(const PdfPageText& page, const QSizeF& footer);

struct FooterStyle
{
    QString text;
    QFont font;
    QColor color; // invalid: black
    bool pageNumbers = false;
};

// Where the print panel would be: the Qt implementation shows the print dialog, a test one prints to a
// file. Main thread.
class PrintPanel
{
public:
    virtual ~PrintPanel() = default;
    // Sets up the printer, offering pages 1 to `pageCount`; false when the user cancelled.
    virtual bool run(QPrinter& printer, QWidget* parent, int pageCount) = 0;
    // A page (counted from 0) has gone to the printer. Called on the printing thread.
    virtual void printed(int page) { (void)page; }
};

class QtPrintPanel : public PrintPanel
{
public:
    explicit QtPrintPanel(ModalGate& gate) : m_gate(gate) {}
    bool run(QPrinter& printer, QWidget* parent, int pageCount) override;

private:
    ModalGate& m_gate;
};

// PDF footers and printing. Pages are never turned into pictures when stamped: each footer is drawn on a
// page of its own and laid over the untouched original page. Main thread.
class Pdf
{
public:
    // The text geometry of every page; empty when the file is not a readable PDF.
    static QList<PdfPageText> readPageText(const QString& path);

    // Stamps every page of the file with the footer (the page number and a space first, when asked).
    // Written beside the file and renamed over it, so a failure leaves the file as it was. Answers the
    // error text, empty on success.
    static QString stampFooter(const QString& path, const FooterStyle& style);

    // Prints a file whose extension is "pdf" in any letter case through the panel: the pages chosen there,
    // copied as they are (text stays text), to the file the panel names or to its printer, which fits each
    // page to the paper and turns it to its orientation; under a progress panel whose Cancel throws the run
    // away. Any other file prints nothing. `done` gets the error text on the main
    // thread, at once when nothing is printed; empty on success, when nothing was to be printed and when
    // the user cancelled. The panel must outlive the run.
    static void printWithURL(const QString& path, PrintPanel& panel, QWidget* parent,
                             std::function<void(const QString& error)> done);

    // The pages (counted from 0) of a document of `pageCount` pages that the printer's range asks for.
    static QList<int> chosenPages(const QPrinter& printer, int pageCount);
};

} // namespace VelLox::Platform
