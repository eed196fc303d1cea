/*
 * Loads an add-in definition from XML, decides whether it fits the selection, and carries out its
 * actions. An invocation first goes through the action list once, executing its "run" actions;
 * then process_selected_item takes the objects one by one and invoke_next_action walks the "shell"
 * and "internal" actions for each. Script output in m_shellResults feeds a later upload, and tag
 * values in m_properties feed uploads and check-ins. Transfers answer through completions, so
 * m_waitingForRow holds where to resume and m_chainStep tells a loop that the chain has moved on.
 */
#include "app/extensions/GuiAction_clientExtension.h"

#include "app/extensions/ClientExtensionTransfers.h"
#include "app/extensions/ToolArchive.h"
#include "common/XML_Document.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/scripts/ClientScriptAction.h"
#include "guilib/scripts/ServerProgramRunner.h"
#include "platform/Alerts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <glib.h>

#include <algorithm>

namespace VelLox::Gui {

namespace {

QString attributeOf(const xercesc::DOMElement* element, const char* name)
{
    return QString::fromStdString(XML_Document::attribute(element, name));
}

bool hasAttributeOf(const xercesc::DOMElement* element, const char* name)
{
    return XML_Document::hasAttribute(element, name);
}

const QString NoncePlaceholder = QStringLiteral("{nonce}");

// One pass, left to right: a value goes in as it is and is never read for placeholders again, so a
// connection named "My {server}" keeps that name.
QString fillPlaceholders(const QString& text, const QList<QPair<QString, QString>>& values)
{
    // With {server} as "box", "{server}/{x}" becomes "box/{x}": the first brace matches and `from`
    // jumps to 8, behind the name; the brace at 9 matches nothing, so it is copied alone and the
    // search resumes at 10.
    QString filled;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', from)) {
        filled += QStringView(text).mid(from, open - from);
        from = open + 1;
        const auto known = std::find_if(values.begin(), values.end(), [&](const auto& value) {
            return QStringView(text).mid(open).startsWith(value.first);
        });
        if (known == values.end()) {
            filled += u'{';
            continue;
        }
        filled += known->second;
        from = open + known->first.size();
    }
    filled += QStringView(text).mid(from);
    return filled;
}

} // namespace

std::shared_ptr<GuiAction_clientExtension>
GuiAction_clientExtension::create(const Platform::Services& services)
{
    return std::make_shared<GuiAction_clientExtension>(services);
}

GuiAction_clientExtension::GuiAction_clientExtension(const Platform::Services& services)
    : m_services(services)
{
}

GuiAction_clientExtension::~GuiAction_clientExtension() = default;

std::int32_t GuiAction_clientExtension::readInteger(const QString& text)
{
    return ClientScriptAction::leadingInteger(text);
}

// Drops outer spaces, one sign and leading zeros, then looks at a single character: "-007" leaves
// "7" and is true, "0" leaves nothing and is false, and both "no" and "on" are false because
// neither letter is in the list.
bool GuiAction_clientExtension::readBoolean(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-')))
        rest.remove(0, 1);
    while (rest.startsWith(QLatin1Char('0')))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return false;
    const QChar first = rest.front();
    return QStringLiteral("YyTt123456789").contains(first);
}

