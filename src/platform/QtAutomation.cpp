/*
 * Merges and stamps DOCX files, converts them to PDF and opens mail drafts, each as a job on a
 * thread pool whose outcome is posted back to the main thread. The jobs copy their input into a
 * lambda and hand it to one shared runner, which also turns exceptions into error text. Merging
 * and stamping run inside this process, conversion runs an office program through the process
 * runner, and mail spawns xdg-email directly. Because running jobs use the object's members, its
 * destructor waits for the pool to finish.
 */
#include "platform/QtAutomation.h"

#include "common/DocxFooterStamp.h"
#include "common/DocxMerge.h"
#include "platform/MainThread.h"
#include "platform/PlatformLog.h"
#include "platform/Processes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VelLox::Platform {

namespace {

FileName toFileName(const QString& path)
{
    return FileName(path.toStdString());
}

} // namespace

// The pool belongs to this object instead of being Qt's global one, so the destructor waits for
// these jobs and no others.
QtAutomation::QtAutomation(MainThread& mainThread, Processes& processes)
    : m_mainThread(mainThread), m_processes(processes), m_pool(std::make_unique<QThreadPool>())
{
}

QtAutomation::~QtAutomation()
{
    // A running conversion holds up destruction until it ends. Completions already posted may
    // still run afterwards, which is fine for this object because they hold no pointer to it.
    m_pool->waitForDone();
}

bool QtAutomation::canEditDocx() const
{
    return true;
}

QString QtAutomation::officeProgram()
{
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty())
            return program;
    }
    return {};
}

void QtAutomation::runOffMainThread(std::function<Outcome()> work, Completion completion)
{
    // The lambda is mutable so that the completion can be moved on into the posted call; in a
    // const lambda the captured object could not be moved from.
    m_pool->start([this, work = std::move(work), completion = std::move(completion)]() mutable {
        Outcome outcome{false, {}};
        // No exception may leave a pool task. Merging and stamping rely on this: their lambdas
        // return only success, so a failure there reaches the caller as the text of a caught
        // exception.
        try {
            outcome = work();
        } catch (const std::exception& e) {
            outcome = {false, QString::fromStdString(e.what())};
        } catch (...) {
            outcome = {false, QStringLiteral("unknown error")};
        }
        m_mainThread.post(
            [completion = std::move(completion), outcome] { completion(outcome.succeeded, outcome.text); });
    });
}

void QtAutomation::mergeDocx(const DocxMergeJob& job, Completion completion)
{
    // The job is only a reference, so its values are converted here, on the caller's thread, and
    // the worker owns the finished request.
    Docx::DocxMergeRequest request;
    request.document = toFileName(job.document);
    for (const auto& [placeholder, snippet] : job.snippets)
        request.snippets.emplace_back(placeholder.toStdString(), toFileName(snippet));
    for (const auto& [placeholder, value] : job.replacements)
        request.replacements.emplace_back(placeholder.toStdString(), value.toStdString());
    request.repeatCount = job.repeatCount;
    runOffMainThread(
        [request = std::move(request)]() -> Outcome {
            QStringList problems;
            for (const std::string& problem : Docx::DocxMerge(request).run())
                problems << QString::fromStdString(problem);
            // Problems do not make the merge fail: two of them give success with a text of two
            // lines, and an empty text means there were none.
            return {true, problems.join(QLatin1Char('\n'))};
        },
        std::move(completion));
}

void QtAutomation::stampDocxFooter(const DocxFooterJob& job, Completion completion)
{
    Docx::DocxFooterRequest request;
    request.document = toFileName(job.document);
    request.footerText = job.footerText.toStdString();
    // A negative position counts as 0; cast unclamped to std::size_t, -1 would become the largest
    // offset there is.
    for (const auto& [position, text] : job.fields)
        request.fields.push_back({static_cast<std::size_t>(std::max(position, 0)), text.toStdString()});
    request.addPageNumber = job.addPageNumber;
    request.appendFooter = job.appendFooter;
    request.red = static_cast<std::uint8_t>(job.color.red());
    request.green = static_cast<std::uint8_t>(job.color.green());
    request.blue = static_cast<std::uint8_t>(job.color.blue());
    runOffMainThread(
        [request = std::move(request)]() -> Outcome {
            Docx::DocxFooterStamp(request).run();
            return {true, {}};
        },
        std::move(completion));
}

