/*
 * Feeds a list view with files, giving each a title, its path as tooltip and a thumbnail. Asking
 * for the icon drives the work: a cached thumbnail is returned at once, otherwise the file's type
 * icon stands in while a pool thread makes the image. The result comes back to the main thread, is
 * cached and announced through dataChanged, so the view asks again. The cache and the pending set
 * are touched on the main thread only.
 */
#include "app/importprofiles/ImportBrowserModel.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

namespace VelLox::App {

ImportBrowserModel::ImportBrowserModel(QObject* parent) : QAbstractListModel(parent) {}

ImportBrowserModel::~ImportBrowserModel() = default;

int ImportBrowserModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_objects.size());
}

QVariant ImportBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_objects.size())
        return {};
    const ImportBrowserObject& object = *m_objects.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return object.imageTitle();
    case Qt::ToolTipRole:
        return object.path();
    case Qt::DecorationRole:
        return iconFor(object);
    default:
        return {};
    }
}

QIcon ImportBrowserModel::iconFor(const ImportBrowserObject& object) const
{
    const QFileInfo info(object.path());
    // With the modification time in the key, a file that changes on disk misses the cache and gets
    // a new thumbnail.
    const Key key{object.path(), info.lastModified()};
    if (const auto found = m_thumbnails.constFind(key); found != m_thumbnails.cend())
        return *found;
    // Views ask for the icon at every repaint; the pending set keeps one job per key.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        // The model may be gone when the image is ready: the hand-back checks on the main thread.
        QPointer<const ImportBrowserModel> self(this);
        QThreadPool::globalInstance()->start([self, key] {
            const QImage image = makeThumbnail(key.path);
            // Posted to qApp, which does not depend on the model's lifetime.
            QMetaObject::invokeMethod(
                qApp,
                [self, key, image] {
                    if (self)
                        const_cast<ImportBrowserModel*>(self.data())->thumbnailReady(key, image);
                },
                Qt::QueuedConnection);
        });
    }
    return QFileIconProvider().icon(info);
}

QImage ImportBrowserModel::makeThumbnail(const QString& path)
{
    QImageReader reader(path);
    if (reader.canRead()) {
        const QSize size = reader.size();
        // Larger images only are scaled, while decoding: 4000 x 3000 becomes ThumbnailSize wide
        // and three quarters of that high. Small ones keep their size.
        if (size.isValid() && (size.width() > ThumbnailSize || size.height() > ThumbnailSize))
            reader.setScaledSize(size.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio));
        return reader.read();
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return {};
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    const QSizeF page = pdf.pagePointSize(0);
    if (page.isEmpty())
        return {};
    QImage image = pdf.render(0, page.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio).toSize());
    if (!image.isNull()) {
        // A page is mostly white: its edge keeps it apart from a white list behind it.
        QPainter painter(&image);
        painter.setPen(QColor(128, 128, 128));
        // A one-pixel outline reaches one past the rectangle's width and height: for 100 pixels,
        // width 99 draws the right edge at x = 99, the last column.
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

void ImportBrowserModel::thumbnailReady(const Key& key, const QImage& image)
{
    m_pending.remove(key);
    if (!image.isNull()) {
        m_thumbnails.insert(key, QIcon(QPixmap::fromImage(image)));
        // Rows may have moved or gone since the job began, and a path may be listed twice, so rows
        // are matched by path.
        for (int row = 0; row < m_objects.size(); ++row)
            if (m_objects.at(row)->path() == key.path)
                Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
    } else {
        // The type icon is the thumbnail; nothing to make again until the file changes.
        m_thumbnails.insert(key, QFileIconProvider().icon(QFileInfo(key.path)));
    }
    if (m_pending.isEmpty())
        Q_EMIT thumbnailsSettled();
}

void ImportBrowserModel::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The last row is inclusive: two paths added to three rows give 3 to 4.
    beginInsertRows({}, int(m_objects.size()), int(m_objects.size() + paths.size() - 1));
    for (const QString& path : paths)
        m_objects.append(std::make_shared<ImportBrowserObject>(path));
    endInsertRows();
}

void ImportBrowserModel::removeAt(int row)
{
    if (row < 0 || row >= m_objects.size())
        return;
    beginRemoveRows({}, row, row);
    m_objects.removeAt(row);
    endRemoveRows();
}

void ImportBrowserModel::clear()
{
    if (m_objects.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_objects.size() - 1));
    // Thumbnails stay cached, so an unchanged file added again shows its own at once.
    m_objects.clear();
    endRemoveRows();
}

} // namespace VelLox::App
