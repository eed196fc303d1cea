#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QWidget;

namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

// A tool a client extension ships zipped: unpacked once per archive checksum into a private (0700) folder
// of the user's cache, never into a shared temporary folder. Entries with an absolute name, a ".." step or
// a link are refused (the whole archive is); set-id bits are dropped. An archive is unpacked beside its
// final folder and renamed there only when complete, so a folder named by a checksum is always whole.
class ToolArchive
{
public:
    // Called after each entry with the entries done and their number; any thread.
    using Progress = std::function<void(int done, int total)>;

    // The folder holding the unpacked archive; none, logged, when it cannot be read or is refused, or once
    // `cancel` is set (nothing unpacked stays then). Any thread.
    static std::optional<QString> unpack(const QString& zip, const std::atomic<bool>* cancel = nullptr,
                                         const Progress& progress = {});
    // As unpack, on a thread of its own, while the main thread serves events under the busy dialog of
    // `window` (its bar counts the entries, Cancel stops). `cancelled` tells whether the user stopped it.
    // Main thread.
    static std::optional<QString> unpackServingEvents(const Platform::Services& services, const QString& zip,
                                                      QWidget* window, bool& cancelled);
    // Where unpacked tools live.
    static QString toolsFolder();

private:
    static std::optional<QString> unpackInto(const QString& zip, const QString& tools,
                                             const std::atomic<bool>* cancel, const Progress& progress);
};

} // namespace VelLox::Gui
