/*
 * Turns the stored settings into a JSON object for a crash report. Each key is first checked
 * against the secret words, then its value is converted according to its runtime type. Lists and
 * maps convert their members by recursion, and maps apply the same key check at every depth.
 */
#include "app/crash/JSONHelper.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>

namespace VelLox::App {

namespace {

const QStringList s_secretWords = {QStringLiteral("password"), QStringLiteral("secret"),
                                   QStringLiteral("token"), QStringLiteral("nonce")};

} // namespace

// Matches anywhere in the key and in either case: "AuthTokenExpiry" is held back because it
// contains "token".
bool JSONHelper::isSecretKey(const QString& key)
{
    for (const QString& word : s_secretWords)
        if (key.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

QJsonObject JSONHelper::filteredDictionaryFromPersistentDomain(const Platform::UserDefaults& defaults)
{
    QJsonObject dictionary;
    for (const QString& key : defaults.keys(QString())) {
        if (isSecretKey(key))
            continue;
        // An empty result means the type has no JSON form here; the log gets the key, not the
        // value.
        if (const auto value = jsonCompatibleObjectFromObject(defaults.value(key)))
            dictionary.insert(key, *value);
        else
            NorvikLog(3, "Ignoring preference {}", key);
    }
    return dictionary;
}

std::optional<QJsonValue> JSONHelper::jsonCompatibleObjectFromObject(const QVariant& object)
{
    switch (object.typeId()) {
    case QMetaType::QString:
        return QJsonValue(object.toString());
    case QMetaType::Bool:
        return QJsonValue(object.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    // The integer types share one path through a signed 64-bit value.
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QJsonValue(object.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QJsonValue(object.toDouble());
    case QMetaType::QDateTime:
        // The "Z" is literal text in the format, so the time has to be moved to UTC first: 14:00
        // at +02:00 becomes 12:00:00Z.
        return QJsonValue(object.toDateTime()
                              .toTimeZone(QTimeZone::utc())
                              .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromLatin1(object.toByteArray().toBase64()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray list;
        // Members that don't convert are dropped without a placeholder, so later ones move up:
        // three elements with an unconvertible second give a list of two.
        for (const QVariant& element : object.toList())
            if (const auto converted = jsonCompatibleObjectFromObject(element))
                list.append(*converted);
        return QJsonValue(list);
    }
    case QMetaType::QVariantMap: {
        QJsonObject map;
        const QVariantMap values = object.toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (isSecretKey(it.key()))
                continue;
            else if (const auto converted = jsonCompatibleObjectFromObject(it.value()))
                map.insert(it.key(), *converted);
        return QJsonValue(map);
    }
    default:
        return std::nullopt;
    }
}

} // namespace VelLox::App
