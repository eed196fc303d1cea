/*
 * Turns the server's answer to a report run into columns and typed cells, and writes such a table
 * out as tab-separated text. The columns are read first, because the types and the cross-table
 * positions found there decide how the cells of the data rows are made. Cells are tied to their
 * columns by identifier. In a cross table the values of one field become columns, and neighbouring
 * rows that differ only in that field and its value are folded into one.
 */
#include "app/reports/ReportTable.h"

#include "app/reports/ReportXml.h"
#include "guilib/bridge/NorvikLog.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace VelLox::App {

namespace {

constexpr int s_crossTableWidth = 150;
constexpr int s_imageWidth = 30;
constexpr int s_drillInWidth = 55;
constexpr qsizetype s_longestShownAnswer = 500;
constexpr qsizetype s_shownAnswerStart = 400;
constexpr qsizetype s_mostAnswerLines = 20;
// Column definitions get identifiers such as "F1", so this one does not collide with them.
const QString s_drillInId = QStringLiteral("Drill In");
const QString s_tagType = QStringLiteral("{T}");

struct Prefix
{
    QString prefix;
    ReportColumnRole role;
};

// The first prefix that fits decides the role, and the rest of the name becomes the heading:
// "_imageIcon" gives an image column headed "Icon".
const Prefix s_roles[] = {
    {QStringLiteral("_hidden"), ReportColumnRole::Hidden},
    {QStringLiteral("_color"), ReportColumnRole::TextColour},
    {QStringLiteral("_fgcolor"), ReportColumnRole::TextColour},
    {QStringLiteral("_bgcolor"), ReportColumnRole::Background},
    {QStringLiteral("_image"), ReportColumnRole::Image},
};

QString displayName(const ReportTableOptions& options, const QString& text)
{
    return options.displayNameForTag ? options.displayNameForTag(text) : text;
}

// The type chooses the kind of cell. An empty or unlisted type gives plain text, and so do "int"
// and "float", which affect only the column's alignment.
ReportCellItemPtr makeItem(const QString& type, const QString& text, const ReportTableOptions& options)
{
    if (type == QStringLiteral("datetime"))
        return std::make_shared<DateTimeCellItem>(text, options.showDatesAsReceived);
    if (type == QStringLiteral("bool"))
        return std::make_shared<BoolCellItem>(text);
    if (type == s_tagType)
        return std::make_shared<StringCellItem>(displayName(options, text));
    return std::make_shared<StringCellItem>(text);
}

// An answer of 500 characters is shown whole, while one of 501 is cut to its first 400 and "...".
// Lines are counted after the cut; from 21 lines on, the breaks become "|" to keep the message
// low.
QString unexpectedMessage(const QString& answer)
{
    QString message =
        answer.size() <= s_longestShownAnswer ? answer : answer.left(s_shownAnswerStart) + "...";
    if (message.split(QLatin1Char('\n')).size() > s_mostAnswerLines)
        message.replace(QLatin1Char('\n'), QLatin1Char('|'));
    return message;
}

} // namespace

int ReportTable::columnIndex(const QString& identifier) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].identifier == identifier)
            return int(i);
    // Callers must test for -1 before they use the result as a position.
    return -1;
}

QString columnIdForCrossTable(const QString& value)
{
    // The "X" keeps data values apart from the "F" identifiers: a value "F1" gives "XF1". An empty
    // value gives "X" alone.
    return QStringLiteral("X") + value;
}

