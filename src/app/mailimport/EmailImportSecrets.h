#pragma once

#include <QString>

#include <optional>

namespace VelLox::Platform {
class UserDefaults;
}

// The stored form of mail-account secrets (passwords, OAuth certificates and keys): AES-128 under the pass
// phrase the server's import service shares, then standard Base64. The one codec every reader and writer
// of the e-mail import documents uses, so the stored texts stay identical.
namespace VelLox::App::EmailImportSecrets {

// The setting that holds the pass phrase, and its default (the phrase the import service ships with).
QString passPhraseKey();
QString defaultPassPhrase();
void registerDefaults(Platform::UserDefaults& defaults);
// Takes the pass phrase from the setting; an empty setting keeps the default.
void loadPassPhrase(const Platform::UserDefaults& defaults);
// Both, for a window that reads or writes stored secrets; nothing without settings.
void useSettings(Platform::UserDefaults* defaults);
// Process-wide; any thread may read it.
QString passPhrase();
void setPassPhrase(const QString& phrase);
// Back to the default, for tests.
void reset();

// The empty text stays empty.
QString encryptAndBase64String(const QString& plain);
// The empty text stays empty; nothing when the text is not strict Base64, does not decrypt or is not
// UTF-8.
std::optional<QString> revertBase64AndDecryptString(const QString& stored);

} // namespace VelLox::App::EmailImportSecrets
