// The import window's documents step on a large scanner folder, offscreen:
//   - a folder of 10,000 files scanned (the window's scan: listing, order, checks) and shown in the icon
//     view: wall time and main-thread processor time;
//   - one new file afterwards: the rescan appends one row (no reset of the model), wall time;
//   - thumbnails of 100 images of 2000 x 1500 pixels: main-thread processor time until all are made
//     (the images are read and scaled on worker threads).
//   vellox_import_scan_bench [FILES] [IMAGES]      (defaults 10000 and 100)
#include "BenchClock.h"
#include "app/importprofiles/ImportBrowserModel.h"
#include "app/importprofiles/ImportFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <fmt/format.h>

#include <cstdlib>

namespace {

using VelLox::Bench::Clock;
using VelLox::Bench::secondsSince;
using VelLox::Bench::threadSeconds;
using namespace VelLox::App;

void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int images = argc > 2 ? std::atoi(argv[2]) : 100;

    QTemporaryDir folder;
    for (int i = 0; i < files; ++i)
        touch(folder.filePath(QStringLiteral("scan%1.pdf").arg(i)));

    ImportBrowserModel model;
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(64, 64));
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    auto start = Clock::now();
    double cpu = threadSeconds();
    model.append(ImportFiles::newFiles(folder.path(), false, {}));
    QApplication::processEvents();
    fmt::print("scan and show {} files: {:.3f} s wall, {:.3f} s main thread\n", model.rowCount(),
               secondsSince(start), threadSeconds() - cpu);

    int inserts = 0;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    touch(folder.filePath(QStringLiteral("new.pdf")));
    QStringList known;
    for (const auto& object : model.objects())
        known << object->path();
    start = Clock::now();
    model.append(ImportFiles::newFiles(folder.path(), false, known));
    QApplication::processEvents();
    fmt::print("one new file: {:.3f} s wall, {} insert, {} reset, {} rows\n", secondsSince(start), inserts,
               resets, model.rowCount());

    QTemporaryDir pictures;
    QImage image(2000, 1500, QImage::Format_RGB32);
    QStringList paths;
    for (int i = 0; i < images; ++i) {
        image.fill(QColor::fromHsv(i * 3 % 360, 200, 200));
        paths << pictures.filePath(QStringLiteral("photo%1.png").arg(i));
        image.save(paths.last());
    }
    ImportBrowserModel thumbnails;
    thumbnails.append(paths);
    start = Clock::now();
    cpu = threadSeconds();
    for (int row = 0; row < thumbnails.rowCount(); ++row)
        thumbnails.data(thumbnails.index(row), Qt::DecorationRole);
    while (thumbnails.pendingThumbnails() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    fmt::print("{} thumbnails: {:.3f} s wall, {:.3f} s main thread ({:.1f} ms per 100)\n", images,
               secondsSince(start), threadSeconds() - cpu, (threadSeconds() - cpu) * 1000 * 100 / images);
    return 0;
}
