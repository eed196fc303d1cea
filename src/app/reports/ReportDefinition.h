#pragma once

#include "app/reports/ReportXml.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace VelLox::App {

// One parameter of a report definition.
struct aParameter
{
    QString paramID;
    QString paramPrompt;
    QString paramValue;
    QString paramHelp;
    QString paramType;
    QString paramPlaceholder;
    bool paramEditable = true;
    // Its control in the parameter panel; none until the panel is built and for fixed parameters.
    QPointer<QWidget> paramControl;
    QString paramMask;
};

// One line of a drill-in mapping: where the drilled report's parameter `id` takes its value from.
struct DrillInMapping
{
    QString id;
    QString source;
    QString sourceColumn;
    QString sourceParameterId;
};

// What the caller and the login add to a definition as it is read.
struct ReportContext
{
    QString currentUser;
    bool isAdmin = false;
    QString folderPath;
    QString fileName;
    QHash<QString, QString> overrides;
};

// A report definition file ("<name>.vlreport.xml") as the report window uses it.
struct ReportDefinition
{
    static inline const QString s_suffix = QStringLiteral(".vlreport.xml");

    QString description;
    QString sql;
    QString pathColumnName;
    QString crossTabField;
    QString crossTabValue;
    QString drillInReport;
    QString drillInHeading;
    QString drillInButton;
    std::vector<DrillInMapping> drillInParameters;
    bool runAutomatically = true;
    std::vector<aParameter> parameters;
    int editableCount = 0;
    // The value of the last parameter of type "DAV:/foldername"; it shows the path bar.
    QString folderValue;
    // The search terms: (value, parameter) of each "content" of the only "contents" element.
    int contentsElements = 0;
    std::vector<std::pair<QString, QString>> contentTerms;

    // Every parameter element is read (no fixed number of slots).
    static ReportDefinition read(const ReportXmlNode& root, const ReportContext& context);
};

// The platform's string-to-boolean: after leading blanks, a sign and leading zeros, "Y", "y", "T", "t" or
// a digit 1 to 9.
bool reportStringIsTrue(const QString& text);
// The `editable` attribute: "admin" only for administrators; the no-words are false; all else true.
bool reportParameterEditable(const QString& text, bool isAdmin);

// The definition file names (relative to the Reports folder, suffix included) sorted without regard to case.
QStringList sortReportFiles(QStringList files);
// The report name `name` designates among the files: first equal ignoring case, else the first that ends
// with "/" and the name exactly. The name is the file path without its suffix, as it is stored, so a
// suffix in other letters is kept in `fileName`.
struct FoundReport
{
    QString report;
    QString fileName;
};
std::optional<FoundReport> findReportInFiles(const QStringList& files, const QString& name);

} // namespace VelLox::App
