#pragma once

#include "platform/Keychain.h"

#include <QtCore/QMap>
#include <QtCore/QPair>

#include <mutex>

namespace VelLox::Test {

// Keychain in memory. With `available` false every call fails as a machine without a keyring does.
// Any thread.
class MemoryKeychain : public Platform::Keychain
{
public:
    Platform::KeychainResult write(const QString& service, const QString& account,
                                   const QString& secret) override;
    Platform::KeychainResult read(const QString& service, const QString& account) override;
    Platform::KeychainResult remove(const QString& service, const QString& account) override;

    void setAvailable(bool available);

private:
    std::mutex m_mutex;
    bool m_available = true;
    QMap<QPair<QString, QString>, QString> m_secrets;
};

} // namespace VelLox::Test
