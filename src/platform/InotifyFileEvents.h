#pragma once

#include "platform/FileEvents.h"

#include <cstddef>

namespace VelLox::Platform {

class MainThread;

// FileEvents on inotify: a thread per stream that watches every folder below the root. A lost queue
// (IN_Q_OVERFLOW) or a watch the system refuses (max_user_watches) reports the root with
// `mustScanSubDirs`; a refused folder is then not watched, the rescan still sees it.
class InotifyFileEvents : public FileEvents
{
public:
    // `watchLimit` above 0 refuses watches beyond that many per stream, as the system does at its limit.
    explicit InotifyFileEvents(MainThread& mainThread, std::size_t watchLimit = 0);

    std::unique_ptr<FileEventStream> watch(const QString& root, std::chrono::milliseconds latency,
                                           Callback callback) override;
    // One inotify watch on the root only.
    std::unique_ptr<FileEventStream> watchTopLevel(const QString& root, std::chrono::milliseconds latency,
                                                   Callback callback) override;

private:
    MainThread& m_mainThread;
    std::size_t m_watchLimit;
};

} // namespace VelLox::Platform
