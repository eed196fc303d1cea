#pragma once

#include "davclient/client/ISecretStore.h"

#include <QtCore/QString>

#include <optional>

namespace VelLox::Platform {
class Keychain;
}

namespace VelLox::App {

// The remembered passwords of the saved servers in the user's keyring: one secret per entry under the
// service "VelLox". Whether a keyring answers is found out once, on first use.
class KeychainSecretStore : public DavClient::ISecretStore
{
public:
    static const QString& serviceName();

    // Not owning; the keychain outlives the store.
    explicit KeychainSecretStore(Platform::Keychain& keychain);

    bool isAvailable() const override;
    bool storePassword(const std::string& key, const std::string& password) override;
    std::optional<std::string> readPassword(const std::string& key) const override;
    void deletePassword(const std::string& key) override;

private:
    Platform::Keychain& m_keychain;
    mutable std::optional<bool> m_available;
};

} // namespace VelLox::App
