#pragma once

#include "platform/Pdf.h"

#include <QtGui/QPageRanges>
#include <QtPrintSupport/QPrinter>

#include <functional>

namespace VelLox::Test {

// The print panel a test answers: the user "prints" to a PDF file, or cancels.
class FilePrintPanel : public Platform::PrintPanel
{
public:
    explicit FilePrintPanel(QString outputFile) : m_outputFile(std::move(outputFile)) {}

    bool run(QPrinter& printer, QWidget*, int pageCount) override
    {
        ++shown;
        offered = pageCount;
        if (cancel)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_outputFile);
        if (!pages.isEmpty()) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setPageRanges(pages);
        }
        return true;
    }

    void printed(int page) override
    {
        if (onPrinted)
            onPrinted(page);
    }

    const QString& outputFile() const { return m_outputFile; }

    int shown = 0;
    int offered = 0;     // the page count the panel was given
    bool cancel = false; // the user cancels the panel
    QPageRanges pages;   // the pages the user chooses; none: all
    // Runs on the printing thread after each page.
    std::function<void(int page)> onPrinted;

private:
    QString m_outputFile;
};

} // namespace VelLox::Test
