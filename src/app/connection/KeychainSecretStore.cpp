/*
 * Maps the secret store's calls onto keyring reads, writes and removals under one service name,
 * with the caller's key as the account. A failed write returns false and a failed read an empty
 * optional. Log lines carry the keyring's error text, not the password.
 */
#include "app/connection/KeychainSecretStore.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/Keychain.h"

namespace VelLox::App {

namespace {

// Read to learn whether a keyring answers at all; never written.
const QString s_probeAccount = QStringLiteral("keyring-probe");

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

const QString& KeychainSecretStore::serviceName()
{
    static const QString name = QStringLiteral("VelLox");
    return name;
}

KeychainSecretStore::KeychainSecretStore(Platform::Keychain& keychain) : m_keychain(keychain) {}

bool KeychainSecretStore::isAvailable() const
{
    if (!m_available) {
        const auto probe = m_keychain.read(serviceName(), s_probeAccount);
        // A missing entry is a good answer too, since the keyring was reached and looked. Other
        // errors count as no keyring, and the result is kept for later calls.
        m_available = probe.ok() || probe.error == Platform::KeychainError::EntryNotFound;
        if (!*m_available)
            NorvikLog(7, "No keyring: passwords are not remembered ({})", probe.errorText);
    }
    return *m_available;
}

bool KeychainSecretStore::storePassword(const std::string& key, const std::string& password)
{
    const auto result = m_keychain.write(serviceName(), text(key), text(password));
    if (!result.ok())
        NorvikLog(7, "Could not store a password in the keyring: {}", result.errorText);
    return result.ok();
}

std::optional<std::string> KeychainSecretStore::readPassword(const std::string& key) const
{
    const auto result = m_keychain.read(serviceName(), text(key));
    // An absent entry and a failing keyring look the same to the caller.
    if (!result.ok())
        return std::nullopt;
    return result.secret.toStdString();
}

void KeychainSecretStore::deletePassword(const std::string& key)
{
    const auto result = m_keychain.remove(serviceName(), text(key));
    // An entry that is already gone is the wanted result, so it is not logged.
    if (!result.ok() && result.error != Platform::KeychainError::EntryNotFound)
        NorvikLog(7, "Could not remove a password from the keyring: {}", result.errorText);
}

} // namespace VelLox::App