// Everything read from a definition is reset first, so the same object can load again without
// keeping old limits. A false return leaves m_xmlDoc null, which invoke() reports as corrupt XML,
// and the title stays "Bad XML".
bool GuiAction_clientExtension::loadFromFile(const QString& path)
{
    m_fullpath = path;
    m_minAny = m_minFiles = m_minFolders = 0;
    // A maximum the definition leaves out stays 1. To accept three files it must raise both maxAny
    // and maxFiles: with maxFiles="5" alone, isVisible() still refuses 3 against a maxAny of 1.
    m_maxAny = m_maxFiles = m_maxFolders = 1;
    m_readonly = false;
    m_addin = false;
    m_dict.clear();
    m_extensionTitle = QStringLiteral("Bad XML");
    m_xmlDoc.reset();

    // Parsed in a local and handed over only when complete, so a parse error cannot leave a
    // half-read m_xmlDoc behind.
    auto document = std::make_unique<XML_Document>();
    try {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        document->fromBytes(file.readAll().toStdString());
    } catch (const std::exception& e) {
        NorvikLog(7, "Could not read the client extension {}: {}", path, e.what());
        return false;
    }
    m_xmlDoc = std::move(document);
    const xercesc::DOMElement* root = m_xmlDoc->documentElement();
    if (hasAttributeOf(root, "showindropdownmenu"))
        m_addin = readBoolean(attributeOf(root, "showindropdownmenu"));
    for (const xercesc::DOMElement* child : XML_Document::childElements(root)) {
        const std::string name = XML_Document::qualifiedName(child);
        if (name == "title") {
            m_extensionTitle = QString::fromStdString(XML_Document::text(child));
        } else if (name == "relevence") {
            // Names are matched with their exact letter case. Attributes other than the six limits
            // and readonly land in m_dict, where isVisible() looks up patterns and canworkwith.
            const xercesc::DOMNamedNodeMap* attributes = child->getAttributes();
            for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                const QString key = QString::fromStdString(XML_Document::qualifiedName(attributes->item(i)));
                const QString value = QString::fromStdString(XML_Document::text(attributes->item(i)));
                if (key == QLatin1String("minAny"))
                    m_minAny = readInteger(value);
                else if (key == QLatin1String("maxAny"))
                    m_maxAny = readInteger(value);
                else if (key == QLatin1String("minFiles"))
                    m_minFiles = readInteger(value);
                else if (key == QLatin1String("maxFiles"))
                    m_maxFiles = readInteger(value);
                else if (key == QLatin1String("minFolders"))
                    m_minFolders = readInteger(value);
                else if (key == QLatin1String("maxFolders"))
                    m_maxFolders = readInteger(value);
                else if (key == QLatin1String("readonly"))
                    m_readonly = readBoolean(value);
                else
                    m_dict.insert(key, value);
            }
        }
    }
    return true;
}

// The total is tested before any work on single objects; files and folders are counted in the loop
// and compared after it. All three ranges must hold together, bounds included.
bool GuiAction_clientExtension::isVisible()
{
    const QList<GuiDavObjectPtr> selection =
        m_controller ? m_controller->selectedObjects() : QList<GuiDavObjectPtr>();
    const auto count = static_cast<std::int64_t>(selection.size());
    if (count < m_minAny || count > m_maxAny) {
        NorvikLog(3, "too many (or too few) items selected for extension:{}", m_extensionTitle);
        return false;
    }
    const QStringList patterns = m_dict.contains(QStringLiteral("patterns"))
                                     ? m_dict.value(QStringLiteral("patterns")).split(QLatin1Char(','))
                                     : QStringList();
    std::int64_t files = 0;
    std::int64_t folders = 0;
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    for (const GuiDavObjectPtr& object : selection) {
        // The test stands inside the loop, so a definition without patterns is refused as soon as
        // one object is selected, but can still show for an empty selection if its minimums are 0.
        if (patterns.isEmpty()) {
            NorvikLog(3, "not all files match patterns:{}", m_extensionTitle);
            return false;
        }
        if (object->isCollection())
            ++folders;
        else
            ++files;
        // One matching pattern is enough for an object, but each object needs one. The list was
        // split at commas without trimming, so a space after a comma belongs to the next pattern.
        bool matched = false;
        for (const QString& pattern : patterns)
            matched = OCUtils::isStringCaseInsensitiveLikeString(object->baseName(), pattern) || matched;
        if (!matched) {
            NorvikLog(3, "not all files match patterns:{}", m_extensionTitle);
            return false;
        }
        if (m_dict.contains(QStringLiteral("canworkwith"))) {
            // The attribute states the answer wanted from each object: true asks for one that can
            // be checked out or checked in, false for one that can be neither. Without a client no
            // object counts as workable.
            const bool workable =
                client && (client->canCheckoutObject(object) || client->canCheckinObject(object));
            if (workable != readBoolean(m_dict.value(QStringLiteral("canworkwith")))) {
                NorvikLog(3, "canworkwith violation");
                return false;
            }
        }
    }
    if (files < m_minFiles || files > m_maxFiles) {
        NorvikLog(3, "too many (or too few) files selected for extension:{}", m_extensionTitle);
        return false;
    }
    if (folders < m_minFolders || folders > m_maxFolders) {
        NorvikLog(3, "too many (or too few) folders selected for extension:{}", m_extensionTitle);
        return false;
    }
    return true;
}

// A readonly definition does not depend on whether a document can be created. Otherwise the
// callback decides, and without a callback the answer is false.
bool GuiAction_clientExtension::can()
{
    return m_readonly || (m_canCreateDocument && m_canCreateDocument());
}

// m_processing_selection counts from 0 and the text from 1, so the first of three objects gives
// "Processing (1 of 3)". The strings go in through one arg() call, so a "%2" inside the given text
// is not replaced.
QString GuiAction_clientExtension::appendMofN(const QString& text) const
{
    if (m_selected_total < 2)
        return text;
    return QStringLiteral("%1 (%2 of %3)")
        .arg(text, QString::number(m_processing_selection + 1), QString::number(m_selected_total));
}

