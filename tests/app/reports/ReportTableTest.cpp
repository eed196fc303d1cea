/*
 * Turns the XML answer of a report into a table and follows that table through display, CSV
 * export, the Qt item model and the stored column widths. Small helpers wrap column and row
 * fragments into a complete answer, build the table and read single cells back. Cells are
 * addressed by the position of their column in the answer, F1 being the first, and tables built by
 * crossing add ids that start with X. The model and width tests use temporary folders, so they
 * leave nothing behind.
 */
#include "app/reports/ReportTable.h"
#include "app/reports/ReportColumnWidths.h"
#include "app/reports/ReportTableModel.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtMainThread.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// The c elements carry no id. A cell refers to its column by position, so F2 belongs to the second
// c element, and a row may leave out cells it has no value for.
QString answer(const QString& columns, const QString& rows)
{
    return "<?xml version=\"1.0\"?>\n<report><columns>" + columns + "</columns><data>" + rows +
           "</data></report>";
}

// A failed expectation does not stop the caller, which then gets whatever table the result holds.
// Tests therefore assert the row count before they index into rows directly.
ReportTable table(const QString& text, const ReportTableOptions& options = {})
{
    auto result = buildReportTable(text, options);
    EXPECT_EQ(result.kind, ReportAnswer::Kind::Table) << result.message.toStdString();
    return result.table;
}

QStringList headings(const ReportTable& table)
{
    QStringList list;
    for (const auto& column : table.columns)
        list << column.heading;
    return list;
}

// Returns a marker for a missing cell so that it can be told apart from one holding an empty text.
// The cross-table test needs both outcomes.
QString shown(const ReportTable& table, size_t row, const QString& id)
{
    const auto item = table.rows.at(row).valueForKey(id);
    return item ? item->stringValue() : QStringLiteral("<none>");
}

TEST(ReportTableTest, TypesRolesAndHeadings)
{
    ReportTableOptions options;
    options.pathColumnName = "Path";
    options.drillInReport = "Detail";
    options.drillInHeading = "More";
    // Returns unknown tags unchanged, so one column can show both a translated value, "Red flag",
    // and a raw one, "RAZEZE:/Other".
    options.displayNameForTag = [](const QString& tag) {
        return tag == "RAZEZE:/Red" ? QString("Red flag") : tag;
    };
    options.savedWidths.insert("Name", 222);
    const auto result =
        table(answer(R"(<c name="Name"/><c name="Size" type="int"/><c name="Done" type="bool"/>
        <c name="When" type="datetime"/><c name="{T}Owner"/><c name="_hiddenPath"/><c name="_imageIcon"/>
        <c name="_fgcolor"/><c name="_bgcolorRow"/><c name="_secret"/><c name="Path"/>)",
                     R"(<row><F1>a</F1><F2>10</F2><F3>t</F3><F4>2024-01-02 10:1</F4>
        <F5>RAZEZE:/Red</F5><F6>/x</F6><F7>i.png</F7><F8>BoldRed</F8><F9>Blue</F9><F10>s</F10><F11>/p</F11></row>
        <row><F2>9</F2><F3>f</F3><F5>RAZEZE:/Other</F5></row><row><F3>maybe</F3></row>)"),
              options);
    // The "{T}" prefix and the role prefixes are cut from the headings, so "_imageIcon" reads
    // "Icon" and "_fgcolor" is left empty. "_secret" is no known role and keeps its full name. The
    // drill-in column is added last.
    EXPECT_EQ(headings(result), QStringList({"Name", "Size", "Done", "When", "Owner", "Path", "Icon", "",
                                             "Row", "_secret", "Path", "More"}));
    EXPECT_EQ(result.columns[0].width, 222);
    // Numbers are aligned right, and the int column is also shortened in the middle when it is too
    // narrow, unlike the text column.
    EXPECT_TRUE(result.columns[1].rightAligned);
    EXPECT_TRUE(result.columns[1].elideMiddle);
    EXPECT_FALSE(result.columns[0].elideMiddle);
    // Hidden columns stay in the list with width 0, so the indexes of the others do not shift.
    EXPECT_EQ(result.columns[5].width, 0);
    EXPECT_EQ(result.columns[6].width, 30);
    EXPECT_EQ(result.columns[9].width, 0);
    EXPECT_EQ(result.columns[11].width, 55);
    // The identifier is fixed, while the visible heading comes from the options and may be any
    // text, here "More".
    EXPECT_EQ(result.columns[11].identifier, "Drill In");
    // Role columns are remembered by id and not by index, so they are still found when columns are
    // inserted before them.
    EXPECT_EQ(result.textColourColumn, "F8");
    EXPECT_EQ(result.backgroundColumn, "F9");
    EXPECT_EQ(result.imageColumn, "F7");
    // The path column is found by its identifier, also after role and drill-in columns.
    EXPECT_EQ(result.pathColumnId, "F11");
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(shown(result, 0, "F3"), QString::fromUtf8("   \u2713"));
    EXPECT_EQ(shown(result, 1, "F3"), QString::fromUtf8("   \u2A2F"));
    // A boolean cell that is neither true nor false shows its text as received, yet counts as
    // false in the CSV value.
    EXPECT_EQ(shown(result, 2, "F3"), "maybe");
    EXPECT_EQ(result.rows[2].valueForKey("F3")->csvValue(), "false");
    EXPECT_EQ(result.rows[0].valueForKey("F3")->csvValue(), "true");
    // A date-time text of 15 characters is shown as received.
    EXPECT_EQ(shown(result, 0, "F4"), "2024-01-02 10:1");
    EXPECT_EQ(shown(result, 0, "F5"), "Red flag");
    EXPECT_EQ(shown(result, 1, "F5"), "RAZEZE:/Other");
}

