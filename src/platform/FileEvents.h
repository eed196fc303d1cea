#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

namespace VelLox::Platform {

// One recursive watch of a folder; it stops when destroyed. Destroy it on the main thread: no call-back
// runs after that.
class FileEventStream
{
public:
    virtual ~FileEventStream() = default;
};

// Reports which folders below a root changed, batched by a latency.
class FileEvents
{
public:
    struct Event
    {
        // The absolute path of a changed folder, without a trailing "/".
        QString path;
        // Events were lost: everything below `path` must be examined again.
        bool mustScanSubDirs = false;
    };
    using Callback = std::function<void(const QList<Event>&)>;

    virtual ~FileEvents() = default;

    // Watches `root` and every folder below it (folders made later included). Changes are collected for
    // `latency` after the first one, then reported in one call on the main thread, each folder once, in the
    // order of their first change.
    virtual std::unique_ptr<FileEventStream> watch(const QString& root, std::chrono::milliseconds latency,
                                                   Callback callback) = 0;
    // Watches `root` alone: changes in the folders below it are not reported. This default watches the
    // whole tree and drops the rest; an implementation that can watch one folder does so.
    virtual std::unique_ptr<FileEventStream>
    watchTopLevel(const QString& root, std::chrono::milliseconds latency, Callback callback)
    {
        QString folder = root;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return watch(root, latency, [folder, callback = std::move(callback)](const QList<Event>& events) {
            for (const Event& event : events)
                if (event.path == folder ||
                    (event.mustScanSubDirs &&
                     (folder + QLatin1Char('/')).startsWith(event.path + QLatin1Char('/')))) {
                    callback({Event{folder, event.mustScanSubDirs}});
                    return;
                }
        });
    }
};

} // namespace VelLox::Platform
