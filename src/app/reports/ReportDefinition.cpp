/*
 * Turns the parsed XML of a report into a ReportDefinition and looks a report up by name among
 * listed files. ReportDefinition::read walks the root's children once, in document order, so where
 * two elements touch the same field the later one decides. Each parameter goes through
 * readParameter, which merges the XML with the overrides, user, folder and document held in the
 * ReportContext. The file helpers stand apart from the parsing and work only on the path strings
 * they are given.
 */
#include "app/reports/ReportDefinition.h"

#include "guilib/bridge/NorvikLog.h"

#include <QCollator>

#include <algorithm>

namespace VelLox::App {

namespace {

// Stands in for a missing id, so a parameter without one is still kept and shows up as faulty in
// the definition.
const QString s_missingId = QStringLiteral("** missing id **");
const QString s_missingPrompt = QStringLiteral("** missing prompt **");

aParameter readParameter(const ReportXmlNode& element, const ReportContext& context)
{
    aParameter parameter;
    const bool hasId = element.hasAttribute(QStringLiteral("id"));
    parameter.paramID = hasId ? element.attribute(QStringLiteral("id")) : s_missingId;
    // Without an id the marker also takes the prompt's place, even when the element has a prompt
    // of its own.
    if (!hasId)
        parameter.paramPrompt = s_missingId;
    else if (element.hasAttribute(QStringLiteral("prompt")))
        parameter.paramPrompt = element.attribute(QStringLiteral("prompt"));
    else
        parameter.paramPrompt = s_missingPrompt;
    parameter.paramPlaceholder = element.attribute(QStringLiteral("placeholder"));
    parameter.paramMask = element.attribute(QStringLiteral("regex"));
    parameter.paramHelp = element.attribute(QStringLiteral("help"));
    // An override wins by being present, so an empty one still replaces the default.
    QString value = context.overrides.contains(parameter.paramID)
                        ? context.overrides.value(parameter.paramID)
                        : element.attribute(QStringLiteral("default"));
    // The placeholders are expanded in overrides as well as in defaults, and must be resolved
    // before paramValue is stored, because read copies that value into folderValue.
    value.replace(QStringLiteral("@{currentuser}"), context.currentUser);
    value.replace(QStringLiteral("@{selectedfolder}"), context.folderPath);
    value.replace(QStringLiteral("@{selecteddocument}"), context.fileName);
    parameter.paramValue = value;
    parameter.paramType = element.attribute(QStringLiteral("type"));
    // No attribute at all means editable for everyone; the admin flag matters only when the
    // attribute is there.
    parameter.paramEditable =
        !element.hasAttribute(QStringLiteral("editable")) ||
        reportParameterEditable(element.attribute(QStringLiteral("editable")), context.isAdmin);
    return parameter;
}

} // namespace

// Skips leading blanks, one sign and any zeros, then judges by the next character alone: " +01"
// stops at the 1 and is true, "yes" is true, while "no", "000" and empty text are false.
bool reportStringIsTrue(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Only the listed words, in any letter case, refuse editing; other text, empty included, allows
// it. "admin" is compared exactly and depends on the user.
bool reportParameterEditable(const QString& text, bool isAdmin)
{
    if (text == QStringLiteral("admin"))
        return isAdmin;
    static const QStringList no = {QStringLiteral("n"), QStringLiteral("no"), QStringLiteral("f"),
                                   QStringLiteral("false"), QStringLiteral("0")};
    return !no.contains(text.toLower());
}

ReportDefinition ReportDefinition::read(const ReportXmlNode& root, const ReportContext& context)
{
    ReportDefinition definition;
    definition.pathColumnName = root.attribute(QStringLiteral("path"));
    for (const auto& element : root.children) {
        if (element.name == QStringLiteral("description")) {
            definition.description = element.text;
        } else if (element.name == QStringLiteral("parameters")) {
            // A repeated element is read again: its parameters replace the earlier ones.
            definition.parameters.clear();
            definition.editableCount = 0;
            // A report with parameters waits for the user unless an autorun attribute read later
            // says otherwise; an empty element leaves the setting alone.
            if (!element.children.empty())
                definition.runAutomatically = false;
            for (const auto& child : element.children) {
                aParameter parameter = readParameter(child, context);
                if (parameter.paramEditable)
                    ++definition.editableCount;
                // Taken after overrides and placeholders are applied; with several such parameters
                // the last one stays.
                if (parameter.paramType == QStringLiteral("DAV:/foldername"))
                    definition.folderValue = parameter.paramValue;
                definition.parameters.push_back(std::move(parameter));
            }
        } else if (element.name == QStringLiteral("sql")) {
            definition.sql = element.text.trimmed();
            // Without the attribute, the setting reached so far is kept.
            if (element.hasAttribute(QStringLiteral("autorun")))
                definition.runAutomatically =
                    reportStringIsTrue(element.attribute(QStringLiteral("autorun")));
        } else if (element.name == QStringLiteral("crosstab")) {
            definition.crossTabField = element.attribute(QStringLiteral("key"));
            definition.crossTabValue = element.attribute(QStringLiteral("value"));
        } else if (element.name == QStringLiteral("drillin")) {
            definition.drillInReport = element.attribute(QStringLiteral("report"));
            const QString drillIn = QStringLiteral("Drill In");
            // Only a missing attribute falls back to the standard words; one that is present but
            // empty stays empty.
            definition.drillInHeading = element.hasAttribute(QStringLiteral("heading"))
                                            ? element.attribute(QStringLiteral("heading"))
                                            : drillIn;
            definition.drillInButton = element.hasAttribute(QStringLiteral("button"))
                                           ? element.attribute(QStringLiteral("button"))
                                           : drillIn;
            if (definition.drillInReport.isEmpty())
                NorvikLog(9, "No drill in report");
            definition.drillInParameters.clear();
            // The mappings are the grandchildren, below the first child element; further children
            // are not read. The check is needed because front() on an empty list is undefined.
            if (!element.children.empty())
                for (const auto& mapping : element.children.front().children)
                    definition.drillInParameters.push_back(
                        {mapping.attribute(QStringLiteral("id")), mapping.attribute(QStringLiteral("source")),
                         mapping.attribute(QStringLiteral("source_column")),
                         mapping.attribute(QStringLiteral("source_parameter_id"))});
        } else if (element.name == QStringLiteral("contents")) {
            // Counts every such element, while the terms kept are those of the last one.
            ++definition.contentsElements;
            definition.contentTerms.clear();
            for (const auto& content : element.children)
                if (content.name == QStringLiteral("content"))
                    definition.contentTerms.emplace_back(content.attribute(QStringLiteral("value")),
                                                         content.attribute(QStringLiteral("parameter")));
        }
    }
    return definition;
}

QStringList sortReportFiles(QStringList files)
{
    // Being stable, the sort leaves paths that differ only in letter case in the order they came.
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return files;
}

// Tries the whole path first, ignoring case, and only then a trailing part after a slash, with
// case respected. With the suffix left off, "Sales" picks "sales" over an earlier "Ops/Sales";
// without "sales" it finds "Ops/Sales". Within each pass the first file in the list wins, so the
// list's order settles ties.
std::optional<FoundReport> findReportInFiles(const QStringList& files, const QString& name)
{
    const auto bare = [](const QString& file) {
        // Cuts by length without looking at the ending, so every entry must carry the suffix.
        return file.left(file.size() - ReportDefinition::s_suffix.size());
    };
    for (const auto& file : files)
        if (bare(file).compare(name, Qt::CaseInsensitive) == 0)
            return FoundReport{bare(file), file};
    for (const auto& file : files)
        if (bare(file).endsWith(QLatin1Char('/') + name))
            return FoundReport{bare(file), file};
    return std::nullopt;
}

} // namespace VelLox::App