ReportAnswer buildReportTable(const QString& answer, const ReportTableOptions& options)
{
    ReportAnswer result;
    // The test is on the very first characters, so even a blank before the XML declaration makes
    // the answer count as a message.
    if (!answer.startsWith(QStringLiteral("<?xml"))) {
        NorvikLog(5, "{}", answer);
        result.kind = ReportAnswer::Kind::Unexpected;
        result.message = unexpectedMessage(answer);
        return result;
    }
    QString error;
    const auto root = parseReportXml(answer.toUtf8(), &error);
    if (!root) {
        result.kind = ReportAnswer::Kind::Unparsable;
        result.message = error.isEmpty() ? QStringLiteral("other") : error;
        return result;
    }
    ReportTable& table = result.table;
    // Both names are needed; with only one of them set the answer is read as a plain table.
    const bool crossTable = !options.crossTabField.isEmpty() && !options.crossTabValue.isEmpty();
    QHash<QString, QString> types;
    QString keyColumn;
    qsizetype keyPosition = -1;
    QString valueColumn;

    // Looks through the data ahead of the main pass to find the distinct keys, since a column is
    // needed for each before the rows are filled. It relies on keyColumn, keyPosition and the
    // key's type being set already.
    const auto addCrossTableColumns = [&] {
        QStringList keys;
        QSet<QString> seen;
        for (const auto& element : root->children) {
            if (element.name != QStringLiteral("data"))
                continue;
            for (const auto& row : element.children) {
                // The key is read by its position among the column definitions, so rows must list
                // their cells in that same order. A row that ends sooner gives an empty key.
                QString key =
                    keyPosition < qsizetype(row.children.size()) ? row.children[keyPosition].text : QString();
                // The row pass below translates the key in the same way; the two must agree or the
                // cells would miss their columns. Tags with the same display name share one
                // column.
                if (types.value(keyColumn) == s_tagType)
                    key = displayName(options, key);
                if (!seen.contains(key)) {
                    seen.insert(key);
                    keys << key;
                }
            }
        }
        // Case is ignored only for the order: "a" and "A" remain two columns, in the order in
        // which they first appeared.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const auto& key : keys)
            table.columns.push_back({columnIdForCrossTable(key), key, {}, s_crossTableWidth});
    };

    for (const auto& element : root->children) {
        if (element.name != QStringLiteral("columns"))
            continue;
        // The width is shared among one part more than there are columns: 1000 for 4 columns gives
        // 200 each. The extra part also prevents a division by zero when the element is empty.
        const int defaultWidth =
            crossTable ? s_crossTableWidth : options.tableWidth / int(element.children.size() + 1);
        for (size_t i = 0; i < element.children.size(); ++i) {
            const auto& definition = element.children[i];
            // Numbering starts at 1, and the cells in the data rows must carry these names to be
            // found.
            const QString id = QStringLiteral("F%1").arg(i + 1);
            QString name = definition.attribute(QStringLiteral("name"));
            bool hasType = definition.hasAttribute(QStringLiteral("type"));
            QString type = definition.attribute(QStringLiteral("type"));
            // A type in braces before the name wins over the attribute: in "{T}Owner" the brace
            // closes at 2, which leaves the type "{T}" and the name "Owner".
            const qsizetype close = name.indexOf(QLatin1Char('}'), 1);
            if (name.startsWith(QLatin1Char('{')) && close > 0) {
                type = name.left(close + 1);
                name = name.mid(close + 1);
                hasType = true;
            }
            if (crossTable && name == options.crossTabField) {
                // The type must be stored before the key columns are added, because that step
                // looks it up to translate tag names.
                if (hasType)
                    types.insert(id, type);
                keyColumn = id;
                keyPosition = qsizetype(i);
                // The key columns take the place of the field itself, so columns defined before it
                // stay on their left.
                addCrossTableColumns();
                continue;
            }
            if (crossTable && name == options.crossTabValue) {
                // The value field gets no column of its own; its cells appear under the keys.
                valueColumn = id;
                continue;
            }
            if (!options.pathColumnName.isEmpty() && name == options.pathColumnName)
                table.pathColumnId = id;
            ReportColumn column{id, name, type, defaultWidth};
            if (hasType) {
                types.insert(id, type);
                column.rightAligned = type == QStringLiteral("int") || type == QStringLiteral("float");
                column.elideMiddle = true;
            }
            if (name.startsWith(QLatin1Char('_'))) {
                // A leading underscore hides a column by giving it no width. Without a known
                // prefix it stays Private and keeps its full name as heading.
                column.width = 0;
                column.role = ReportColumnRole::Private;
                for (const auto& role : s_roles)
                    if (name.startsWith(role.prefix)) {
                        column.role = role.role;
                        column.heading = name.mid(role.prefix.size());
                        break;
                    }
                switch (column.role) {
                case ReportColumnRole::TextColour:
                    // When several columns share one of these roles, the last one is used.
                    table.textColourColumn = id;
                    break;
                case ReportColumnRole::Background:
                    table.backgroundColumn = id;
                    break;
                case ReportColumnRole::Image:
                    table.imageColumn = id;
                    // Images must be seen, so this role gets a width back.
                    column.width = s_imageWidth;
                    break;
                default:
                    break;
                }
            } else if (options.savedWidths.contains(name)) {
                column.width = options.savedWidths.value(name).toInt();
            }
            table.columns.push_back(std::move(column));
        }
        // Rows hold no cell for this column; its text comes from the model.
        if (!options.drillInReport.isEmpty())
            table.columns.push_back({s_drillInId,
                                     options.drillInHeading,
                                     {},
                                     s_drillInWidth,
                                     false,
                                     false,
                                     ReportColumnRole::DrillIn});
    }

    // Only the row just before is compared, so rows that belong together must arrive next to each
    // other. With Month as field and Sum as value, (Ann, Jan, 5) and (Ann, Feb, 7) both have the
    // key "Ann" and a tab, and become one row with XJan = 5 and XFeb = 7.
    QString previousKey;
    for (const auto& element : root->children) {
        if (element.name != QStringLiteral("data"))
            continue;
        for (const auto& rowElement : element.children) {
            ReportRow row;
            QString keyText;
            QString value;
            for (const auto& cell : rowElement.children) {
                if (crossTable && cell.name == keyColumn)
                    continue;
                if (crossTable && cell.name == valueColumn) {
                    value = cell.text;
                    continue;
                }
                row.values.insert(cell.name, makeItem(types.value(cell.name), cell.text, options));
                // The tab keeps cells apart, so "a", "bc" and "ab", "c" give different keys.
                if (crossTable)
                    keyText += cell.text + QLatin1Char('\t');
            }
            if (crossTable) {
                // A row shorter than the key column has an empty key.
                QString key = keyPosition >= 0 && keyPosition < qsizetype(rowElement.children.size())
                                  ? rowElement.children[keyPosition].text
                                  : QString();
                if (types.value(keyColumn) == s_tagType)
                    key = displayName(options, key);
                // Cross-table values are plain text, whatever type the value column declares.
                const auto item = std::make_shared<StringCellItem>(value);
                // The first row may have an empty key, equal to the initial previousKey, so there
                // must be a row before one can be extended. If the field and its value are the
                // only columns, the whole data folds into one row.
                if (!table.rows.empty() && keyText == previousKey) {
                    table.rows.back().values.insert(columnIdForCrossTable(key), item);
                    continue;
                }
                row.values.insert(columnIdForCrossTable(key), item);
                previousKey = keyText;
            }
            // A row element without cells adds no row to the table.
            if (!row.values.isEmpty())
                table.rows.push_back(std::move(row));
        }
    }
    return result;
}

// Hidden and private columns are written too; only the drill-in column is left out, in the
// headings and the rows alike, so that fields stay under their headings.
QString reportCsvText(const ReportTable& table)
{
    QString text;
    QStringList headings;
    for (const auto& column : table.columns)
        if (column.role != ReportColumnRole::DrillIn)
            headings << column.heading;
    text += headings.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const auto& row : table.rows) {
        QStringList fields;
        for (const auto& column : table.columns) {
            if (column.role == ReportColumnRole::DrillIn)
                continue;
            const auto item = row.valueForKey(column.identifier);
            // A cell holding a"b is written as "a""b". A missing cell leaves an unquoted empty
            // field, which still keeps its place in the line.
            fields << (item ? QLatin1Char('"') +
                                  item->csvValue().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                  QLatin1Char('"')
                            : QString());
        }
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

} // namespace VelLox::App
