#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <functional>

namespace VelLox::Platform {

// A merge of values and document snippets into a copy of a Word document.
struct DocxMergeJob
{
    QString document; // the copy, changed in place
    // Placeholder and snippet document, in the order they go in.
    QList<QPair<QString, QString>> snippets;
    // Placeholder and value, in the order they are replaced; "{}" is the empty text.
    QList<QPair<QString, QString>> replacements;
    int repeatCount = 1;
};

// A footer stamped into the first section of a copy of a Word document.
struct DocxFooterJob
{
    QString document; // the copy, changed in place
    QString footerText;
    // Position of a "*" in the footer text (from 0) and the field instruction put there ("DATE", "TIME" ...).
    QList<QPair<int, QString>> fields;
    bool addPageNumber = false;
    bool appendFooter = false;
    QColor color = QColor(0xC0, 0xC0, 0xC0);
};

// A new outgoing message for the desktop's mail composer. Callers pass only plain recipient addresses and
// attachment paths that are safe on a mail program's command line (MailScripter sees to both).
struct MailDraft
{
    QStringList recipients;
    QString subject;
    QString body;
    QStringList attachments;
};

// What stands in for scripting other applications: Word documents are edited here directly and converted
// to PDF by an office suite. Main thread.
class Automation
{
public:
    // Called once, on the main thread, when the work is done: success, or the error text to show. A merge
    // that succeeded names in the text the snippets it had to leave out (one a line), if any.
    using Completion = std::function<void(bool succeeded, const QString& errorText)>;

    virtual ~Automation() = default;

    // Whether this process can merge and stamp .docx documents.
    virtual bool canEditDocx() const = 0;
    // The work runs off the main thread; the document is written beside itself and renamed over, so a
    // failure leaves it as it was.
    virtual void mergeDocx(const DocxMergeJob& job, Completion completion) = 0;
    virtual void stampDocxFooter(const DocxFooterJob& job, Completion completion) = 0;
    // Writes `pdf` from the document; the error text "not available" when no office suite is installed.
    virtual void convertDocxToPdf(const QString& document, const QString& pdf, Completion completion) = 0;
    // Opens the mail composer with the draft (xdg-email): success when it ended with status 0 or still
    // runs at the deadline; else the error text is the program's output.
    virtual void composeMail(const MailDraft& draft, Completion completion) = 0;
};

} // namespace VelLox::Platform
