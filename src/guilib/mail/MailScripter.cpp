/*
 * Prepares a draft for the desktop's mail program and waits until the Automation service reports
 * how opening it went. Recipients are reduced to bare addresses and checked, and attachments with
 * troublesome paths are replaced by renamed copies. The RTF route converts the document with an
 * outside program, fills the clipboard first, then opens an empty mail through the same draft path
 * and shows a hint to paste. Waiting is done while events are served, so other code of the
 * application can run in between.
 */
#include "guilib/mail/MailScripter.h"

#include "guilib/bridge/ErrorAlert.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/ServingEvents.h"
#include "platform/Alerts.h"
#include "platform/Automation.h"
#include "platform/Processes.h"
#include "platform/Services.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <exception>
#include <memory>

namespace VelLox::Gui {

namespace {

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

} // namespace

// Checks only what would disturb the command line, not whether mail can be delivered: "ann"
// passes.
bool MailScripter::isPlainAddress(const QString& address)
{
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')) ||
        address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : address) {
        if (c == QLatin1Char('?') || c == QLatin1Char('&') || c.isSpace() || isControl(c))
            return false;
    }
    return true;
}

QString MailScripter::recipientAddress(const QString& written)
{
    QString address = written.trimmed();
    // "Name <address>", as address books and mail programs write a recipient.
    if (address.endsWith(QLatin1Char('>'))) {
        // The last "<" counts, as a name may hold one itself. For "Ann <x>" the size is 7 and the
        // bracket is at 4, so one character from 5 is taken: "x". "Ann <>" gives an empty address,
        // which openMailToAddress skips without naming it in the alert.
        const qsizetype open = address.lastIndexOf(QLatin1Char('<'));
        if (open >= 0)
            address = address.mid(open + 1, address.size() - open - 2).trimmed();
    }
    return address;
}

bool MailScripter::needsCleanCopy(const QString& path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(',') ||
            c == QLatin1Char('\\') || isControl(c))
            return true;
    }
    return false;
}

QString MailScripter::cleanedFileName(const QString& name)
{
    QString clean;
    // Asks needsCleanCopy about one character at a time, so both share a single list and a cleaned
    // name never needs cleaning again: "it's, ok.pdf" becomes "it_s_ ok.pdf". The slash is added
    // because it would split the name into folders.
    for (const QChar c : name)
        clean += needsCleanCopy(QString(c)) || c == QLatin1Char('/') ? QLatin1Char('_') : c;
    // "." and ".." would stand for a folder rather than a file in it.
    return clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")
               ? QStringLiteral("_")
               : clean;
}

QString MailScripter::copiesFolder()
{
    // Lives as long as the process: the mail program may read the copies after xdg-email has returned.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // QTemporaryDir does not create missing parent folders, so the cache folder has to exist
        // first.
        QDir().mkpath(base);
        return std::make_unique<QTemporaryDir>(base + QStringLiteral("/mail-attachments-XXXXXX"));
    }();
    // Creation is tried once per process; if it failed, each later call returns an empty path as
    // well.
    return folder->isValid() ? folder->path() : QString();
}

