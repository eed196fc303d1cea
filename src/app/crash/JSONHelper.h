#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QVariant>

#include <optional>

namespace VelLox::Platform {
class UserDefaults;
}

namespace VelLox::App {

// The user's settings as JSON for a crash report.
class JSONHelper
{
public:
    // Every stored setting whose value JSON can hold; dates become ISO 8601 texts in UTC ending "Z", byte
    // data Base64. Settings whose key names a password, secret, token or nonce are left out.
    static QJsonObject filteredDictionaryFromPersistentDomain(const Platform::UserDefaults& defaults);
    // Texts, numbers and truth values as they are, dates and byte data converted, lists and maps with
    // their convertible members (secret keys of maps left out too); nothing for anything else.
    static std::optional<QJsonValue> jsonCompatibleObjectFromObject(const QVariant& object);
    // Whether a setting of that name is kept out of reports.
    static bool isSecretKey(const QString& key);
};

} // namespace VelLox::App