QString GuiAction_clientExtension::extensionsFolder() const
{
    // The definition lies in the working copy of "Client Extensions/", whatever its letter case on disk.
    return m_fullpath.isEmpty() ? QString() : QFileInfo(m_fullpath).absolutePath();
}

// Turns a path as written in the definition into a program path through the runner. "~/tools/a"
// and "~tools/a" both ask for "tools/a" in the extensions folder; an absolute path is handed over
// whole. Other forms, including a bare "~/" and a start of "~/../", give nullopt and leave
// `refusal` untouched, so the caller does not take them for NotTrusted.
std::optional<QString> GuiAction_clientExtension::resolvePath(const QString& written,
                                                              ServerProgramRunner::Refusal* refusal) const
{
    ServerProgramRunner runner(m_services);
    if (written.startsWith(QLatin1Char('~')) && !written.startsWith(QLatin1String("~/../")) &&
        written != QLatin1String("~/"))
        return runner.resolveProgram(written.mid(written.startsWith(QLatin1String("~/")) ? 2 : 1),
                                     extensionsFolder(), refusal);
    if (written.startsWith(QLatin1Char('/')))
        return runner.resolveProgram(written, extensionsFolder(), refusal);
    NorvikLog(9, "Refused to run {}: neither \"~\" nor an absolute path", written);
    return std::nullopt;
}

// Splits the parameters into words first and fills the placeholders in each word afterwards, so a
// path with spaces or quotes stays one argument. Unreadable parameters give an empty list, and the
// program is then started without arguments.
QStringList GuiAction_clientExtension::runArguments(const QString& parameters, bool& detached) const
{
    QString text = parameters;
    // GLib's parser knows no shell operators and would pass "&" on as a word, so the suffix is cut
    // off before it: "a b &" gives the words a and b with `detached` set.
    detached = text.endsWith(QLatin1String(" &"));
    if (detached)
        text.chop(2);
    // g_shell_parse_argv() reports an error for text without words. Having no parameters is an
    // ordinary case, so it returns before that call.
    if (text.trimmed().isEmpty())
        return {};
    gchar** words = nullptr;
    gint count = 0;
    GError* error = nullptr;
    if (!g_shell_parse_argv(text.toUtf8().constData(), &count, &words, &error)) {
        NorvikLog(7, "Unreadable parameters of {}: {}", m_extensionTitle, error ? error->message : "");
        g_clear_error(&error);
        return {};
    }
    GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr;
    const QList<GuiDavObjectPtr> selection =
        m_controller ? m_controller->selectedObjects() : QList<GuiDavObjectPtr>();
    const GuiDavObjectPtr first = selection.isEmpty() ? GuiDavObjectPtr() : selection.front();
    const GuiDavObjectPtr container = m_controller ? m_controller->container() : GuiDavObjectPtr();
    // With several objects selected the placeholders describe the first; with none, the container.
    // For the document "/a/b.txt" the location is "/a/", slash included; for a folder it is the
    // folder's own path.
    QString fullpath, location;
    if (first) {
        fullpath = first->path();
        // Read off the path: the parent is held weakly and is gone once a reconnect drops the cached tree.
        location = first->isDocument() ? fullpath.left(fullpath.lastIndexOf(u'/') + 1) : fullpath;
    } else if (container) {
        fullpath = location = container->path();
    }
    QString server;
    if (client)
        server = QUrl(QStringLiteral("//") + client->serverName()).host();
    // The nonce goes in VELLOX_NONCE: a command line is visible to every user of the machine.
    const QList<QPair<QString, QString>> values = {
        {NoncePlaceholder, QString()},
        {QStringLiteral("{server}"), server},
        {QStringLiteral("{connection}"), client ? client->connectionName() : QString()},
        {QStringLiteral("{fullpath}"), fullpath},
        {QStringLiteral("{location}"), location},
        {QStringLiteral("{protocol}"),
         client && !client->isSecure() ? QStringLiteral("http") : QStringLiteral("https")}};
    QStringList arguments;
    bool usesNonce = false;
    for (gint i = 0; i < count; ++i) {
        QString word = QString::fromUtf8(words[i]);
        // Looked for in the word as the definition has it, because filling removes the
        // placeholder.
        usesNonce = usesNonce || word.contains(NoncePlaceholder);
        arguments << fillPlaceholders(word, values);
    }
    g_strfreev(words);
    if (usesNonce)
        NorvikLog(7, "{} passes \"{{nonce}}\" as empty text: programs read VELLOX_NONCE", m_extensionTitle);
    return arguments;
}

