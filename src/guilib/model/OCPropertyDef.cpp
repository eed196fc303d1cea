/*
 * Wraps a core property definition for the interface and finds the choices it offers. Names and
 * key are copied once in the constructor, while flags, sequence and script text are asked of the
 * core definition at each call. choicesWithContext picks the source of the choices: without script
 * text it asks MetaTagHelper, otherwise runReport or runScript starts /bin/sh through runShell and
 * parses what was printed. Both fill m_scriptValues, and once that is engaged later calls return
 * it until refresh empties it.
 */
#include "guilib/model/OCPropertyDef.h"

#include "davlib/PropertyDef.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/bridge/ServingEvents.h"
#include "guilib/model/MetaTagHelper.h"
#include "platform/Alerts.h"
#include "platform/Processes.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QUrl>
#include <QXmlStreamReader>

namespace VelLox::Gui {

namespace {

const QString ReportPrefix = QStringLiteral("report:");
// Counted in characters: an answer of 500 is shown whole, one of 501 is cut to its first 400 plus
// "...".
constexpr qsizetype LongOutput = 501;
constexpr qsizetype CutOutput = 400;
constexpr qsizetype ManyLines = 20;

// Runs /bin/sh with the arguments within the time limit; the main thread serves events (not user input)
// meanwhile, so a worker waiting for it is not stuck behind a script.
QString runShell(const Platform::Services* services, const QStringList& arguments)
{
    // Without a process service the answer is empty text, which runScript turns into an empty list
    // and runReport into nullopt.
    if (!services || !services->processes)
        return {};
    Platform::ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = arguments;
    request.timeLimit = OCPropertyDef::ScriptTimeLimit;
    Platform::ProcessResult result;
    // The lambda writes to result on this stack frame and result is read right after, so the call
    // may return only when the run has ended.
    runServingEvents(
        *services, [&] { result = services->processes->run(request); }, false);
    const LogLevel level = result.succeeded() ? 3 : 7;
    NorvikLog(level, "choice script {} exitcode={} timedOut={}", arguments.value(0), result.exitCode,
              result.timedOut);
    // The text is handed on whatever the exit code or time limit said; a failure shows only in the
    // log level above, so callers parse whatever was printed.
    return QString::fromUtf8(result.output);
}

// Capitals inside the word are lost: "displayNAME" gives "Displayname".
QString capitalisedWord(const QString& word)
{
    return word.left(1).toUpper() + word.mid(1).toLower();
}

// Rows of every "data" child of the root; a row's children are its columns.
QList<OCChoice> reportRows(const QString& output)
{
    QList<OCChoice> rows;
    QXmlStreamReader reader(output);
    // Depth counts open elements: the root is 1, "data" 2, a row 3 and a column 4. For a row with
    // the columns "a" and "Alpha", columns holds both when the row closes at depth 3, and one
    // choice is appended.
    int depth = 0;
    bool inData = false;
    QStringList columns;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2)
                inData = reader.name() == u"data";
            else if (depth == 3 && inData)
                columns.clear();
            else if (depth == 4 && inData) {
                // readElementText also consumes the column's end tag, so the loop never sees it
                // and the depth has to be lowered by hand here. Without that the row's end would
                // not be met at depth 3.
                columns.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
                --depth;
            }
        } else if (reader.isEndElement()) {
            // Tested before the depth is lowered, so 3 still means the row that is closing. A lone
            // column serves as both texts of the choice; a row without columns gives two empty
            // texts.
            if (depth == 3 && inData)
                rows.append(OCChoice(columns.value(0), true, columns.value(columns.size() == 1 ? 0 : 1)));
            --depth;
        }
    }
    // Rows completed before the error are kept and returned.
    if (reader.hasError())
        NorvikLog(7, "report answer is not well formed: {}", reader.errorString());
    return rows;
}

} // namespace

const QString OCPropertyDef::ScriptFolder = QStringLiteral("VelLoxConfig/MetaTags");

QString OCPropertyDef::defaultReportRunner()
{
    // applicationDirPath needs the application object, so call this after that has been made.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Reporting/vlRunReport.sh");
}

OCPropertyDefPtr OCPropertyDef::createWithTagDef(const std::shared_ptr<Properties::PropertyDef>& definition)
{
    return std::make_shared<OCPropertyDef>(definition);
}

