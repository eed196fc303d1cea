/*
 * Watches folders with inotify and reports the changed ones in batches. The constructor sets up
 * the watches and then starts a thread, which reads events, collects folder paths and posts each
 * batch to the main thread once its deadline passes. After the start, the watch tables and the
 * pending batch belong to that thread alone and need no lock. Destruction silences the callback,
 * wakes the thread through an eventfd and joins it before closing the descriptors.
 */
#include "platform/InotifyFileEvents.h"

#include "platform/MainThread.h"

#include <QtCore/QFile>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace VelLox::Platform {

namespace {

using Clock = std::chrono::steady_clock;

// The last two are not events but conditions on adding a watch: the path must be a folder, and a
// symbolic link is not followed.
constexpr std::uint32_t s_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// What the stream's posted batches reach: cleared on the main thread when the stream goes, read there too.
struct Sink
{
    FileEvents::Callback callback;
    bool alive = true;
};

// "/home/a" gives "/home"; "/a" and "/" both give "/".
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

class InotifyStream : public FileEventStream
{
public:
    InotifyStream(MainThread& mainThread, const QString& root, std::chrono::milliseconds latency,
                  FileEvents::Callback callback, std::size_t watchLimit, bool recursive)
        : m_mainThread(mainThread), m_root(QFile::encodeName(root).toStdString()), m_latency(latency),
          m_watchLimit(watchLimit), m_recursive(recursive),
          m_sink(std::make_shared<Sink>(Sink{std::move(callback)}))
    {
        // Child paths are built as folder + "/" + name, and the root is compared as text, so a
        // trailing slash would break both.
        while (m_root.size() > 1 && m_root.back() == '/')
            m_root.pop_back();
        m_inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // The watches exist when watch() returns: what changes afterwards is reported.
        if (m_inotifyFd >= 0)
            addTree(m_root);
        m_thread = std::thread([this] { run(); });
    }