// Finds the program, then starts it. False means that it was not unpacked or not resolved, and
// `cancelled` and `refusal` tell invoke() whether to report it as missing. A program that was
// found but did not start is told here and still returns true, so the following actions go on.
bool GuiAction_clientExtension::runAction(const xercesc::DOMElement* action, bool& cancelled,
                                          ServerProgramRunner::Refusal& refusal)
{
    const QString written = attributeOf(action, "application");
    QString application = written;
    if (written.startsWith(QLatin1Char('~'))) {
        const QString inFolder = extensionsFolder() + QLatin1Char('/') +
                                 written.mid(written.startsWith(QLatin1String("~/")) ? 2 : 1);
        const QString zip = inFolder + QStringLiteral(".zip");
        // An archive beside the named tool takes precedence over the tool itself. With Tool.zip
        // present, "~/Tool" becomes Tool.app in the unpacked folder, and the bundle step below
        // extends that to Tool.app/Contents/MacOS/Tool.
        if (QFileInfo(zip).isFile() && ServerProgramRunner::isInside(zip, extensionsFolder())) {
            // A large archive takes a while: unpacked off the main thread, under a busy dialog with Cancel.
            const auto unpacked = ToolArchive::unpackServingEvents(
                m_services, zip, m_controller ? m_controller->mainWindow() : nullptr, cancelled);
            if (!unpacked)
                return false;
            application =
                *unpacked + QLatin1Char('/') + QFileInfo(inFolder).fileName() + QStringLiteral(".app");
        } else {
            application = inFolder;
        }
    }
    // A bundle is a folder and cannot be started itself; the executable is taken to have the
    // bundle's name without its suffix.
    if (application.endsWith(QLatin1String(".app"))) {
        const QString name = QFileInfo(application).fileName().remove(QStringLiteral(".app"));
        application += QStringLiteral("/Contents/MacOS/") + name;
    }
    ServerProgramRunner runner(m_services);
    std::optional<QString> program;
    // A tool from an archive is not looked up in the extensions folder: it must lie inside the
    // tools folder, and its canonical path, with links resolved, is the one started. `refusal` is
    // not set on this branch.
    if (application.startsWith(ToolArchive::toolsFolder() + QLatin1Char('/')))
        program = ServerProgramRunner::isInside(application, ToolArchive::toolsFolder())
                      ? std::optional<QString>(QFileInfo(application).canonicalFilePath())
                      : std::nullopt;
    else if (written.startsWith(QLatin1Char('~')))
        program = runner.resolveProgram(application.mid(extensionsFolder().size() + 1), extensionsFolder(),
                                        &refusal);
    else
        program = resolvePath(application, &refusal);
    if (!program)
        return false;
    bool detached = false;
    const QStringList argv =
        QStringList{*program} + runArguments(attributeOf(action, "parameters"), detached);
    QMap<QString, QString> environment;
    if (GuiDavClient* client = m_controller ? m_controller->davClient() : nullptr; client && client->client())
        environment.insert(QStringLiteral("VELLOX_NONCE"),
                           QString::fromStdString(client->client()->getNonce()));
    if (attributeOf(action, "parameters").contains(NoncePlaceholder) && !m_toldAboutNonce) {
        // Told once: the definition's program must read the nonce where it is now.
        m_toldAboutNonce = true;
        alert(QObject::tr("\"{nonce}\" reaches %1 as empty text: the nonce is no longer passed on the command "
                          "line, where every user of the computer can read it. The program reads it from the "
                          "environment variable VELLOX_NONCE.")
                  .arg(QFileInfo(*program).fileName()));
    }
    // A detached program is not waited for, so only a failed start can be told. The other branch
    // gets an outcome back, which also covers a stop at the time limit.
    if (detached) {
        if (!runner.startDetached(argv, extensionsFolder(), environment))
            alert(QObject::tr("%1 could not be started.").arg(QFileInfo(*program).fileName()));
    } else {
        const auto outcome = runner.runProgram(argv, extensionsFolder(), environment,
                                               m_controller ? m_controller->mainWindow() : nullptr,
                                               m_extensionTitle);
        tellNotRunThrough(*program, outcome, QString());
    }
    return true;
}

