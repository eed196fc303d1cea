#include "guilib/scripts/ServerProgramRunner.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/ServingEvents.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/Processes.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace VelLox::Gui {

const QString ServerProgramRunner::TrustedFoldersKey = QStringLiteral("TrustedProgramFolders");
const QString ServerProgramRunner::TimeLimitKey = QStringLiteral("ServerProgramTimeLimit");

namespace {

QString strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// A window-modal busy dialog: the program's name, an endless bar and Cancel.
QDialog* makeBusyDialog(QWidget* window, const QString& text, const std::function<void()>& onCancel)
{
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("serverProgramBusyDialog"));
    dialog->setWindowTitle(QObject::tr("VelLox"));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("busyText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    auto* bar = new QProgressBar(dialog);
    bar->setObjectName(QStringLiteral("busyProgress"));
    bar->setRange(0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, onCancel);
    // Escape and the close box cancel too, but the dialog stays until the program has ended.
    QObject::connect(dialog, &QDialog::rejected, dialog, onCancel);
    return dialog;
}

} // namespace

ServerProgramRunner::ServerProgramRunner(const Platform::Services& services) : m_services(services) {}

bool ServerProgramRunner::isInside(const QString& path, const QString& root)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (real.isEmpty() || realRoot.isEmpty())
        return false;
    return real.startsWith(realRoot.endsWith(QLatin1Char('/')) ? realRoot : realRoot + QLatin1Char('/'));
}

QStringList ServerProgramRunner::trustedFolders() const
{
    QStringList folders = m_services.userDefaults
                              ? m_services.userDefaults->value(TrustedFoldersKey).toStringList()
                              : QStringList();
    QStringList trusted;
    for (QString folder : folders) {
        if (folder.startsWith(QLatin1String("~/")))
            folder = QDir::homePath() + folder.mid(1);
        // A relative folder would follow the working directory, and the whole disk trusts every program on
        // the computer: a stored value that says either trusts nothing, whatever wrote it.
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (QDir::cleanPath(folder) == QLatin1String("/") || real == QLatin1String("/"))
            continue;
        trusted << folder;
    }
    return trusted;
}

