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

    std::uint64_t getBytesTransferred() const override;

private:
    void report();

    TransferMonitor* m_monitor;
};

} // namespace VelLox::Net