void GuiAction_clientExtension::tellNotRunThrough(const QString& program, const ServerProgramRunner::Outcome& outcome,
                                                  const QString& objectName)
{
    // A Cancel on the busy dialog was the user's own; anything else that ended the program early is told.
    if (outcome.started && (!outcome.stopped || !outcome.timedOut))
        return;
    const QString name = QFileInfo(program).fileName();
    QString text = outcome.started ? QObject::tr("%1 was stopped at its time limit.").arg(name)
                                   : QObject::tr("%1 could not be started: %2").arg(name, outcome.errorText);
    // Only shell actions pass an object name. The "run" actions come before the walk through the
    // objects, so no object's remaining steps are lost with them.
    if (!objectName.isEmpty())
        text += QLatin1Char(' ') + QObject::tr("The rest of the add-in was not done for %1.").arg(objectName);
    alert(text);
}

// Lists the children of the first actions element in document order; a further actions element is
// ignored. The pointers belong to m_xmlDoc and end with it. Positions in this list serve as resume
// points, so the document must not be replaced while a transfer is being waited for.
std::vector<const xercesc::DOMElement*> GuiAction_clientExtension::actionElements() const
{
    std::vector<const xercesc::DOMElement*> actions;
    if (!m_xmlDoc)
        return actions;
    for (const xercesc::DOMElement* child : XML_Document::childElements(m_xmlDoc->documentElement())) {
        if (XML_Document::qualifiedName(child) == "actions") {
            for (const xercesc::DOMElement* action : XML_Document::childElements(child))
                actions.push_back(action);
            break;
        }
    }
    return actions;
}

void GuiAction_clientExtension::alert(const QString& message, bool titled)
{
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.objectName = QStringLiteral("clientExtensionAlert");
    // invoke() passes false for a definition that did not load, whose title would only read "Bad
    // XML".
    request.title = titled ? QStringLiteral("VelLox::%1").arg(m_extensionTitle) : QStringLiteral("VelLox");
    request.message = message;
    request.buttons = {QObject::tr("OK")};
    m_services.alerts->run(request);
}

// The "run" actions start here, once for the invocation and not once per object. An action that
// fails its check ends the loop and nothing is done to the selected objects, though "run" actions
// listed before it have already been carried out.
void GuiAction_clientExtension::invoke()
{
    NorvikLog(3, "clientExtension::invoke");
    if (m_invoking) {
        NorvikLog(7, "{} is still running: not started again", m_extensionTitle);
        return;
    }
    if (!m_xmlDoc) {
        alert(QStringLiteral("Corrupt XML for file:%1").arg(QFileInfo(m_fullpath).fileName()), false);
        return;
    }
    // The checks below may wait for a program or an unpacking while events are served: a second invocation
    // meanwhile is refused as during the transfers.
    m_invoking = true;
    bool hasActions = false;
    for (const xercesc::DOMElement* child : XML_Document::childElements(m_xmlDoc->documentElement()))
        hasActions = hasActions || XML_Document::qualifiedName(child) == "actions";
    QString error;
    if (!hasActions) {
        error = QStringLiteral("Missing Action Element");
    } else {
        for (const xercesc::DOMElement* action : actionElements()) {
            if (!hasAttributeOf(action, "type")) {
                error = QStringLiteral("Actions element with missing action type");
                break;
            }
            const QString type = attributeOf(action, "type");
            // A program that is there but not trusted was named to the user already: not "missing".
            ServerProgramRunner::Refusal refusal = ServerProgramRunner::Refusal::None;
            if (type == QLatin1String("shell") && !resolvePath(attributeOf(action, "value"), &refusal)) {
                // Leaves without an alert, as the existing message is enough. A return from here
                // on must clear m_invoking first, or later invocations are refused as still
                // running.
                if (refusal == ServerProgramRunner::Refusal::NotTrusted) {
                    m_invoking = false;
                    return;
                }
                error = QStringLiteral("Missing shell:%1").arg(attributeOf(action, "value"));
                break;
            }
            bool cancelled = false;
            if (type == QLatin1String("run") && !runAction(action, cancelled, refusal)) {
                if (cancelled || refusal == ServerProgramRunner::Refusal::NotTrusted) {
                    if (cancelled)
                        NorvikLog(5, "{} was cancelled while its tool was unpacked", m_extensionTitle);
                    m_invoking = false;
                    return;
                }
                error = QStringLiteral("Missing shell:%1").arg(attributeOf(action, "application"));
                break;
            }
        }
    }
    if (!error.isEmpty()) {
        alert(error);
        m_invoking = false;
        return;
    }
    // Copied only now, after checks that may have served events. The chain works on this copy, so
    // a later change of the selection in the window alters neither the objects nor the total.
    m_selection = m_controller ? m_controller->selectedObjects() : QList<GuiDavObjectPtr>();
    m_selected_total = static_cast<std::int32_t>(m_selection.size());
    // process_selected_item() counts up before it looks, so -1 makes it begin with object 0.
    m_processing_selection = -1;
    // Cleared once per invocation and not per object: values confirmed in the tag dialog for one
    // object are still there when the dialog opens for the next.
    m_properties.clear();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(base);
    // QTemporaryDir replaces the X's with random characters and deletes the folder with its
    // contents when finishInvocation() resets the pointer. Creating it can fail, so its users ask
    // isValid() first.
    m_workFolder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/extension-XXXXXX"));
    process_selected_item();
}

