#pragma once

#include <optional>
#include <string>

namespace VelLox::DavClient {

// Where remembered passwords live instead of the settings file: the application backs it with the
// system keyring. Calls come from the main thread.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;

    // False when no keyring can be reached; passwords are then not remembered.
    virtual bool isAvailable() const = 0;
    // False when the secret could not be stored.
    virtual bool storePassword(const std::string& key, const std::string& password) = 0;
    virtual std::optional<std::string> readPassword(const std::string& key) const = 0;
    virtual void deletePassword(const std::string& key) = 0;
};

} // namespace VelLox::DavClient