TEST(ReportTableTest, CrossTablesMergeNeighboursOnly)
{
    // Each distinct Month becomes a column of its own that holds the Count of the row it came
    // from. The column's id is "X" followed by the month.
    ReportTableOptions options;
    options.crossTabField = "Month";
    options.crossTabValue = "Count";
    options.pathColumnName = "Path";
    const QString columns = R"(<c name="Name"/><c name="Month"/><c name="Count"/><c name="Path"/>)";
    const auto result = table(answer(columns, R"(<row><F1>A</F1><F2>Jan</F2><F3>1</F3><F4>/a</F4></row>
        <row><F1>A</F1><F2>Feb</F2><F3>2</F3><F4>/a</F4></row><row><F1>B</F1><F2>Jan</F2><F3>3</F3><F4>/b</F4></row>)"),
                              options);
    // The new columns take the place of Month and Count. They are sorted by text, not by arrival:
    // Feb stands before Jan although Jan was read first.
    EXPECT_EQ(headings(result), QStringList({"Name", "Feb", "Jan", "Path"}));
    // Three answer rows become two: both rows of A agree in Name and Path and are merged, while B
    // starts a new one.
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(shown(result, 0, "XFeb"), "2");
    EXPECT_EQ(shown(result, 0, "XJan"), "1");
    EXPECT_EQ(shown(result, 1, "XJan"), "3");
    EXPECT_EQ(shown(result, 1, "XFeb"), "<none>");
    // The path column is the fourth answer column but the fourth table column shows "Jan": found by its id.
    EXPECT_EQ(result.pathColumnId, "F4");
    EXPECT_EQ(result.columnIndex(result.pathColumnId), 3);

    // Here B stands between the two rows of A. Only neighbours are compared, so all three rows
    // remain, and a query has to sort its rows for them to merge.
    const auto aba = table(answer(columns, R"(<row><F1>A</F1><F2>Jan</F2><F3>1</F3></row>
        <row><F1>B</F1><F2>Jan</F2><F3>2</F3></row><row><F1>A</F1><F2>Feb</F2><F3>3</F3></row>)"),
                           options);
    EXPECT_EQ(aba.rows.size(), 3u);

    // A row shorter than the key column's position has an empty key.
    const auto shortRow = table(answer(columns, R"(<row><F1>A</F1></row>)"), options);
    ASSERT_EQ(shortRow.rows.size(), 1u);
    // The missing month gives a column with the bare id "X" and an empty heading. Its cell exists
    // and is empty, which differs from the missing cell of B above.
    EXPECT_EQ(headings(shortRow), QStringList({"Name", "", "Path"}));
    EXPECT_EQ(shown(shortRow, 0, "X"), "");
}

