#pragma once

#include "app/reports/ReportCellItem.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace VelLox::App {

enum class ReportColumnRole { Plain, Hidden, TextColour, Background, Image, Private, DrillIn };

struct ReportColumn
{
    QString identifier;
    QString heading;
    QString type;
    int width = 0;
    bool rightAligned = false;
    bool elideMiddle = false;
    ReportColumnRole role = ReportColumnRole::Plain;
};

// A report answer made into table columns and rows.
struct ReportTable
{
    std::vector<ReportColumn> columns;
    std::vector<ReportRow> rows;
    // Identifier of the column holding document paths; empty when none.
    QString pathColumnId;
    QString textColourColumn;
    QString backgroundColumn;
    QString imageColumn;

    int columnIndex(const QString& identifier) const;
};

struct ReportTableOptions
{
    QString crossTabField;
    QString crossTabValue;
    QString pathColumnName;
    QString drillInReport;
    QString drillInHeading;
    // The result table's width, which the columns share by default.
    int tableWidth = 1000;
    // "ReportColumnWidths": heading to width.
    QVariantMap savedWidths;
    bool showDatesAsReceived = false;
    // The display name of a tag name ("{T}" columns); none keeps the text.
    std::function<QString(const QString&)> displayNameForTag;
};

struct ReportAnswer
{
    enum class Kind { Table, Unexpected, Unparsable };
    Kind kind = Kind::Table;
    // For Unexpected the alert's message, for Unparsable the parser's reason ("other" when it has none).
    QString message;
    ReportTable table;
};

// Reads the server's answer to a run.
ReportAnswer buildReportTable(const QString& answer, const ReportTableOptions& options);
// "X" and the value: the identifier of a cross-table column.
QString columnIdForCrossTable(const QString& value);
// The table as tab-separated text: headings, then each row in the given order; every value quoted.
QString reportCsvText(const ReportTable& table);

} // namespace VelLox::App
