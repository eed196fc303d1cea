/*
 * Picks a comparer code for a file from its extension and the preferences, then runs or refuses
 * the comparison of a pair. The document comparer and the alternative one are looked up
 * separately; compareFile1 weighs the two, may ask the user when they differ, and sends the code
 * to the external tool or to a notice that Word is not available. The external tool runs on a
 * detached thread and its outcome is posted back to the main thread. Refusals made before that
 * thread exists answer the completion directly, before compareFile1 returns.
 */
#include "app/history/CompareScripter.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/Processes.h"
#include "platform/Services.h"

#include <QFileInfo>
#include <QObject>

#include <thread>

namespace VelLox::App {

using Gui::PreferenceController;

namespace {

// Only the part after the last dot counts: "Plan.v2.DOCX" gives "docx", and a name without a dot
// gives an empty string.
QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

bool isWord(qint64 code)
{
    return code >= CompareScripter::s_wordFirst && code <= CompareScripter::s_wordLast;
}

void finish(const CompareScripter::Completion& completion, bool ran)
{
    // Calling an empty std::function would throw, so the outcomes are reported through this check.
    if (completion)
        completion(ran);
}

// The comparison tool the preferences name could not be run: the user is told why.
void toolDidNotStart(Platform::Alerts* alerts, const QString& program, const QString& reason)
{
    NorvikLog(9, "Compare tool did not start: {}", reason.toStdString());
    if (!alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Warning;
    request.title = QObject::tr("The comparison tool could not be started");
    request.message = (program.isEmpty() ? QObject::tr("No comparison tool is set.")
                                         : QObject::tr("\"%1\" did not start: %2").arg(program, reason)) +
                      QObject::tr("\n\nSet the comparison tool in Preferences.");
    request.objectName = QStringLiteral("compareToolFailedAlert");
    alerts->run(request);
}

// The thread may outlast the caller, so it gets copies of the service pointers and of the request,
// not a reference to the services.
void runExternalTool(const Platform::Services& services, const QString& file1, const QString& file2,
                     CompareScripter::Completion completion)
{
    Platform::ProcessRequest request;
    request.program = PreferenceController::kaleidoscopeApp();
    request.arguments = {file1, file2};
    Platform::Processes* processes = services.processes;
    Platform::MainThread* mainThread = services.mainThread;
    // An empty program is caught before a thread is made. The alert is then worded from the empty
    // name, so no reason is passed.
    if (request.program.isEmpty()) {
        toolDidNotStart(services.alerts, request.program, QString());
        return finish(completion, false);
    }
    if (!processes || !mainThread)
        return finish(completion, false);
    // The tool stays open until the user closes it; the window keeps serving events meanwhile.
    std::thread([processes, mainThread, alerts = services.alerts, request,
                 completion = std::move(completion)]() mutable {
        const Platform::ProcessResult result = processes->run(request);
        mainThread->post([alerts, program = request.program, result, completion = std::move(completion)] {
            // Only a failed start counts as not run: a tool that started and then exited with an
            // error still reports true.
            if (!result.started)
                toolDidNotStart(alerts, program, result.errorText);
            finish(completion, result.started);
        });
    }).detach();
}

} // namespace

qint64 CompareScripter::compareAsDoc(const QString& path)
{
    // The preference's code is returned as it stands, so a Word document can get 0 here too.
    const QString extension = extensionOf(path);
    if (extension == QLatin1String("doc") || extension == QLatin1String("docx"))
        return PreferenceController::docComparer();
    return 0;
}

qint64 CompareScripter::compareAsAlt1(const QString& path)
{
    const qint64 code = PreferenceController::alt1Comparer();
    // The comparison tool is offered only where it is installed.
    if (code == 0 || (code == s_externalTool && !PreferenceController::comparisonToolInstalled()))
        return 0;
    // Spaces go and case is folded before the list is split: "TXT, csv" becomes "txt" and "csv",
    // and "a.CSV" matches. The entries are bare extensions, without a dot.
    QString types = PreferenceController::fileType1Comparer();
    types.remove(QLatin1Char(' '));
    if (!types.isEmpty() && !types.toLower().split(QLatin1Char(',')).contains(extensionOf(path)))
        return 0;
    return code;
}

QString CompareScripter::canBeCompareTarget(const QString& path)
{
    return compareAsDoc(path) != 0 || compareAsAlt1(path) != 0 ? QString() : QStringLiteral("Not supported");
}

QString CompareScripter::whyNoComparer(const QString& path)
{
    // Tested first, because a missing tool makes compareAsAlt1 give 0 for every path, and the
    // general text below would hide that cause.
    if (PreferenceController::alt1Comparer() == s_externalTool &&
        !PreferenceController::comparisonToolInstalled())
        return QStringLiteral("The comparison tool \"%1\" is not installed. Install it, or choose another "
                              "comparison tool in the Preferences.")
            .arg(PreferenceController::kaleidoscopeApp());
    // "a.txt" is reported as "for .txt files", a name without an extension as "for these files".
    return QStringLiteral("No comparer is set for %1 files. Choose one in the Preferences.")
        .arg(extensionOf(path).isEmpty() ? QStringLiteral("these") : QStringLiteral(".") + extensionOf(path));
}

void CompareScripter::compareFile1(const Platform::Services& services, const QString& file1,
                                   const QString& file2, const QString& author, Completion completion)
{
    qint64 code = 0;
    const qint64 doc1 = compareAsDoc(file1);
    // The document comparer needs the same nonzero code for both files. A ".docx" against a ".txt"
    // gets 0 for the second and goes to the else branch, where file 1 alone decides.
    if (doc1 != 0 && doc1 == compareAsDoc(file2)) {
        code = doc1;
        const qint64 alt1 = compareAsAlt1(file1);
        // The user is asked only when the alternative comparer fits both files too and is a
        // different one: codes 11 and 101 lead to the question, 11 and 11 do not. Without an alert
        // service the document comparer stands.
        if (alt1 != 0 && alt1 == compareAsAlt1(file2) && alt1 != doc1 && services.alerts) {
            Platform::AlertRequest request;
            request.title = QStringLiteral("Multiple Comparers are Available");
            request.message = QStringLiteral("Please choose the comparer:");
            request.buttons = {QStringLiteral("Microsoft Word"), QStringLiteral("Cancel"),
                               QStringLiteral("Kaleidoscope")};
            request.objectName = QStringLiteral("multipleComparersAlert");
            // The answer is the index in the button list above: 0 keeps the document code and 1
            // cancels, so the order of the labels matters.
            const int answer = services.alerts->run(request).button;
            if (answer == 1)
                return finish(completion, false);
            if (answer == 2)
                code = s_externalTool;
        }
    } else {
        code = compareAsAlt1(file1);
    }

    NorvikLog(3, "Compare {} with {} ({}), comparer {}", file1.toStdString(), file2.toStdString(),
              author.toStdString(), code);
    // The completion is handed over here and must not be used afterwards, hence the return.
    if (code == s_externalTool)
        return runExternalTool(services, file1, file2, std::move(completion));
    if (isWord(code)) {
        // The Word comparers drive Word by script; there is no Word here.
        if (services.alerts) {
            Platform::AlertRequest request;
            request.title = QStringLiteral("Compare");
            request.message = QStringLiteral("not available");
            request.objectName = QStringLiteral("compareNotAvailableAlert");
            services.alerts->run(request);
        }
        return finish(completion, false);
    }
    if (code != 0)
        NorvikLog(9, "Unexpected application type in Compare Scriptor: {}", code);
    // Code 0 also ends here, without an alert: the caller learns of it only through the
    // completion.
    finish(completion, false);
}

} // namespace VelLox::App