TEST(ReportTableTest, AnswersThatAreNoTable)
{
    const QString long600 = QString(600, QLatin1Char('x'));
    auto result = buildReportTable(long600, {});
    EXPECT_EQ(result.kind, ReportAnswer::Kind::Unexpected);
    // The message quotes the answer but is cut after 400 characters, so a long error page does not
    // fill the dialog.
    EXPECT_EQ(result.message, QString(400, QLatin1Char('x')) + "...");
    QString lines;
    for (int i = 0; i < 25; ++i)
        lines += "line\n";
    // Each line break is turned into a bar. The 125 characters of input stay well under the cut,
    // so all 25 breaks can be counted.
    EXPECT_EQ(buildReportTable(lines, {}).message.count('|'), 25);
    // Well-formed XML without columns or data is unexpected; the answer below starts like a report
    // but breaks off, which is unparsable and must come with a message.
    EXPECT_EQ(buildReportTable("<report/>", {}).kind, ReportAnswer::Kind::Unexpected);
    result = buildReportTable("<?xml version=\"1.0\"?><report><columns>", {});
    EXPECT_EQ(result.kind, ReportAnswer::Kind::Unparsable);
    EXPECT_FALSE(result.message.isEmpty());
}

TEST(ReportTableTest, CsvQuotesEveryValueAndLeavesMissingOnesEmpty)
{
    // The drill-in column is switched on here only to show that the export leaves it out.
    ReportTableOptions options;
    options.drillInReport = "Detail";
    options.drillInHeading = "Drill In";
    const auto result = table(answer(R"(<c name="Name"/><c name="_hiddenPath"/><c name="Done" type="bool"/>)",
                                     R"(<row><F1>say "hi"</F1><F3>t</F3></row><row><F2>/p</F2></row>)"),
                              options);
    // Cells are separated by tabs and headings are not quoted. Quotes inside a value are doubled.
    // A missing value leaves nothing between its tabs, whereas a present one is always quoted. The
    // path column is exported despite its zero width, and the boolean is written as a word instead
    // of a check mark.
    EXPECT_EQ(reportCsvText(result), "Name\tPath\tDone\n\"say \"\"hi\"\"\"\t\t\"true\"\n\t\"/p\"\t\n");
}

