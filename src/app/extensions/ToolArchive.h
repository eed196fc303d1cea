#pragma once

#include <QString>

#include <optional>

namespace VelLox::Gui {

// A tool a client extension ships zipped: unpacked once per archive checksum into a private (0700) folder
// of the user's cache, never into a shared temporary folder. Entries with an absolute name, a ".." step or
// a link are refused (the whole archive is); set-id bits are dropped.
class ToolArchive
{
public:
    // The folder holding the unpacked archive; none, logged, when it cannot be read or is refused.
    static std::optional<QString> unpack(const QString& zip);
    // Where unpacked tools live.
    static QString toolsFolder();
};

} // namespace VelLox::Gui