// The step count goes up so that an invoke_next_action() loop further up the stack sees that it is
// stale. Clearing m_invoking admits the next invocation and makes a completion that arrives while
// none is running return without effect.
void GuiAction_clientExtension::finishInvocation()
{
    ++m_chainStep;
    m_invoking = false;
    m_waitingForRow = 0;
    m_workFolder.reset();
    m_selection.clear();
    m_ob.reset();
}

// Moves on to the next object whether or not the last one got through its actions, and finishes
// when the objects run out or the controller has gone. Script output, folder name and the
// check-out mark belong to one object, so they are cleared before its chain starts.
void GuiAction_clientExtension::process_selected_item()
{
    ++m_chainStep;
    ++m_processing_selection;
    if (m_processing_selection >= m_selected_total || m_processing_selection >= m_selection.size() ||
        !m_controller) {
        finishInvocation();
        return;
    }
    m_ob = m_selection[m_processing_selection];
    m_shellResults.clear();
    m_putPath.clear();
    m_checkedOutHere = false;
    invoke_next_action(0);
}

// Walks the actions from index `start`. An action that waits stores row = i + 1, the index to
// resume at: a download at index 1 stores 2, and onTransferComplete() comes back with start 2. The
// "run" actions are passed over, since invoke() has done them. An action that returns false ends
// the work on this object, and the next object follows.
void GuiAction_clientExtension::invoke_next_action(int start)
{
    m_waitingForRow = 0;
    const std::uint64_t step = ++m_chainStep;
    const auto actions = actionElements();
    for (int i = start; i < static_cast<int>(actions.size()); ++i) {
        const xercesc::DOMElement* action = actions[static_cast<std::size_t>(i)];
        const int row = i + 1;
        const QString type = attributeOf(action, "type");
        if (type == QLatin1String("internal")) {
            if (!invoke_internal(action, row))
                break;
        } else if (type == QLatin1String("shell")) {
            if (!invoke_shell(action, row))
                break;
        } else if (type != QLatin1String("run")) {
            NorvikLog(7, "Missing or invalid action type in Client Extension:{}", m_extensionTitle);
            continue;
        } else {
            continue;
        }
        // A transfer that answered before its call returned (nothing to do, the user kept the copy) has
        // taken the chain on from there, or ended the invocation: this loop's object and row are stale.
        if (m_chainStep != step || m_waitingForRow > 0)
            return;
    }
    process_selected_item();
}

// Runs one script for the current object and keeps its output for a later put. False ends this
// object's chain. The progress shown at the start is hidden again on each way out, provided the
// controller is still there.
bool GuiAction_clientExtension::invoke_shell(const xercesc::DOMElement* action, int)
{
    const QString prompt =
        hasAttributeOf(action, "prompt") ? attributeOf(action, "prompt") : QObject::tr("Processing");
    const QString progress = appendMofN(prompt) + QStringLiteral("...");
    m_controller->showProgress(progress);
    if (!hasAttributeOf(action, "value")) {
        m_controller->hideProgress();
        return true;
    }
    const auto script = resolvePath(attributeOf(action, "value"));
    GuiDavClient* client = m_controller->davClient();
    QString objectPath;
    if (client && client->client()) {
        // The object's place under the local root; a server name with "%2F.." never leaves it.
        const QString root = QDir::cleanPath(QString::fromStdString(client->client()->getLocalPath().str()));
        // With the root "/r", the object path "/a/../../r2/x" cleans to "/r2/x". Comparing with
        // "/r/", slash included, refuses it, where "/r" alone would match; objectPath then stays
        // empty and the script is not run.
        const QString candidate = QDir::cleanPath(root + QLatin1Char('/') + m_ob->decodedPath());
        if (candidate == root || candidate.startsWith(root + QLatin1Char('/')))
            objectPath = candidate;
    }
    if (!script || objectPath.isEmpty()) {
        NorvikLog(9, "Shell action of {} not run for {}", m_extensionTitle, m_ob->path());
        m_controller->hideProgress();
        return false;
    }
    QStringList arguments;
    if (PreferenceController::logMessagesLevel() <= 3)
        arguments << QStringLiteral("-d");
    arguments << objectPath;
    QMap<QString, QString> environment;
    // Both the client and its inner client exist here: objectPath is filled only when they do, and
    // an empty one has returned above.
    environment.insert(QStringLiteral("VELLOX_NONCE"), QString::fromStdString(client->client()->getNonce()));
    if (m_workFolder && m_workFolder->isValid())
        environment.insert(QStringLiteral("VELLOX_WORK_DIR"), m_workFolder->path());
    ServerProgramRunner runner(m_services);
    const auto outcome = runner.runShellScript(*script, arguments, extensionsFolder(), environment,
                                               m_controller->mainWindow(), progress);
    // The controller may have gone while the script ran, so it is tested again before use, and
    // without it the chain ends.
    if (m_controller)
        m_controller->hideProgress();
    tellNotRunThrough(*script, outcome, m_ob->baseName());
    if (!outcome.started || outcome.stopped || !m_controller)
        return false;
    // The exit status is only logged. A script that ran to its end lets the chain go on whatever
    // its status.
    NorvikLog(3, "{} ended with status {}", *script, outcome.exitStatus);
    m_shellResults = outcome.output;
    return true;
}

