#include "guilib/scripts/ClientScriptController.h"

#include "davclient/client/WebDavClient.h"
#include "davlib/PropPatchProperties.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ServerProgramRunner.h"
#include "platform/Alerts.h"
#include "platform/Services.h"

#include <QFileInfo>
#include <QWidget>

namespace VelLox::Gui {

const char* const ClientScriptController::NonceVariable = "VELLOX_NONCE";

namespace {

const QString NonceKey = QStringLiteral("nonce");

QString eventSuffix(int event)
{
    switch (event) {
    case ClientScriptEventPreUpload:
        return QStringLiteral(".preupload.vlscript.xml");
    case ClientScriptEventPreCheckin:
        return QStringLiteral(".precheckin.vlscript.xml");
    default:
        return {};
    }
}

QString defaultButton(int result)
{
    switch (result) {
    case ClientScriptResultSKIP:
        return QObject::tr("Skip");
    case ClientScriptResultSTOP:
        return QObject::tr("Abandon");
    default:
        return QObject::tr("Continue");
    }
}

} // namespace

ClientScriptController::ClientScriptController(const Platform::Services& services, GuiDavClient* davClient,
                                               QObject* parent)
    : QObject(parent), m_services(services), m_davClient(davClient)
{
}

GuiDavClient* ClientScriptController::davClient() const
{
    return m_davClient;
}

void ClientScriptController::setDavClient(GuiDavClient* value)
{
    m_davClient = value;
}

QString ClientScriptController::convertFieldToString(const QString& field,
                                                     const Properties::PropPatchProperties& properties,
                                                     const ClientScriptValues& dictionary)
{
    if (const auto it = dictionary.find(field); it != dictionary.end())
        return it->toString();
    if (field.startsWith(QLatin1String("tag:"))) {
        const std::string tag = field.mid(4).toStdString();
        return properties.hasString(tag) ? QString::fromStdString(properties.getString(tag)) : QString();
    }
    if (const qsizetype colon = field.indexOf(QLatin1Char(':')); colon >= 0)
        return field.mid(colon + 1);
    return field;
}

int ClientScriptController::applyScriptsForFile(QStringList& files,
                                                Properties::PropPatchProperties& properties,
                                                const ClientScriptValues& dictionary, int event)
{
    NorvikLog(3, "in applyScriptsForFile.  Number of scripts={}", m_scripts.size());
    const QString suffix = eventSuffix(event);
    if (suffix.isEmpty())
        return ClientScriptResultUnknownEvent;
    ClientScriptValues values = dictionary;
    // The nonce reaches scripts through the environment only (see runScript): as a value it is empty.
    values.insert(QStringLiteral("username"), m_davClient && m_davClient->client()
                                                  ? QString::fromStdString(m_davClient->client()->getUser())
                                                  : QString());
    values.insert(NonceKey, QString());
    const QList<ClientScriptDefinitionPtr> scripts = m_scripts;
    for (const ClientScriptDefinitionPtr& definition : scripts) {
        if (files.isEmpty())
            break;
        if (!definition->fileName().toLower().endsWith(suffix) ||
            definition->getParsed() != ClientScriptDefinition::Read ||
            !definition->rules()->checkForFile(files.front(), properties, values, &m_services))
            continue;
        QString file = files.front();
        const int result = runScript(definition, file, properties, values);
        if (result != ClientScriptResultOK) {
            NorvikLog(3, "leaving applyScriptsForFile.");
            return result;
        }
        PreferenceController::setLastPutFile(file);
        files = file.split(QLatin1Char('\n'));
    }
    NorvikLog(3, "leaving applyScriptsForFile.");
    return ClientScriptResultOK;
}

int ClientScriptController::runScript(const ClientScriptDefinitionPtr& definition, QString& file,
                                      Properties::PropPatchProperties& properties,
                                      const ClientScriptValues& dictionary)
{
    NorvikLog(3, "in runScript: scriptname={}", definition->scriptName());
    QString output;
    int exitStatus = 0;
    if (!definition->scriptName().isEmpty()) {
        ServerProgramRunner runner(m_services);
        const auto script = runner.resolveProgram(definition->scriptName(), m_scriptFolder);
        if (!script)
            return ClientScriptResultSTOP;
        NorvikLog(3, "shell script path: {}", *script);
        const bool relative = !definition->scriptName().startsWith(QLatin1Char('/')) &&
                              !definition->scriptName().startsWith(QLatin1String("~/"));
        QStringList arguments;
        if (PreferenceController::logMessagesLevel() <= 3)
            arguments << QStringLiteral("-d");
        bool passesNonce = false;
        for (const QString& parameter : definition->scriptParameters()) {
            const QString lower = parameter.toLower();
            if (lower == QLatin1String("fullname") || lower == QLatin1String("fullpath"))
                arguments << file;
            else if (lower == QLatin1String("filename"))
                arguments << QFileInfo(file).fileName();
            else
                arguments << convertFieldToString(parameter, properties, dictionary);
            passesNonce = passesNonce || parameter == NonceKey;
        }
        if (passesNonce)
            NorvikLog(7, "{} passes \"nonce\" as empty text: scripts read {}", definition->fileName(),
                      NonceVariable);
        QMap<QString, QString> environment;
        if (m_davClient && m_davClient->client())
            environment.insert(QString::fromLatin1(NonceVariable),
                               QString::fromStdString(m_davClient->client()->getNonce()));
        const auto outcome = runner.runShellScript(
            *script, arguments, relative ? m_scriptFolder : QString(), environment, m_window,
            tr("Running %1 for %2").arg(QFileInfo(*script).fileName(), QFileInfo(file).fileName()));
        if (!outcome.started || outcome.stopped)
            return ClientScriptResultSTOP;
        exitStatus = outcome.exitStatus;
        output = outcome.output;
        NorvikLog(3, "script exitcode={}, returned:{}\n", exitStatus, output);
        bool first = true;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            QString named;
            if (line.startsWith(QLatin1String(">> ")))
                named = line.mid(3);
            else if (line.startsWith(QLatin1String("> ")))
                named = line.mid(2);
            else
                continue;
            file = first ? named : file + QLatin1Char('\n') + named;
            first = false;
        }
    }

