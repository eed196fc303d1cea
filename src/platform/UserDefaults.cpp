/*
 * Typed reads that fetch through the virtual value() and leave the conversion to QVariant.
 */
#include "platform/UserDefaults.h"

namespace VelLox::Platform {

bool UserDefaults::boolValue(const QString& key) const
{
    return value(key).toBool();
}

// Gives 0 for a missing key and for text that is no number; hasStoredValue() tells a stored 0 from
// a missing one.
int UserDefaults::intValue(const QString& key) const
{
    return value(key).toInt();
}

qint64 UserDefaults::int64Value(const QString& key) const
{
    return value(key).toLongLong();
}

double UserDefaults::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}

QString UserDefaults::stringValue(const QString& key) const
{
    return value(key).toString();
}

QStringList UserDefaults::stringListValue(const QString& key) const
{
    return value(key).toStringList();
}

QByteArray UserDefaults::dataValue(const QString& key) const
{
    return value(key).toByteArray();
}

QVariantMap UserDefaults::mapValue(const QString& key) const
{
    return value(key).toMap();
}

} // namespace VelLox::Platform
