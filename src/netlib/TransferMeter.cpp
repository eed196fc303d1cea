/*
 * Sits in a Crypto++ chain, lets the base meter count and forward each block, then tells the
 * monitor, which can read the running total back through the meter it is handed. Forwarding comes
 * before reporting, so a total read during a report already includes the block just passed.
 */
#include "netlib/TransferMeter.h"

namespace VelLox::Net {

TransferMeter::TransferMeter(TransferMonitor* monitor, CryptoPP::BufferedTransformation* attachment)
    : CryptoPP::MeterFilter(attachment), m_monitor(monitor)
{
}

size_t TransferMeter::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    size_t result = CryptoPP::MeterFilter::Put2(inString, length, messageEnd, blocking);
    // An empty put, such as a bare message end, moves no bytes and so raises no report.
    if (length > 0)
        report();
    return result;
}

size_t TransferMeter::PutModifiable2(CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    size_t result = CryptoPP::MeterFilter::PutModifiable2(inString, length, messageEnd, blocking);
    if (length > 0)
        report();
    return result;
}

CryptoPP::byte* TransferMeter::CreatePutSpace(size_t& size)
{
    // The bytes pass through unchanged, so what the caller writes there is what the attachment receives.
    return AttachedTransformation()->CreatePutSpace(size);
}

std::uint64_t TransferMeter::getBytesTransferred() const
{
    return GetTotalBytes();
}

void TransferMeter::report()
{
    if (m_monitor)
        m_monitor->onProgress(*this);
}

} // namespace VelLox::Net