    ClientScriptActionPtr action;
    for (const ClientScriptActionPtr& candidate : definition->actions()) {
        if (candidate->answers(exitStatus)) {
            action = candidate;
            break;
        }
    }
    if (!action)
        return ClientScriptResultOK;
    for (const ClientScriptActionStepPtr& step : action->actionSteps()) {
        const QString value = step->tagValue().compare(QLatin1String("return"), Qt::CaseInsensitive) == 0
                                  ? output
                                  : step->tagValue();
        NorvikLog(3, "{}={}", step->tagName(), value);
        const std::string tag = step->tagName().toStdString();
        properties.eraseString(tag);
        if (!value.isEmpty())
            properties.setString(tag, value.toStdString());
    }
    int result = action->returnsToVellox();
    if (!action->message().isEmpty() && m_services.alerts) {
        const auto& options = action->actionOptions();
        Platform::AlertRequest request;
        request.objectName = QStringLiteral("clientScriptAlert");
        request.title = tr("VelLox Script Alert for %1").arg(file);
        request.message = action->message();
        if (options.isEmpty())
            request.buttons << defaultButton(result);
        for (qsizetype i = 0; i < options.size() && i < 3; ++i)
            request.buttons << options[i]->prompt();
        const Platform::AlertAnswer answer = m_services.alerts->run(request);
        if (!options.isEmpty() && answer.button >= 0 && answer.button < request.buttons.size())
            result = options[answer.button]->returns();
    }
    return result;
}

} // namespace VelLox::Gui
