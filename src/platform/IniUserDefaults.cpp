/*
 * Keeps settings in an INI file, with registered defaults as a fallback held only in memory. Each
 * access to the two takes the mutex, and the change signal is sent after it is released, so a slot
 * may call back into this object. The delayed write of QSettings is caught by an event filter and
 * run under the same mutex.
 */
#include "platform/IniUserDefaults.h"

#include "platform/MainThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace VelLox::Platform {

QString IniUserDefaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/VelLox/VelLoxClient.conf");
}

IniUserDefaults::IniUserDefaults(MainThread& mainThread, const QString& path)
    : m_mainThread(mainThread), m_settings(path, QSettings::IniFormat)
{
    // QSettings writes its file from an event on the main thread, a while after a change; that would touch
    // it outside our mutex, so the event goes through us.
    m_settings.installEventFilter(this);
}

void IniUserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(m_mutex);
    // Adds to the earlier defaults; a key registered again takes the newer value.
    m_defaults.insert(defaults);
}

QVariant IniUserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    if (m_settings.contains(key))
        return m_settings.value(key);
    return m_defaults.value(key);
}

void IniUserDefaults::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(m_mutex);
        m_settings.setValue(key, value);
    }
    announce(key);
}

void IniUserDefaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        // Nothing stored means nothing changes, so no signal is sent, even if the key has a
        // registered default.
        if (!m_settings.contains(key))
            return;
        m_settings.remove(key);
    }
    announce(key);
}

bool IniUserDefaults::hasStoredValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings.contains(key);
}

// Lists stored keys only, not registered defaults. Filtering and sorting work on a copy, outside
// the lock.
QStringList IniUserDefaults::keys(const QString& prefix) const
{
    QStringList keys;
    {
        std::lock_guard lock(m_mutex);
        keys = m_settings.allKeys();
    }
    keys.removeIf([&prefix](const QString& key) { return !key.startsWith(prefix); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool IniUserDefaults::eventFilter(QObject* watched, QEvent* event)
{
    // m_flushing lets the nested sendEvent below reach QSettings. Without it the filter would call
    // itself again and lock a mutex its thread already holds.
    if (watched != &m_settings || event->type() != QEvent::UpdateRequest || m_flushing)
        return false;
    // Hands the event on to QSettings, now under the mutex (the nested call passes it through).
    m_flushing = true;
    {
        std::lock_guard lock(m_mutex);
        QCoreApplication::sendEvent(&m_settings, event);
    }
    m_flushing = false;
    // The event has been delivered by now; true keeps it from being delivered twice.
    return true;
}

void IniUserDefaults::announce(const QString& key)
{
    if (m_mainThread.isMainThread()) {
        Q_EMIT changed(key);
        return;
    }
    // The object may be gone when the task runs, which leaves the pointer null.
    m_mainThread.post([self = QPointer<IniUserDefaults>(this), key] {
        if (self)
            Q_EMIT self->changed(key);
    });
}

} // namespace VelLox::Platform