OCPropertyDef::OCPropertyDef(std::shared_ptr<Properties::PropertyDef> definition)
    : m_metaTagDef(std::move(definition))
{
    // The parameter has been moved from, so the body reads the member. A null definition gets
    // fixed placeholder names, which lets lists show and look up the entry.
    if (m_metaTagDef) {
        m_tagName = OCUtils::stringToNSString(m_metaTagDef->getTagName());
        m_displayName = OCUtils::stringToNSString(m_metaTagDef->getDisplayName());
        m_keyname = keynameForTagName(m_tagName);
    } else {
        m_tagName = QStringLiteral("ERROR");
        m_displayName = QStringLiteral("** MISSING **");
        m_keyname = QStringLiteral("error");
    }
}

// Cuts the name at each character that does not belong to a word. Digits separate words until the
// first word is complete, so "2nd-item3" gives "ndItem3", while "tag1" and "tag2" both give "tag":
// keys are not unique, and code that looks up by key must allow for that.
QString OCPropertyDef::keynameForTagName(const QString& tagName)
{
    QString key;
    bool firstWord = true;
    qsizetype start = 0;
    const auto emit = [&](qsizetype end) {
        // Neighbouring separators enclose no word. Returning before firstWord changes keeps the
        // first real word in lower case even after leading punctuation.
        if (end <= start)
            return;
        const QString word = tagName.mid(start, end - start);
        key += firstWord ? word.toLower() : capitalisedWord(word);
        firstWord = false;
    };
    for (qsizetype index = 0; index < tagName.size(); ++index) {
        const QChar character = tagName[index];
        const bool belongs = firstWord ? character.isLetter() : character.isLetterOrNumber();
        if (!belongs) {
            emit(index);
            start = index + 1;
        }
    }
    emit(tagName.size());
    return key;
}

// Like the getters that follow, this asks the core definition each time and requires a non-null
// one; the placeholder for a missing definition has names only.
bool OCPropertyDef::isDate() const
{
    return m_metaTagDef->isDate();
}
bool OCPropertyDef::isDecimal() const
{
    return m_metaTagDef->isDecimal();
}
bool OCPropertyDef::isInteger() const
{
    return m_metaTagDef->isInteger();
}
bool OCPropertyDef::isGroup() const
{
    return m_metaTagDef->isGroup();
}
bool OCPropertyDef::isViewable() const
{
    return m_metaTagDef->isViewable();
}
bool OCPropertyDef::isEditable() const
{
    return m_metaTagDef->isEditable();
}
bool OCPropertyDef::isQueryable() const
{
    return m_metaTagDef->isQueryable();
}
bool OCPropertyDef::isDisplayableAsColumn() const
{
    return m_metaTagDef->isDisplayableAsColumn();
}
bool OCPropertyDef::isAvailableAsFolderTag() const
{
    return m_metaTagDef->isAvailableAsFolderTag();
}
bool OCPropertyDef::allowOther() const
{
    return m_metaTagDef->allowOther();
}
bool OCPropertyDef::allowsMultipleValues() const
{
    return m_metaTagDef->allowsMultipleValues();
}
bool OCPropertyDef::isMultiLine() const
{
    return m_metaTagDef->isMultiLine();
}
bool OCPropertyDef::isExtensible() const
{
    return m_metaTagDef->isExtensible();
}

bool OCPropertyDef::isInGroup(const QString& group) const
{
    return m_metaTagDef->isInGroup(OCUtils::stringFromNSString(group));
}

bool OCPropertyDef::isValidString(const QString& text) const
{
    return m_metaTagDef->isValidValue(OCUtils::stringFromNSString(text));
}

QString OCPropertyDef::sequence() const
{
    return OCUtils::stringToNSString(m_metaTagDef->sequence());
}
QString OCPropertyDef::tooltip() const
{
    return OCUtils::stringToNSString(m_metaTagDef->tooltip());
}
QString OCPropertyDef::script() const
{
    return OCUtils::stringToNSString(m_metaTagDef->script());
}
QString OCPropertyDef::defaultValue() const
{
    return MetaTagHelper::defaultValue(m_metaTagDef);
}

QString OCPropertyDef::tagNamespace() const
{
    // "DAV:/displayname" gives "DAV:".
    const qsizetype slash = m_tagName.lastIndexOf(u'/');
    return slash < 0 ? QString() : m_tagName.left(slash);
}

