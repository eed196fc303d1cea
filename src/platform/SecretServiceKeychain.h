#pragma once

#include "platform/Keychain.h"

namespace VelLox::Platform {

class MainThread;

// Keychain on QtKeychain (the Secret Service or KWallet over D-Bus), without its insecure fallback that
// would write the secret into a plain file. Jobs run on the main thread (workers hand over to it) in a
// nested event loop.
class SecretServiceKeychain : public Keychain
{
public:
    explicit SecretServiceKeychain(MainThread& mainThread);

    KeychainResult write(const QString& service, const QString& account, const QString& secret) override;
    KeychainResult read(const QString& service, const QString& account) override;
    KeychainResult remove(const QString& service, const QString& account) override;

private:
    MainThread& m_mainThread;
};

} // namespace VelLox::Platform