TEST(ReportTableTest, ModelSortsShowsColoursAndReadsOnlyItsImages)
{
    QTemporaryDir folder;
    const QString images = folder.filePath("VelLoxConfig/Reports/_Images");
    ASSERT_TRUE(QDir().mkpath(images));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(images + "/dot.png"));
    // A real, readable image one level above the image folder. The null picture expected further
    // down thus means that the path was refused, not that the file was missing.
    ASSERT_TRUE(image.save(folder.filePath("VelLoxConfig/Reports/outside.png")));

    ReportTableModel model;
    // Attached before the table is set, so it also watches the signals sent while the model is
    // filled and sorted. Fatal mode aborts at the first breach of Qt's model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTable(
        table(answer(R"(<c name="Name"/><c name="N" type="int"/><c name="_imageI"/><c name="_color"/>
                                   <c name="_bgcolor"/>)",
                     R"(<row><F1>b10</F1><F2>10</F2><F3>dot.png</F3><F4>BoldBlue</F4><F5>Nowhere</F5></row>
                                   <row><F1>B9</F1><F2>9</F2><F3>../outside.png</F3></row>
                                   <row><F1>a</F1><F2>100</F2></row>)")),
        "Go", images);
    // Sorting as text would put "9" last; the int column gives 9, 10, 100.
    model.sort(1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "9");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toString(), "100");
    // Text is sorted without regard to case and with digits read as numbers. A plain character
    // comparison would put "B9" first, or "b10" before it.
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "a");
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "B9");
    // The checks below depend on this order: row 0 is now b10, with the colours and the valid
    // image, and row 1 is B9, with the refused path.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "b10");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_NE(model.data(model.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    const QColor background = model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color();
    // An unknown colour name falls back to black. rgb() ignores transparency, so the alpha is
    // checked separately, with a tolerance for rounding.
    EXPECT_EQ(background.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(background.alphaF(), 0.2, 0.01);
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_TRUE(model.data(model.index(1, 2), Qt::DecorationRole).value<QImage>().isNull());
    // The cell shows the picture only; its file name must not appear beside it.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);
}

TEST(ReportColumnWidthsTest, StoredAsOneValueAndReadBackByAFreshInstance)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("defaults.conf");
    Platform::QtMainThread mainThread;
    {
        // The inner scope destroys this instance before the second one opens the file, so the
        // values read back come from disk and not from memory.
        Platform::IniUserDefaults defaults(mainThread, file);
        QVariantMap widths;
        // Each entry is identifier, heading and width, and widths are stored by heading. Names
        // with '/', '=' or 'ß' are included because such characters are delicate as keys in an INI
        // file. The result tells whether the map changed.
        EXPECT_TRUE(ReportColumnWidths::updateWidths(widths, {{"F1", "Amount/Net", 80},
                                                              {"F2", "a=b", 90},
                                                              {"F3", "Path", 0},
                                                              {"F4", "_x", 50},
                                                              {"XJan", "Jan", 150},
                                                              {"F5", "", 70},
                                                              {"F6", "Straße", 60}}));
        // The same width again changes nothing, which lets a caller skip the write.
        EXPECT_FALSE(ReportColumnWidths::updateWidths(widths, {{"F1", "Amount/Net", 80}}));
        // The window size shares the map with the column widths, under a key of its own.
        widths.insert(ReportColumnWidths::s_sizeKey, ReportColumnWidths::sizeText(QSize(1200, 778)));
        ReportColumnWidths::write(&defaults, widths);
    }
    Platform::IniUserDefaults fresh(mainThread, file);
    const QVariantMap read = ReportColumnWidths::read(&fresh);
    EXPECT_EQ(read.value("Amount/Net").toInt(), 80);
    EXPECT_EQ(read.value("a=b").toInt(), 90);
    EXPECT_EQ(read.value("Straße").toInt(), 60);
    // Zero-width, role, cross-table and unnamed columns store nothing.
    EXPECT_FALSE(read.contains("Path"));
    EXPECT_FALSE(read.contains("_x"));
    EXPECT_FALSE(read.contains("Jan"));
    EXPECT_EQ(ReportColumnWidths::sizeEntry(read), QSize(1200, 778));

    // Exactly two numbers of at most four digits are accepted: 9999 passes and 10000 does not. A
    // leading blank or a third number makes the entry invalid, so damaged settings yield no size.
    const struct
    {
        QString text;
        bool valid;
    } sizes[] = {{"1,2", true},    {"9999,9999", true}, {"10000,1", false},
                 {"1,2,3", false}, {" 1,2", false},     {"", false}};
    for (const auto& c : sizes)
        EXPECT_EQ(ReportColumnWidths::sizeEntry({{"*", c.text}}).has_value(), c.valid)
            << c.text.toStdString();
}

} // namespace
} // namespace VelLox::App