std::chrono::milliseconds ServerProgramRunner::timeLimit() const
{
    const QVariant value =
        m_services.userDefaults ? m_services.userDefaults->value(TimeLimitKey) : QVariant();
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || seconds <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

QString ServerProgramRunner::notTrustedText(const QString& name, const QString& path)
{
    return QObject::tr(
               "The server names the program %1 (%2), which lies outside the server's own folder and "
               "outside every trusted program folder, so VelLox did not run it. To let it run, add its "
               "folder to \"Trusted program folders\" on the Start-up page of Preferences.")
        .arg(name, path);
}

std::optional<QString> ServerProgramRunner::resolveProgram(const QString& name, const QString& root,
                                                           Refusal* refusal, bool tell) const
{
    if (refusal)
        *refusal = Refusal::None;
    QString path;
    bool trustedOnly = false;
    if (name.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + QLatin1Char('/') + name.mid(2);
        trustedOnly = true;
    } else if (name.startsWith(QLatin1Char('/'))) {
        path = name;
        trustedOnly = true;
    } else if (!name.isEmpty() && !root.isEmpty()) {
        path = root + QLatin1Char('/') + name;
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    bool allowed = false;
    if (!real.isEmpty() && QFileInfo(real).isFile()) {
        if (trustedOnly) {
            for (const QString& folder : trustedFolders())
                allowed = allowed || isInside(real, folder);
        } else {
            allowed = isInside(real, root);
        }
    }
    if (!allowed) {
        const bool missing = real.isEmpty() || !QFileInfo(real).isFile();
        if (refusal)
            *refusal = missing ? Refusal::Missing : Refusal::NotTrusted;
        if (missing) {
            NorvikLog(9, "No program {} to run", name);
            return std::nullopt;
        }
        NorvikLog(9, "Refused to run {}: not inside {} or a trusted folder", name, root);
        if (tell && m_services.alerts) {
            Platform::AlertRequest request;
            request.style = Platform::AlertStyle::Warning;
            request.objectName = QStringLiteral("programNotTrustedAlert");
            request.title = QObject::tr("VelLox did not run %1").arg(name);
            request.message = notTrustedText(name, real) + QStringLiteral("\n\n") +
                              QObject::tr("What needed it was not done.");
            request.buttons = {QObject::tr("OK")};
            m_services.alerts->run(request);
        }
        return std::nullopt;
    }
    return real;
}

ServerProgramRunner::Outcome ServerProgramRunner::runShellScript(const QString& script,
                                                                 const QStringList& arguments,
                                                                 const QString& workingDirectory,
                                                                 const QMap<QString, QString>& environment,
                                                                 QWidget* window, const QString& busyText)
{
    return run(QStringLiteral("/bin/sh"), QStringList{script} + arguments, workingDirectory, environment,
               window, busyText);
}

ServerProgramRunner::Outcome ServerProgramRunner::runProgram(const QStringList& argv,
                                                             const QString& workingDirectory,
                                                             const QMap<QString, QString>& environment,
                                                             QWidget* window, const QString& busyText)
{
    if (argv.isEmpty())
        return {};
    return run(argv.front(), argv.mid(1), workingDirectory, environment, window, busyText);
}

bool ServerProgramRunner::startDetached(const QStringList& argv, const QString& workingDirectory,
                                        const QMap<QString, QString>& environment)
{
    if (argv.isEmpty() || !m_services.processes)
        return false;
    Platform::ProcessRequest request;
    request.program = argv.front();
    request.arguments = argv.mid(1);
    request.workingDirectory = workingDirectory;
    request.environment = environment;
    request.ownProcessGroup = true;
    return m_services.processes->startDetached(request);
}

ServerProgramRunner::Outcome ServerProgramRunner::run(const QString& program, const QStringList& arguments,
                                                      const QString& workingDirectory,
                                                      const QMap<QString, QString>& environment,
                                                      QWidget* window, const QString& busyText)
{
    Outcome outcome;
    if (!m_services.processes) {
        outcome.errorText = QStringLiteral("no process service");
        return outcome;
    }
    Platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.workingDirectory = workingDirectory;
    request.environment = environment;
    request.timeLimit = timeLimit();
    request.ownProcessGroup = true;
    request.cancel = std::make_shared<std::atomic<bool>>(false);
    request.outputLimit = OutputLimit;

    Platform::ProcessResult result;
    Platform::Processes* processes = m_services.processes;
    runBusy(
        [&](const BusyProgress&) {
            try {
                result = processes->run(request);
            } catch (const std::exception& e) {
                result.errorText = QString::fromUtf8(e.what());
            }
        },
        request.cancel, window, busyText);

    outcome.started = result.started;
    outcome.stopped = result.cancelled || result.timedOut;
    outcome.timedOut = result.timedOut && !result.cancelled;
    outcome.exitStatus = result.exitCode;
    outcome.output = strictUtf8(result.output);
    outcome.errorText = result.errorText;
    if (!result.started)
        NorvikLog(9, "Could not start {}: {}", program, result.errorText);
    else if (outcome.stopped)
        NorvikLog(7, "{} was ended: {}", program, result.errorText);
    return outcome;
}

void ServerProgramRunner::runBusy(const std::function<void(const BusyProgress&)>& work,
                                  const std::shared_ptr<std::atomic<bool>>& cancel, QWidget* window,
                                  const QString& busyText)
{
    // The dialog goes with its window, which may close while the work runs.
    QPointer<QDialog> dialog = makeBusyDialog(window, busyText, [cancel] { *cancel = true; });
    QPointer<QProgressBar> bar = dialog->findChild<QProgressBar*>(QStringLiteral("busyProgress"));
    Platform::MainThread* mainThread = m_services.mainThread;
    const BusyProgress progress = [bar, mainThread](int done, int total) {
        if (!mainThread)
            return;
        mainThread->runBlocking([&] {
            if (bar) {
                bar->setRange(0, total);
                bar->setValue(done);
            }
        });
    };
    const auto dismiss = [&dialog] {
        if (dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
    };
    dialog->open();
    // The busy dialog's Cancel needs user input; the gate stays closed all the same.
    std::optional<Platform::ModalGate::Closed> closed;
    if (m_services.modalGate)
        closed.emplace(*m_services.modalGate);
    try {
        runServingEvents(
            m_services, [&] { work(progress); }, true);
    } catch (...) {
        dismiss();
        throw;
    }
    closed.reset();
    dismiss();
}

} // namespace VelLox::Gui
