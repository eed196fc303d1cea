#pragma once

#include <QtCore/QString>

namespace VelLox::Platform {

// The error codes of the secret store (QtKeychain's numbering).
enum class KeychainError {
    NoError = 0,
    EntryNotFound = 1,
    CouldNotDeleteEntry = 2,
    AccessDeniedByUser = 3,
    AccessDenied = 4,
    NoBackendAvailable = 5,
    NotImplemented = 6,
    OtherError = 7,
};

struct KeychainResult
{
    KeychainError error = KeychainError::NoError;
    QString errorText;
    QString secret; // read only

    bool ok() const { return error == KeychainError::NoError; }
};

// Secrets by service and account in the user's keyring; never in a plain file. Each call blocks until the
// keyring answers (on the main thread it serves events meanwhile). Any thread.
class Keychain
{
public:
    virtual ~Keychain() = default;

    virtual KeychainResult write(const QString& service, const QString& account, const QString& secret) = 0;
    virtual KeychainResult read(const QString& service, const QString& account) = 0;
    virtual KeychainResult remove(const QString& service, const QString& account) = 0;
};

} // namespace VelLox::Platform
