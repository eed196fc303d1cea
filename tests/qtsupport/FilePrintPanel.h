#pragma once

#include "platform/Pdf.h"

#include <QtPrintSupport/QPrinter>

namespace VelLox::Test {

// The print panel a test answers: the user "prints" to a PDF file, or cancels.
class FilePrintPanel : public Platform::PrintPanel
{
public:
    explicit FilePrintPanel(QString outputFile) : m_outputFile(std::move(outputFile)) {}

    bool run(QPrinter& printer, QWidget*) override
    {
        ++shown;
        if (cancel)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_outputFile);
        return true;
    }

    const QString& outputFile() const { return m_outputFile; }

    int shown = 0;
    bool cancel = false;

private:
    QString m_outputFile;
};

} // namespace VelLox::Test
