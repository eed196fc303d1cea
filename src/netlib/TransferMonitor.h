#pragma once

#include <cstdint>

namespace VelLox::Net {

// What a transfer has moved so far; handed to a TransferMonitor with every progress report.
class TransferInfo
{
public:
    virtual ~TransferInfo() = default;
    virtual std::uint64_t getBytesTransferred() const = 0;
};

// Receives upload and download progress. Called on the connection's I/O thread, so an implementation
// moves what it needs to its own thread and never waits for another request of the same connection.
class TransferMonitor
{
public:
    virtual ~TransferMonitor() = default;
    virtual void onProgress(const TransferInfo& info) = 0;
};

} // namespace VelLox::Net