// The row is taken and reset before the chain goes on, because the next action may set a new one
// at once. Success resumes the same object after the action that waited; a failure or a lost
// controller drops the object's remaining actions. `what` is only logged.
void GuiAction_clientExtension::onTransferComplete(const char* what, bool succeeded)
{
    NorvikLog(3, "{}", what);
    m_busy.clear();
    const int row = m_waitingForRow;
    m_waitingForRow = 0;
    if (!m_invoking)
        return;
    if (succeeded && m_controller)
        invoke_next_action(row);
    else
        process_selected_item();
}

// Reads the script output line by line: ">> path" names a file to upload, and "> path" gives, by
// its last component, the name for the folder that receives them. With several "> " lines the last
// one decides. Other lines are ignored.
void GuiAction_clientExtension::putFiles(int row)
{
    QStringList files;
    m_putPath.clear();
    const GuiDavFolderPtr parent = m_ob->parent();
    for (const QString& line : m_shellResults.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(">> "))) {
            files << line.mid(3);
        } else if (line.startsWith(QLatin1String("> "))) {
            const QString base = QFileInfo(line.mid(2)).fileName();
            // The first name tried ends in a bare underscore: "> /w/Report" gives "Report_", then
            // "Report_1" up to "Report_99", until the parent has no such child. If all hundred are
            // taken, the last one stays.
            for (int j = 0; j < 100; ++j) {
                m_putPath = base + QLatin1Char('_') + (j == 0 ? QString() : QString::number(j));
                if (!parent || !parent->hasChild(m_putPath))
                    break;
            }
        }
    }
    // Returning with m_waitingForRow at 0 lets the chain go straight on to the next action, as no
    // transfer is under way.
    if (files.isEmpty()) {
        alert(QStringLiteral("No documents found"));
        NorvikLog(7, "Nothing to put");
        return;
    }
    // The wait for the folder serves events: the controller may have gone meanwhile.
    if (!doMkdir(m_putPath) || !m_controller) {
        NorvikLog(9, "The folder {} could not be made", m_putPath);
        m_waitingForRow = 0;
        return;
    }
    // Set before the upload starts, because the completion may run before put() returns and reads
    // the row.
    m_waitingForRow = row;
    doPutForFiles(files, m_putPath);
}

bool GuiAction_clientExtension::doMkdir(const QString& name)
{
    // The parent can be null, as objects hold it weakly. No folder is made then, and putFiles()
    // stops before doPutForFiles() needs the parent.
    const GuiDavFolderPtr parent = m_ob->parent();
    return parent && m_transfers->makeFolder(*m_controller, parent, name);
}

void GuiAction_clientExtension::doPutForFiles(const QStringList& files, const QString& relPath)
{
    // The completion keeps the folder's path as text and so does not depend on m_workFolder. It
    // deals with the files before onTransferComplete(), which may finish the invocation and delete
    // the folder. Without a valid work folder the path is empty and no file is removed.
    const QString work = m_workFolder && m_workFolder->isValid() ? m_workFolder->path() : QString();
    m_transfers->put(*m_controller, m_ob->parent(), relPath, files, m_properties,
                     [this, files, work](bool succeeded) {
                         // Only what the invocation's own tools wrote is removed after the upload.
                         for (const QString& file : files) {
                             if (!work.isEmpty() && ServerProgramRunner::isInside(file, work))
                                 QFile::remove(QFileInfo(file).canonicalFilePath());
                         }
                         onTransferComplete("onPutComplete", succeeded);
                     });
}

