#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace VelLox::Platform {

// The user's preferences by key: stored values over registered defaults. Reads are safe on any thread
// (the log reads its level on workers); writes too, but change signals are always emitted on the main
// thread.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // Values keys answer while they have none stored; a key registered again takes the new default.
    virtual void registerDefaults(const QVariantMap& defaults) = 0;
    // The stored value, else the registered default, else an invalid QVariant.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // Removes the stored value: the key answers its default again.
    virtual void remove(const QString& key) = 0;
    virtual bool hasStoredValue(const QString& key) const = 0;
    // Stored keys starting with `prefix`, sorted.
    virtual QStringList keys(const QString& prefix) const = 0;

    // Typed reads: the value converted, or the type's empty value when absent or not convertible.
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    qint64 int64Value(const QString& key) const;
    double doubleValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringListValue(const QString& key) const;
    QByteArray dataValue(const QString& key) const;
    QVariantMap mapValue(const QString& key) const;

Q_SIGNALS:
    // A value of `key` was stored or removed. Main thread.
    void changed(const QString& key);
};

} // namespace VelLox::Platform
