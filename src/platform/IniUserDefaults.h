#pragma once

#include "platform/UserDefaults.h"

#include <QtCore/QSettings>

#include <mutex>

namespace VelLox::Platform {

class MainThread;

// UserDefaults in an INI file. One mutex guards the QSettings object (reentrant, not thread-safe) and the
// registered defaults, so any thread may read and write. Changes reach the file from the main thread's
// event loop soon after, and when the object goes. Made on the main thread.
class IniUserDefaults : public UserDefaults
{
    Q_OBJECT

public:
    // $XDG_CONFIG_HOME/VelLox/VelLoxClient.conf
    static QString defaultPath();

    IniUserDefaults(MainThread& mainThread, const QString& path = defaultPath());

    void registerDefaults(const QVariantMap& defaults) override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool hasStoredValue(const QString& key) const override;
    QStringList keys(const QString& prefix) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announce(const QString& key);

    MainThread& m_mainThread;
    mutable std::mutex m_mutex;
    QSettings m_settings;
    QVariantMap m_defaults;
    bool m_flushing = false; // main thread only
};

} // namespace VelLox::Platform