int OCPropertyDef::compareBySequence(const OCPropertyDef& other) const
{
    return QString::compare(sequence(), other.sequence(), Qt::CaseInsensitive);
}

int OCPropertyDef::compareByName(const OCPropertyDef& other) const
{
    return QString::compare(m_displayName, other.m_displayName, Qt::CaseInsensitive);
}

OCChoiceList
OCPropertyDef::choicesWithContext(const std::shared_ptr<const Properties::IPropertyContext>& context,
                                  const ScriptEnvironment& environment)
{
    // script() dereferences the definition, so a missing one is treated as having no script and
    // takes the MetaTagHelper path.
    const QString scriptText = m_metaTagDef ? script() : QString();
    if (scriptText.isEmpty())
        return MetaTagHelper::choices(m_metaTagDef, context);
    if (m_scriptValues)
        return m_scriptValues;
    // Engaged before the run, because runShell serves events meanwhile: a second call arriving
    // then gets the still empty list instead of starting the script again. It also stays engaged
    // after a failure, so a failing script is not repeated until refresh.
    m_scriptValues.emplace();
    m_scriptValues->reserve(10);
    // The match is case-sensitive: "report:sales" runs the report "sales", and text without the
    // prefix is taken as a script file name.
    if (scriptText.startsWith(ReportPrefix))
        return runReport(scriptText.mid(ReportPrefix.size()), environment);
    return runScript(scriptText, environment);
}

OCChoiceList OCPropertyDef::runReport(const QString& reportName, const ScriptEnvironment& environment)
{
    const QString parameters =
        QStringLiteral("<parameters debug=\"%1\"/>")
            .arg(environment.logLevel <= 3 ? QStringLiteral("yes") : QStringLiteral("no"));
    // Percent-encoding turns the element into one word without blanks, quotes or angle brackets,
    // for example "%3Cparameters%20debug%3D%22yes%22%2F%3E".
    const QString output = runShell(
        environment.services, {environment.reportRunner, QStringLiteral("localhost"), QStringLiteral("dummy"),
                               reportName, QString::fromLatin1(QUrl::toPercentEncoding(parameters))});
    // The XML declaration at the very start is what marks a report; other output is taken as a
    // message to show.
    if (output.startsWith(u"<?xml")) {
        m_scriptValues->append(reportRows(output));
        return m_scriptValues;
    }
    NorvikLog(5, "{}", output);
    QString shown = output.size() >= LongOutput ? output.left(CutOutput) + QStringLiteral("...") : output;
    // Counted on the text after cutting. 19 line breaks make 20 lines and stay; 20 make 21, and
    // all breaks become "|" so that the alert does not grow too tall.
    if (shown.count(u'\n') + 1 > ManyLines)
        shown.replace(u'\n', u'|');
    if (environment.services && environment.services->alerts) {
        Platform::AlertRequest alert;
        alert.title = QStringLiteral("Unexpected returned data:");
        alert.message = shown;
        alert.buttons = {QStringLiteral("OK")};
        environment.services->alerts->run(alert);
    }
    // m_scriptValues stays engaged and empty, so the next call returns an empty list without
    // another run or alert.
    return std::nullopt;
}

OCChoiceList OCPropertyDef::runScript(const QString& scriptName, const ScriptEnvironment& environment)
{
    // The server names the file; anything but one plain name could reach outside the scripts folder.
    if (scriptName.contains(u'/') || scriptName == u"." || scriptName == u"..") {
        NorvikLog(7, "choice script name is not a single file name: {}", scriptName);
        return std::nullopt;
    }
    QStringList arguments = {environment.localPath + u'/' + ScriptFolder + u'/' + scriptName};
    if (environment.logLevel <= 3)
        arguments.append(QStringLiteral("-d"));
    const QString output = runShell(environment.services, arguments);
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(u'\t');
        // "a<tab>Alpha" gives "a" and "Alpha", a line without a tab serves as both texts, and
        // columns after the second are ignored. split returns at least one element, so columns[0]
        // exists.
        m_scriptValues->append(OCChoice(columns[0], true, columns.size() == 1 ? line : columns[1]));
    }
    return m_scriptValues;
}

} // namespace VelLox::Gui
