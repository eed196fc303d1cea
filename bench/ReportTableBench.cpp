// The report window's table with a large answer, offscreen and without a server: a 10,000-row, 8-column
// answer read into rows, the table's first paint, and sorts by a text and by an int column with repaint.
// Each figure is the best of RUNS.
//   vellox_report_table_bench [ROWS] [RUNS]      (defaults 10000 and 3)
#include "BenchClock.h"
#include "app/reports/ReportTable.h"
#include "app/reports/ReportTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using namespace VelLox;

// The cells F1 to F8 follow the order of the eight declared columns, so F3 is the int column Size
// and F5 the bool column Done.
QString answer(int rows)
{
    QString text = "<?xml version=\"1.0\"?><report><columns><c name=\"Path\"/><c name=\"Name\"/>"
                   "<c name=\"Size\" type=\"int\"/><c name=\"Owner\"/><c name=\"Done\" type=\"bool\"/>"
                   "<c name=\"When\" type=\"datetime\"/><c name=\"Amount\" type=\"float\"/><c name=\"Note\"/>"
                   "</columns><data>";
    // With 10,000 rows, row 1 is Folder 001/Document 07919, size 4729 (104729 % 100000), user1, t,
    // 2024-02-11 10:01:00, 1.01, Note 1. As 7919 shares no factor with 10,000, each document
    // number comes up once but out of order, which gives the text sort real work. Months stay
    // within 1 to 9 and days within 10 to 19, so the dates are valid.
    for (int i = 0; i < rows; ++i)
        text += QString::fromStdString(fmt::format(
            "<row><F1>/Contents/Projects/Folder {0:03}/Document {1:05}.txt</F1><F2>Document {1:05} of case "
            "{2}</F2><F3>{3}</F3><F4>user{4}</F4><F5>{5}</F5><F6>2024-0{6}-1{7} "
            "10:{8:02}:00</F6><F7>{9}.{8:02}"
            "</F7><F8>Note {10}</F8></row>",
            i % 200, (i * 7919) % rows, i % 37, (i * 104729) % 100000, i % 13, i % 2 ? "t" : "f", 1 + i % 9,
            i % 10, i % 60, i % 1000, i));
    return text + "</data></report>";
}

} // namespace

int main(int argc, char** argv)
{
    // A platform set by the caller wins, so the bench can also be watched on a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString text = answer(rows);
    double build = std::numeric_limits<double>::max();
    double paint = build;
    double sortText = build;
    double sortInt = build;
    for (int run = 0; run < runs; ++run) {
        // A new model and view for each run make every paint a first one and let the text sort
        // start from the answer's own order. The model is declared first and so outlives the view
        // that points to it.
        App::ReportTableModel model;
        QTableView view;
        view.resize(1000, 800);
        view.setModel(&model);
        view.verticalHeader()->hide();
        // Fixed sections take the height set below, so no time goes into measuring rows by their
        // contents.
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(App::ReportTableModel::s_rowHeight);
        // Shown before the clock starts, which keeps the window's creation out of the build
        // figure.
        view.show();
        auto start = Bench::Clock::now();
        App::ReportTableOptions options;
        // The same width as the view above; change both together.
        options.tableWidth = 1000;
        auto result = App::buildReportTable(text, options);
        model.setTable(std::move(result.table), {}, {});
        build = std::min(build, Bench::secondsSince(start));
        start = Bench::Clock::now();
        // grab() renders the widget before it returns, so the paint is timed without running an
        // event loop.
        QPixmap pixmap = view.grab();
        paint = std::min(paint, Bench::secondsSince(start));
        start = Bench::Clock::now();
        // Columns count from 0: 1 is Name, a text column, and 2 below is Size, the int column. The
        // int sort starts from the order this one leaves.
        model.sort(1, Qt::AscendingOrder);
        pixmap = view.grab();
        sortText = std::min(sortText, Bench::secondsSince(start));
        start = Bench::Clock::now();
        model.sort(2, Qt::AscendingOrder);
        pixmap = view.grab();
        sortInt = std::min(sortInt, Bench::secondsSince(start));
    }
    std::printf("report table, %d rows x 8 columns (best of %d)\n", rows, runs);
    std::printf("  answer read into rows and installed: %.3f s\n", build);
    std::printf("  first paint:                          %.3f s\n", paint);
    std::printf("  sort by a text column and repaint:    %.3f s\n", sortText);
    std::printf("  sort by an int column and repaint:    %.3f s\n", sortInt);
    return 0;
}
