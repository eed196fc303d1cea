#pragma once

#include "app/masters/ImportBrowserObject.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSet>

namespace VelLox::App {

// The import window's local files for its icon and list views. Thumbnails are made off the main thread (an
// image, the first page of a PDF, else nothing and the type icon stays) and cached by path and
// modification time. Appending adds rows; it never resets the model. Main thread.
class ImportBrowserModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The largest thumbnail side; views scale it down.
    static constexpr int ThumbnailSize = 256;

    explicit ImportBrowserModel(QObject* parent = nullptr);
    ~ImportBrowserModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ImportBrowserObjectList& objects() const { return m_objects; }
    void append(const QStringList& paths);
    void removeAt(int row);
    void clear();
    // Files whose thumbnail is still being made.
    int pendingThumbnails() const { return m_pending.size(); }
    // The image a worker makes for the file: scaled to ThumbnailSize, null when it is neither an image nor
    // a PDF. Any thread.
    static QImage makeThumbnail(const QString& path);

Q_SIGNALS:
    void thumbnailsSettled();

private:
    struct Key
    {
        QString path;
        QDateTime modified;
        bool operator==(const Key& other) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.path, key.modified); }

    QIcon iconFor(const ImportBrowserObject& object) const;
    void thumbnailReady(const Key& key, const QImage& image);

    ImportBrowserObjectList m_objects;
    mutable QHash<Key, QIcon> m_thumbnails;
    mutable QSet<Key> m_pending;
};

} // namespace VelLox::App
