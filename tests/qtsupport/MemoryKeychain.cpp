/*
 * Stores secrets in a map keyed by service and account, with one mutex guarding both the map and
 * the availability switch, which write, read and remove check before they touch an entry.
 */
#include "qtsupport/MemoryKeychain.h"

namespace VelLox::Test {

namespace {

const Platform::KeychainResult unavailable{
    Platform::KeychainError::NoBackendAvailable, QStringLiteral("No keyring"), {}};
const Platform::KeychainResult notFound{
    Platform::KeychainError::EntryNotFound, QStringLiteral("Entry not found"), {}};

} // namespace

Platform::KeychainResult MemoryKeychain::write(const QString& service, const QString& account,
                                               const QString& secret)
{
    std::lock_guard lock(m_mutex);
    if (!m_available)
        return unavailable;
    m_secrets.insert({service, account}, secret);
    return {};
}

Platform::KeychainResult MemoryKeychain::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (!m_available)
        return unavailable;
    // Looked up by iterator, so that a stored empty secret still counts as found.
    const auto it = m_secrets.constFind({service, account});
    if (it == m_secrets.cend())
        return notFound;
    return {Platform::KeychainError::NoError, {}, *it};
}

Platform::KeychainResult MemoryKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (!m_available)
        return unavailable;
    // The map's remove gives the number of entries taken out, 0 or 1 here, so a second removal of
    // the same pair reports not found.
    return m_secrets.remove({service, account}) > 0 ? Platform::KeychainResult{} : notFound;
}

// Secrets stay in the map while unavailable and can be read again afterwards.
void MemoryKeychain::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

} // namespace VelLox::Test