    ~InotifyStream() override
    {
        // Batches already posted hold their own reference to the sink. They can run after the
        // stream is gone, and then find alive false and do nothing.
        m_sink->alive = false;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_stopFd, &one, sizeof one);
        // The thread uses the descriptors and members, so it must have ended before any of them
        // goes.
        m_thread.join();
        if (m_inotifyFd >= 0)
            ::close(m_inotifyFd);
        ::close(m_stopFd);
    }

private:
    void run()
    {
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            // Without a pending batch the thread sleeps until an event or the stop signal arrives.
            int timeout = -1;
            if (m_deadline) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - Clock::now()).count();
                timeout = left > 0 ? static_cast<int>(left) : 0;
            }
            std::array<pollfd, 2> fds{pollfd{m_stopFd, POLLIN, 0}, pollfd{m_inotifyFd, POLLIN, 0}};
            // Without an inotify descriptor only the stop descriptor is polled.
            const int ready = ::poll(fds.data(), m_inotifyFd >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLIN)
                return;
            if (fds[1].revents & POLLIN) {
                ssize_t length = 0;
                // The descriptor does not block, so the loop drains the queue and ends when read
                // fails for lack of events.
                while ((length = ::read(m_inotifyFd, buffer.data(), buffer.size())) > 0) {
                    for (ssize_t at = 0; at < length;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                        handle(*event);
                        // Records vary in length: len counts the name with its padding. A 16-byte
                        // header with len 16 moves on by 32 bytes.
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
            }
            if (m_deadline && Clock::now() >= *m_deadline)
                flush();
        }
    }

    void handle(const inotify_event& event)
    {
        // Checked before the lookup, as an overflow event belongs to no watch and would be dropped
        // there.
        if (event.mask & IN_Q_OVERFLOW) {
            m_mustRescan = true;
            note(m_root);
            return;
        }
        const auto found = m_folders.find(event.wd);
        // Events still queued for a watch that removeTree has dropped end here, among them the
        // IN_IGNORED that the removal itself causes.
        if (found == m_folders.end())
            return;
        const std::string folder = found->second;
        if (event.mask & IN_IGNORED) {
            m_watches.erase(folder);
            m_folders.erase(found);
            return;
        }
        if (event.mask & IN_DELETE_SELF) {
            // The folder no longer exists, so its parent is reported. The tables are cleared by
            // the IN_IGNORED that follows.
            note(parentOf(folder));
            return;
        }
        if (event.len > 0 && (event.mask & IN_ISDIR)) {
            const std::string child = folder + "/" + event.name;
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && m_recursive)
                addTree(child);
            else if (event.mask & IN_MOVED_FROM)
                removeTree(child);
        }
        note(folder);
    }

    // A new folder's files may exist before its watch: the report of its parent examines it whole.
    void addTree(const std::string& path)
    {
        // The watch comes before the listing: a subfolder made in between shows up in the listing,
        // as an event, or both. Meeting it twice is harmless, since addWatch accepts a path it
        // already has.
        if (!addWatch(path) || !m_recursive)
            return;
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return;
        std::vector<std::string> folders;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems do not give the type in the listing, so it is looked up. Links are
            // not followed here either, which keeps the walk from running in circles.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info
                {
                };
                isFolder = ::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(info.st_mode);
            }
            if (isFolder)
                folders.push_back(path + "/" + name);
        }
        ::closedir(dir);
        // Runs after closedir, so deep trees do not hold one open directory per level.
        for (const auto& folder : folders)
            addTree(folder);
    }

    bool addWatch(const std::string& path)
    {
        if (m_watches.count(path))
            return true;
        // With a limit of 2, the root and one subfolder are watched and the next new path is
        // refused.
        if (m_watchLimit > 0 && m_watches.size() >= m_watchLimit) {
            refused();
            return false;
        }
        const int wd = inotify_add_watch(m_inotifyFd, path.c_str(), s_mask);
        if (wd < 0) {
            // Only a shortage of watches or memory calls for a rescan. Other failures, such as a
            // folder that has vanished meanwhile, are passed over.
            if (errno == ENOSPC || errno == ENOMEM)
                refused();
            return false;
        }
        m_watches[path] = wd;
        m_folders[wd] = path;
        return true;
    }

    void refused()
    {
        m_mustRescan = true;
        note(m_root);
    }

    // A watch follows the folder itself, not its path, so after a move it would go on reporting
    // under the old name. A move within the tree is picked up again by the IN_MOVED_TO for the new
    // name.
    void removeTree(const std::string& path)
    {
        // The slash limits the match to real descendants: removing "/r/a" leaves "/r/ab" watched.
        const std::string prefix = path + "/";
        for (auto it = m_watches.begin(); it != m_watches.end();) {
            if (it->first == path || it->first.starts_with(prefix)) {
                inotify_rm_watch(m_inotifyFd, it->second);
                m_folders.erase(it->second);
                it = m_watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    void note(const std::string& folder)
    {
        // emplace succeeds only for a folder not yet in the batch, which keeps each one once and
        // in order of first change.
        if (m_pendingIndex.emplace(folder, m_pending.size()).second)
            m_pending.push_back(folder);
        // The first change sets the deadline and later ones do not move it: with a latency of 500
        // ms, changes at 0 and 400 ms are both reported at about 500 ms.
        if (!m_deadline)
            m_deadline = Clock::now() + m_latency;
    }

    void flush()
    {
        QList<FileEvents::Event> events;
        events.reserve(static_cast<qsizetype>(m_pending.size()));
        for (const auto& folder : m_pending) {
            // Only the root carries the rescan flag; whoever sets m_mustRescan also notes the
            // root, so it is in the batch.
            const bool all = m_mustRescan && folder == m_root;
            events.push_back({QFile::decodeName(QByteArray::fromStdString(folder)), all});
        }
        m_pending.clear();
        m_pendingIndex.clear();
        m_deadline.reset();
        m_mustRescan = false;
        // The callback runs on the main thread, where alive is also cleared, so the check cannot
        // race with the destructor.
        m_mainThread.post([sink = m_sink, events = std::move(events)] {
            if (sink->alive)
                sink->callback(events);
        });
    }

    MainThread& m_mainThread;
    std::string m_root;
    std::chrono::milliseconds m_latency;
    std::size_t m_watchLimit;
    bool m_recursive;
    std::shared_ptr<Sink> m_sink;
    int m_inotifyFd = -1;
    int m_stopFd = -1;
    // The thread's own from here on (filled before it starts).
    std::unordered_map<int, std::string> m_folders;
    std::unordered_map<std::string, int> m_watches;
    std::vector<std::string> m_pending;
    std::unordered_map<std::string, std::size_t> m_pendingIndex;
    std::optional<Clock::time_point> m_deadline;
    bool m_mustRescan = false;
    std::thread m_thread;
};

} // namespace

InotifyFileEvents::InotifyFileEvents(MainThread& mainThread, std::size_t watchLimit)
    : m_mainThread(mainThread), m_watchLimit(watchLimit)
{
}

std::unique_ptr<FileEventStream>
InotifyFileEvents::watch(const QString& root, std::chrono::milliseconds latency, Callback callback)
{
    return std::make_unique<InotifyStream>(m_mainThread, root, latency, std::move(callback), m_watchLimit,
                                           true);
}

std::unique_ptr<FileEventStream>
InotifyFileEvents::watchTopLevel(const QString& root, std::chrono::milliseconds latency, Callback callback)
{
    return std::make_unique<InotifyStream>(m_mainThread, root, latency, std::move(callback), m_watchLimit,
                                           false);
}

} // namespace VelLox::Platform
