#include "app/dragdrop/DavObjectPasteboardWriter.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/browser/DragTaskRunner.h"
#include "platform/QtPasteboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A drag out that promises files: their names are there at once, the files themselves only when a receiver
// asks for the URL list. Then the runner writes them into a private folder of this drag while the sheet
// shows the transfer and events are served; the answer lists complete files only, and a second request
// gets the same list.
class PromisedFilesMimeData : public QMimeData
{
public:
    PromisedFilesMimeData(QList<GuiDavObjectPtr> objects, DragTaskRunner* runner)
        : m_objects(std::move(objects)), m_runner(runner)
    {
        for (const auto& object : m_objects)
            m_names << DragTaskRunner::fileNameForObject(object);
    }

    QStringList formats() const override
    {
        QStringList types = QMimeData::formats();
        types << DavObjectPasteboardWriter::promisedFilesMimeType() << kUriList;
        return types;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (type == DavObjectPasteboardWriter::promisedFilesMimeType())
            return m_names.join(QLatin1Char('\n')).toUtf8();
        if (type != kUriList)
            return QMimeData::retrieveData(type, preferred);
        const QList<QUrl> files = written();
        if (preferred.id() == QMetaType::QByteArray) {
            QByteArray lines;
            for (const QUrl& url : files)
                lines += url.toEncoded() + "\r\n";
            return lines;
        }
        QVariantList urls;
        for (const QUrl& url : files)
            urls << url;
        return urls;
    }

private:
    QList<QUrl> written() const
    {
        if (m_written)
            return *m_written;
        m_written = QList<QUrl>();
        const QUrl folder = OCUtils::uniqueTemporaryFolderURL();
        if (!m_runner || folder.isEmpty())
            return *m_written;
        NorvikLog(3, "filepromise: writing {} files into {}", m_objects.size(), folder.toLocalFile());
        auto pending = std::make_shared<int>(static_cast<int>(m_objects.size()));
        auto results = std::make_shared<QList<std::optional<QUrl>>>(m_objects.size());
        QEventLoop loop;
        QPointer<QEventLoop> guarded(&loop);
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            const QString path = QDir(folder.toLocalFile()).filePath(m_names.at(i));
            m_runner->writePromise(m_objects.at(i), path, [=](const QString& error) {
                // On the runner's worker: the answer goes to the main thread with the loop that waits.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [=] {
                        if (error.isEmpty())
                            (*results)[i] = QUrl::fromLocalFile(path);
                        else
                            NorvikLog(7, "filepromise: {} not written: {}", path, error);
                        if (--*pending == 0 && guarded)
                            guarded->quit();
                    },
                    Qt::QueuedConnection);
            });
        }
        if (*pending > 0)
            loop.exec();
        for (const auto& result : *results)
            if (result)
                m_written->append(*result);
        return *m_written;
    }

    QList<GuiDavObjectPtr> m_objects;
    QStringList m_names;
    DragTaskRunner* m_runner;
    mutable std::optional<QList<QUrl>> m_written;
};

} // namespace

DavObjectPasteboardWriter::DavObjectPasteboardWriter(GuiDavObjectPtr object, DragTaskRunner* delegate)
    : m_davObject(std::move(object)), m_delegate(delegate)
{
}

QMimeData* DavObjectPasteboardWriter::mimeData(const QList<DavObjectPasteboardWriter>& writers, bool outside)
{
    Platform::PasteboardItems items;
    QStringList lines;
    QList<GuiDavObjectPtr> objects;
    DragTaskRunner* runner = nullptr;
    for (const auto& writer : writers) {
        items.davObjects.append(QUrl(writer.davObject()->url()));
        lines << writer.davObject()->url();
        objects << writer.davObject();
        runner = runner ? runner : writer.delegate();
    }
    if (outside)
        items.text = lines.join(QLatin1Char('\n'));
    std::unique_ptr<QMimeData> plain(Platform::QtPasteboard::mimeData(items));
    if (!outside || !runner)
        return plain.release();
    auto* promising = new PromisedFilesMimeData(objects, runner);
    for (const QString& type : plain->formats())
        promising->setData(type, plain->data(type));
    return promising;
}

} // namespace VelLox::App