void QtAutomation::convertDocxToPdf(const QString& document, const QString& pdf, Completion completion)
{
    runOffMainThread(
        [this, document, pdf]() -> Outcome {
            const QString program = officeProgram();
            if (program.isEmpty())
                return {false, QStringLiteral("not available")};
            // The office suite's profile and output in a private folder: never the user's own profile,
            // which a running office suite holds.
            const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            // QTemporaryDir creates only the last folder of its path, so the cache folder has to
            // exist first.
            QDir().mkpath(base);
            // The folder is removed with its contents when the lambda returns, on success or
            // failure, so the PDF must be copied out before that.
            QTemporaryDir folder(base + QStringLiteral("/office-XXXXXX"));
            if (!folder.isValid())
                return {false, folder.errorString()};
            const QFileInfo source(document);
            ProcessRequest request;
            request.program = program;
            // The profile is given as a fully encoded file URL, so a space in the cache path
            // arrives as %20.
            request.arguments = {QStringLiteral("-env:UserInstallation=") +
                                     QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile")))
                                         .toString(QUrl::FullyEncoded),
                                 QStringLiteral("--headless"),
                                 QStringLiteral("--norestore"),
                                 QStringLiteral("--convert-to"),
                                 QStringLiteral("pdf"),
                                 QStringLiteral("--outdir"),
                                 folder.filePath(QStringLiteral("out")),
                                 source.absoluteFilePath()};
            request.timeLimit = s_conversionTimeLimit;
            const ProcessResult result = m_processes.run(request);
            if (!result.succeeded())
                return {false, result.errorText.isEmpty()
                                   ? QStringLiteral("%1 ended with %2").arg(program, QString::number(result.exitCode))
                                   : result.errorText};
            // The result is looked up under the source's name with its last suffix replaced:
            // "report.v2.docx" is expected as "out/report.v2.pdf". An exit code of 0 is not
            // enough; the file must also open.
            QFile written(
                folder.filePath(QStringLiteral("out/") + source.completeBaseName() + QStringLiteral(".pdf")));
            if (!written.open(QIODevice::ReadOnly))
                return {false, QStringLiteral("%1 wrote no PDF for %2").arg(program, document)};
            // QSaveFile replaces the target only at commit, so a failed write leaves an earlier
            // PDF as it was.
            QSaveFile target(pdf);
            if (!target.open(QIODevice::WriteOnly) || target.write(written.readAll()) < 0 || !target.commit())
                return {false, target.errorString()};
            return {true, {}};
        },
        std::move(completion));
}

// A draft with subject "Hi", no body and one attachment gives --utf8, --subject, Hi, --attach and
// the file, followed by the recipients as plain words.
QStringList QtAutomation::mailArguments(const MailDraft& draft)
{
    // xdg-email refuses an option whose text is empty: an empty subject or body is left out instead.
    QStringList arguments{QStringLiteral("--utf8")};
    if (!draft.subject.isEmpty())
        arguments << QStringLiteral("--subject") << draft.subject;
    if (!draft.body.isEmpty())
        arguments << QStringLiteral("--body") << draft.body;
    for (const QString& file : draft.attachments)
        arguments << QStringLiteral("--attach") << file;
    arguments << draft.recipients;
    return arguments;
}

QString QtAutomation::mailFailureText(int status, const QString& output)
{
    // xdg-email's status 3: no mail program and no other way to open a mail link.
    if (status == 3)
        return QStringLiteral("No mail program is set up: choose one as the desktop's program for e-mail.");
    // Its own message is its last line ("xdg-email: file '...' does not exist"); what the programs it tried
    // wrote before that goes to the log, not on the screen.
    if (!output.isEmpty())
        qCWarning(platformLog).noquote() << "xdg-email ended with status" << status << ":" << output;
    // The last line with the prefix wins, and the prefix is cut off: "xdg-email: file 'a' does not
    // exist" becomes "file 'a' does not exist". Without such a line the message falls back to the
    // status number.
    QString last;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("xdg-email:")))
            last = line.mid(int(qstrlen("xdg-email:"))).trimmed();
    if (!last.isEmpty())
        return QStringLiteral("The mail program could not take the new message: %1.").arg(last);
    return QStringLiteral("The mail program could not take the new message (xdg-email ended with status %1).")
        .arg(status);
}

void QtAutomation::composeMail(const MailDraft& draft, Completion completion)
{
    runOffMainThread(
        [draft]() -> Outcome {
            const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            QDir().mkpath(base);
            QTemporaryDir folder(base + QStringLiteral("/mail-XXXXXX"));
            if (!folder.isValid())
                return {false, folder.errorString()};
            const QByteArray outputPath = QFile::encodeName(folder.filePath(QStringLiteral("output")));

            // Spawned directly, not through QProcess: a composer still open at the deadline is left running
            // (xdg-email often becomes the mail program), and a thread of its own reaps it later.
            std::vector<QByteArray> words{QByteArrayLiteral("xdg-email")};
            for (const QString& argument : mailArguments(draft))
                words.push_back(argument.toUtf8());
            // These pointers lead into the byte arrays in `words`, which must therefore stay
            // unchanged and alive until the spawn. The list ends with a null pointer, as
            // posix_spawnp requires.
            std::vector<char*> argv;
            for (QByteArray& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The actions run in the order they were added, so standard output is already the file
            // when standard error is made a duplicate of it. Both then share one write position
            // and do not overwrite each other.
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid = 0;
            // posix_spawnp returns the error number itself, so the text below is made from that
            // value and not from errno.
            const int error = posix_spawnp(&pid, "xdg-email", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (error != 0)
                return {false, QStringLiteral("xdg-email: ") + QString::fromLocal8Bit(strerror(error))};

            // The steady clock keeps the deadline unaffected by changes to the system time.
            const auto deadline = std::chrono::steady_clock::now() + s_mailDeadline;
            int status = 0;
            // With WNOHANG, waitpid answers 0 while the child is still running, so the loop checks
            // the deadline and sleeps between polls.
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    std::thread([pid] {
                        int ignored = 0;
                        ::waitpid(pid, &ignored, 0);
                    }).detach();
                    // A composer still open counts as success. The temporary folder goes away now,
                    // but the child can keep writing to its open output file, and the detached
                    // thread holds nothing but a copy of the pid.
                    return {true, {}};
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return {true, {}};
            QFile output(QFile::decodeName(outputPath));
            const QString text =
                output.open(QIODevice::ReadOnly) ? QString::fromUtf8(output.readAll()).trimmed() : QString();
            // An end by signal is passed as -1, which cannot be mistaken for exit status 3 and its
            // advice about choosing a mail program.
            return {false, mailFailureText(WIFEXITED(status) ? WEXITSTATUS(status) : -1, text)};
        },
        std::move(completion));
}

} // namespace VelLox::Platform
