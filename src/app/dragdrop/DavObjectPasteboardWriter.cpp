#include "app/dragdrop/DavObjectPasteboardWriter.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/browser/DragTaskRunner.h"
#include "platform/MainThread.h"
#include "platform/QtPasteboard.h"

#include <QDir>
#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// The writes of one request for the promised files, as the main thread sees them; only the main thread
// reads or changes this.
struct PromiseWrites
{
    QList<std::optional<QUrl>> files;
    qsizetype unreleased = 0;
    QPointer<QEventLoop> loop;
    QPointer<QTimer> silence;

    void heard()
    {
        if (silence)
            silence->start();
    }
    void answer(qsizetype index, const QString& path, const QString& error)
    {
        heard();
        if (error.isEmpty())
            files[index] = QUrl::fromLocalFile(path);
        else
            NorvikLog(7, "filepromise: {} not written: {}", path, error);
    }
    void release()
    {
        heard();
        if (--unreleased == 0 && loop)
            loop->quit();
    }
};

// One write's hold on the waiting request, carried by the runner's completion. The answer comes when the
// completion is called; the write is over when the runner lets its completion go, after what the runner
// does behind the answer (closing the sheet) has been posted. A completion let go unanswered (a write
// dropped, a runner gone) counts as a file not written. Both reach the main thread through the queue the
// runner's sheet calls take, in their order.
class PromiseWrite
{
public:
    PromiseWrite(std::shared_ptr<PromiseWrites> writes, qsizetype index, QString path,
                 Platform::MainThread& mainThread)
        : m_writes(std::move(writes)), m_index(index), m_path(std::move(path)), m_mainThread(mainThread)
    {
    }
    PromiseWrite(const PromiseWrite&) = delete;
    PromiseWrite& operator=(const PromiseWrite&) = delete;
    // Nothing is thrown into the runner: an answer that cannot be posted leaves its file out, a release
    // that cannot be posted leaves the request to its silence limit.
    ~PromiseWrite()
    {
        try {
            m_mainThread.post([writes = m_writes] { writes->release(); });
        } catch (...) {
        }
    }

    // The runner's worker.
    void answer(const QString& error)
    {
        try {
            m_mainThread.post([writes = m_writes, index = m_index, path = m_path, error] {
                writes->answer(index, path, error);
            });
        } catch (...) {
        }
    }

private:
    std::shared_ptr<PromiseWrites> m_writes;
    qsizetype m_index;
    QString m_path;
    Platform::MainThread& m_mainThread;
};

// Waits, serving events, until the runner is done with every write, or until it has said nothing for
// `longestSilence` (a write that never ends). Main thread, never inside a drop.
QList<QUrl> writePromisedFiles(const QList<GuiDavObjectPtr>& objects, const QStringList& names,
                               DragTaskRunner* runner, std::chrono::milliseconds longestSilence)
{
    GuiDavClient* client = runner ? runner->davClient() : nullptr;
    Platform::MainThread* mainThread = client ? client->services().mainThread : nullptr;
    if (!mainThread)
        return {};
    const QUrl folder = OCUtils::uniqueTemporaryFolderURL();
    if (folder.isEmpty())
        return {};
    NorvikLog(3, "filepromise: writing {} files into {}", objects.size(), folder.toLocalFile());
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(longestSilence);
    QObject::connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto writes = std::make_shared<PromiseWrites>();
    writes->files.resize(objects.size());
    writes->unreleased = objects.size();
    writes->loop = &loop;
    writes->silence = &silence;
    // Nothing of `objects` and `names` is read after the wait below: a drag's data holding them may be gone.
    const qsizetype count = objects.size();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QString path = QDir(folder.toLocalFile()).filePath(names.at(i));
        auto write = std::make_shared<PromiseWrite>(writes, i, path, *mainThread);
        try {
            runner->writePromise(objects.at(i), path,
                                 [write](const QString& error) { write->answer(error); });
        } catch (const std::exception& error) {
            // The completion went with the failed call: its write counts as not written.
            NorvikLog(9, "filepromise: {} not started: {}", path, error.what());
        }
    }
    // The releases come through the main thread's queue: only the loop below receives them.
    if (writes->unreleased > 0) {
        silence.start();
        loop.exec();
    }
    if (writes->unreleased > 0)
        NorvikLog(9, "filepromise: {} of {} files did not end within {} ms of silence", writes->unreleased,
                  count, longestSilence.count());
    QList<QUrl> files;
    for (const auto& file : writes->files)
        if (file)
            files.append(*file);
    return files;
}