bool MailScripter::openMailToAddress(const Platform::Services& services, const QStringList& addresses,
                                     const QString& subject, const QString& text,
                                     const QStringList& attachments)
{
    if (!services.automation)
        return false;
    Platform::MailDraft draft;
    draft.subject = subject;
    draft.body = text;
    QStringList leftOut;
    for (const QString& written : addresses) {
        const QString address = recipientAddress(written);
        if (address.isEmpty())
            continue;
        if (isPlainAddress(address)) {
            draft.recipients << address;
        } else {
            NorvikLog(7, "Recipient left out of the new mail: {}", written);
            leftOut << written.trimmed();
        }
    }
    for (const QString& path : attachments) {
        if (!needsCleanCopy(path)) {
            draft.attachments << path;
            continue;
        }
        // One folder per copy, so that two files cleaned to the same name both go.
        const QString root = copiesFolder();
        QTemporaryDir each(root + QStringLiteral("/XXXXXX"));
        // Otherwise the folder would vanish with this variable at the end of the iteration, before
        // the mail program has read the copy. It goes when the folder around it is removed.
        each.setAutoRemove(false);
        const QString copy = each.filePath(cleanedFileName(QFileInfo(path).fileName()));
        if (root.isEmpty() || !each.isValid() || !QFile::copy(path, copy)) {
            NorvikLog(9, "Could not copy {} for the new mail", path);
            continue;
        }
        // QFile::copy carries over the source's permissions; the copy is narrowed to its owner.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        draft.attachments << copy;
    }

    // The answer is kept apart from this frame: a wait the application's quit breaks off returns before it.
    struct Answer
    {
        bool done = false;
        bool succeeded = false;
        QString errorText;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    // Turns null when the loop is destroyed, so an answer that arrives after this function has
    // returned does not touch it.
    QPointer<QEventLoop> waiting(&loop);
    services.automation->composeMail(draft, [answer, waiting](bool ok, const QString& error) {
        answer->done = true;
        answer->succeeded = ok;
        answer->errorText = error;
        if (waiting)
            waiting->quit();
    });
    // The callback may run before composeMail returns. quit() does nothing to a loop that has not
    // started, so entering it then would wait for an answer that has already come.
    if (!answer->done)
        loop.exec();
    // A wait that was broken off has no answer: it shows no alert and returns false.
    if (answer->done && !answer->succeeded)
        ErrorAlert::runErrorAlertWithTitle(services, QObject::tr("The mail program could not be opened"),
                                           answer->errorText, QString());
    else if (answer->succeeded && !leftOut.isEmpty())
        ErrorAlert::okMessageWithTitle(
            services, QObject::tr("Some recipients were left out of the new mail"),
            QObject::tr("These recipients cannot be passed to the mail program; add them by hand:\n\n%1")
                .arg(leftOut.join(QLatin1Char('\n'))));
    return answer->succeeded;
}

bool MailScripter::pasteMailFromRTF(const Platform::Services& services, const QString& path, QString* error)
{
    // An .rtfd is a folder, with its text in TXT.rtf.
    const QString rtfFile =
        path.endsWith(QLatin1String(".rtfd"), Qt::CaseInsensitive) ? path + QStringLiteral("/TXT.rtf") : path;
    QFile file(rtfFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray rtf = file.readAll();
    if (!services.processes)
        return false;
    Platform::ProcessRequest request;
    request.program = QStringLiteral("unrtf");
    // An absolute path starts with a slash, so a file name with a leading dash cannot be taken for
    // an option.
    request.arguments = {QStringLiteral("--html"), QFileInfo(rtfFile).absoluteFilePath()};
    request.timeLimit = std::chrono::seconds(30);
    Platform::ProcessResult converted;
    // A large document takes unrtf a while: the window keeps painting meanwhile.
    runServingEvents(
        services,
        [&] {
            try {
                converted = services.processes->run(request);
            } catch (const std::exception& e) {
                // Turned into an error text, so that an exception ends in the same branch as a
                // failed conversion.
                converted.errorText = QString::fromUtf8(e.what());
            }
        },
        false);
    if (!converted.succeeded()) {
        if (error)
            *error = converted.errorText.isEmpty() ? QObject::tr("The document could not be converted")
                                                   : converted.errorText;
        return false;
    }
    const QString html = QString::fromUtf8(converted.output);
    auto* data = new QMimeData;
    data->setHtml(html);
    // For programs that take no formatted text when pasting.
    data->setText(QTextDocumentFragment::fromHtml(html).toPlainText());
    // The original bytes go under both MIME names in use for RTF, as programs ask for one or the
    // other.
    data->setData(QStringLiteral("text/rtf"), rtf);
    data->setData(QStringLiteral("application/rtf"), rtf);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    // Each pass drops one extension: "Offer.txt.rtf" gives "Offer.txt", then "Offer". A name
    // without a second extension is left alone by the second pass.
    const QString subject = QFileInfo(QFileInfo(path).completeBaseName()).completeBaseName();
    if (!openMailToAddress(services, {}, subject, QString(), {}))
        return false;
    if (services.alerts) {
        Platform::AlertRequest hint;
        hint.style = Platform::AlertStyle::Informational;
        hint.objectName = QStringLiteral("mailPasteHint");
        hint.title = QObject::tr("Paste the message into the new mail");
        hint.message =
            QObject::tr("The text of \"%1\" is on the clipboard. Click into the body of the new mail "
                        "and paste it (Ctrl+V).")
                .arg(subject);
        services.alerts->run(hint);
    }
    return true;
}

} // namespace VelLox::Gui
