#pragma once

#include "netlib/TransferMonitor.h"

#include <cryptopp/filters.h>

namespace VelLox::Net {

// Counts the bytes that pass through a Crypto++ chain and reports each block to the monitor.
class TransferMeter : public CryptoPP::MeterFilter, public TransferInfo
{
public:
    // The monitor is not owned and may be null; the attachment is owned, as Crypto++ filters own theirs.
    TransferMeter(TransferMonitor* monitor, CryptoPP::BufferedTransformation* attachment = nullptr);

    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;
    size_t PutModifiable2(CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;
    // The attachment's room, so that a file source reads straight into the request body: without it a
    // Crypto++ file source falls back on blocks of 1 KiB, each copied and reported on its own.
    CryptoPP::byte* CreatePutSpace(size_t& size) override;

    std::uint64_t getBytesTransferred() const override;

private:
    void report();

    TransferMonitor* m_monitor;
};

} // namespace VelLox::Net