// The same, for callers from Qt's event handling and from posted calls: nothing is thrown.
QList<QUrl> requestPromisedFiles(const QList<GuiDavObjectPtr>& objects, const QStringList& names,
                                 DragTaskRunner* runner, std::chrono::milliseconds longestSilence)
{
    try {
        return writePromisedFiles(objects, names, runner, longestSilence);
    } catch (const std::exception& error) {
        NorvikLog(9, "filepromise: the files were not written: {}", error.what());
    } catch (...) {
        NorvikLog(9, "filepromise: the files were not written");
    }
    return {};
}

// A drag out that promises files: their names are there at once, the files themselves only when a receiver
// asks for the URL list. Then the runner writes them into a private folder of this drag while the sheet
// shows the transfer and events are served; the answer lists complete files only, and a second request
// gets the same list.
class PromisedFilesMimeData : public QMimeData
{
public:
    PromisedFilesMimeData(QList<GuiDavObjectPtr> objects, DragTaskRunner* runner,
                          std::chrono::milliseconds longestSilence)
        : m_objects(std::move(objects)), m_runner(runner), m_longestSilence(longestSilence)
    {
        for (const auto& object : m_objects)
            m_names << DragTaskRunner::fileNameForObject(object);
    }
    ~PromisedFilesMimeData() override { *m_alive = false; }

    QStringList formats() const override
    {
        QStringList types = QMimeData::formats();
        types << DavObjectPasteboardWriter::promisedFilesMimeType() << kUriList;
        return types;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

    // What writes the files later, without this data: Qt may delete it once the drop has returned.
    std::function<QList<QUrl>()> request() const
    {
        if (m_written)
            return [written = *m_written] { return written; };
        // The answer is kept for a later request of the URL list while the data lives (both on the main
        // thread).
        return [self = this, alive = m_alive, objects = m_objects, names = m_names, runner = m_runner,
                silence = m_longestSilence] {
            const QList<QUrl> files = requestPromisedFiles(objects, names, runner, silence);
            if (*alive && !self->m_written)
                self->m_written = files;
            return files;
        };
    }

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
    // Qt asks from its own event handling: nothing may be thrown from here.
    QList<QUrl> written() const
    {
        if (m_written)
            return *m_written;
        m_written = QList<QUrl>();
        // Qt deletes a finished drag's data from the event loop, and a receiver that stopped waiting finishes
        // the drag while the files are still written: past the wait, this may be gone.
        const std::shared_ptr<bool> alive = m_alive;
        const QList<QUrl> files = requestPromisedFiles(m_objects, m_names, m_runner, m_longestSilence);
        if (!*alive) {
            NorvikLog(7, "filepromise: the drag ended before its {} files were written", files.size());
            return files;
        }
        *m_written = files;
        return files;
    }

    QList<GuiDavObjectPtr> m_objects;
    QStringList m_names;
    DragTaskRunner* m_runner;
    std::chrono::milliseconds m_longestSilence;
    mutable std::optional<QList<QUrl>> m_written;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

DavObjectPasteboardWriter::DavObjectPasteboardWriter(GuiDavObjectPtr object, DragTaskRunner* delegate)
    : m_davObject(std::move(object)), m_delegate(delegate)
{
}

std::function<QList<QUrl>()> DavObjectPasteboardWriter::promisedFilesRequest(const QMimeData* data)
{
    const auto* promising = dynamic_cast<const PromisedFilesMimeData*>(data);
    return promising ? promising->request() : std::function<QList<QUrl>()>();
}

QMimeData* DavObjectPasteboardWriter::mimeData(const QList<DavObjectPasteboardWriter>& writers, bool outside,
                                               std::chrono::milliseconds longestSilence)
{
    Platform::PasteboardItems items;
    QStringList lines;
    QList<GuiDavObjectPtr> objects;
    DragTaskRunner* runner = nullptr;
    for (const auto& writer : writers) {
        items.davObjects.append(QUrl::fromEncoded(writer.davObject()->url().toUtf8()));
        lines << writer.davObject()->url();
        objects << writer.davObject();
        runner = runner ? runner : writer.delegate();
    }
    if (outside)
        items.text = lines.join(QLatin1Char('\n'));
    std::unique_ptr<QMimeData> plain(Platform::QtPasteboard::mimeData(items));
    if (!outside || !runner)
        return plain.release();
    auto* promising = new PromisedFilesMimeData(objects, runner, longestSilence);
    for (const QString& type : plain->formats())
        promising->setData(type, plain->data(type));
    return promising;
}

} // namespace VelLox::App