// False gives up the current object, also for an unknown value. True goes on: at once if
// m_waitingForRow is 0, otherwise when the transfer's completion comes. The row is set before a
// transfer is started, since the completion may run inside that call.
bool GuiAction_clientExtension::invoke_internal(const xercesc::DOMElement* action, int row)
{
    const QString value = attributeOf(action, "value");
    GuiDavClient* client = m_controller->davClient();
    if (!m_transfers || !client) {
        NorvikLog(9, "No transfers for the internal action {} of {}", value, m_extensionTitle);
        return false;
    }
    if (value == QLatin1String("propset")) {
        QStringList tags, groupTags;
        int maxGroups = 0;
        for (const xercesc::DOMElement* child : XML_Document::childElements(action)) {
            const std::string name = XML_Document::qualifiedName(child);
            if (name == "property") {
                tags << attributeOf(child, "tag");
            } else if (name == "group") {
                // The tags of several groups go into one list, and the max of the last group holds
                // for all of it.
                maxGroups = readInteger(attributeOf(child, "max"));
                for (const xercesc::DOMElement* property : XML_Document::childElements(child))
                    if (XML_Document::qualifiedName(property) == "property")
                        groupTags << attributeOf(property, "tag");
            }
        }
        if (m_transfers->showMetaTagDialog(*m_controller, m_ob, m_extensionTitle, tags, groupTags, maxGroups,
                                           m_properties))
            return true;
        if (m_checkedOutHere && m_controller) {
            // Cancel leaves the document as the user had it: the check-out made only for these tags goes
            // (a copy a tool changed meanwhile is asked about first), then the next object's chain runs.
            m_checkedOutHere = false;
            // The row only keeps the calling loop from going on. The completion does not resume at
            // it but takes the next object, whatever came of the undo.
            m_waitingForRow = row;
            m_transfers->undoCheckout(*m_controller, m_ob, [this](bool) {
                m_waitingForRow = 0;
                if (m_invoking)
                    process_selected_item();
            });
            return true;
        }
        return false;
    }
    if (value == QLatin1String("get") || value == QLatin1String("checkout")) {
        const bool checkout = value == QLatin1String("checkout");
        // These checks concern documents; a folder goes straight to the transfer. A document
        // already checked out that can be checked in needs no new copy, so the chain goes on at
        // once.
        if (checkout && m_ob->isDocument()) {
            if (m_ob->isCheckedOut() && client->canCheckinObject(m_ob))
                return true;
            if (m_ob->isCheckedOut() || !client->canCheckoutObject(m_ob)) {
                alert(m_ob->isCheckedOut() ? QStringLiteral("Unable to Checkin document")
                                           : QStringLiteral("Unable to Checkout document"));
                return false;
            }
        }
        PreferenceController::setApplyToAllSetting(0);
        const QString target = client->localFolderOfDavObject(m_ob);
        NorvikLog(3, "Getting {} to {}", m_ob->baseName(), target);
        // Stored in the form of a script's "> " line. By itself it gives putFiles() a folder name
        // but no file to upload; a shell action in between replaces it with its own output.
        m_shellResults = QStringLiteral("> %1/%2").arg(target, m_ob->baseName());
        m_busy.set(m_controller);
        m_waitingForRow = row;
        // Read before the transfer, which may change the state. Only a successful check-out
        // started here sets m_checkedOutHere, which lets a cancelled tag dialog undo it; a
        // document that was checked out before stays so.
        const bool checksOutHere = checkout && !m_ob->isCheckedOut();
        auto done = [this, checksOutHere](bool succeeded) {
            m_checkedOutHere = m_checkedOutHere || (checksOutHere && succeeded);
            onTransferComplete("onGetComplete", succeeded);
        };
        if (checkout)
            m_transfers->checkout(*m_controller, m_ob, target, QObject::tr("Check Out files"), done);
        else
            m_transfers->get(*m_controller, m_ob, target, appendMofN(QObject::tr("Download Files")), done);
        return true;
    }
    if (value == QLatin1String("put")) {
        putFiles(row);
        return true;
    }
    if (value == QLatin1String("checkin")) {
        m_waitingForRow = row;
        // m_properties holds what the tag dialogs of this invocation confirmed, so a propset
        // action has to come before the check-in for its values to be included.
        m_transfers->checkin(*m_controller, m_ob, client->localFolderOfDavObject(m_ob), m_properties,
                             m_extensionTitle, [this](bool succeeded) { onTransferComplete("onPutComplete", succeeded); });
        return true;
    }
    return false;
}

} // namespace VelLox::Gui
