#pragma once

#include "platform/OpenFiles.h"

#include <mutex>

namespace VelLox::Test {

// Open files the test declares: path → holder, and lock files by path → application.
class FakeOpenFiles : public Platform::OpenFiles
{
public:
    QMap<QString, QString> snapshot() const override
    {
        std::lock_guard lock(m_mutex);
        ++m_snapshots;
        const QMap<QString, QString> open = m_open;
        // The user closes the files after that many looks.
        if (m_closeAfter > 0 && --m_closeAfter == 0)
            m_open.clear();
        return open;
    }
    QString lockHolder(const QString& path) const override
    {
        std::lock_guard lock(m_mutex);
        return m_locks.value(path);
    }

    // `looks`: the files are closed after that many snapshots; 0 keeps them open.
    void setOpen(const QMap<QString, QString>& open, int looks = 0)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_closeAfter = looks;
    }
    void setLocks(const QMap<QString, QString>& locks)
    {
        std::lock_guard lock(m_mutex);
        m_locks = locks;
    }
    int snapshots() const
    {
        std::lock_guard lock(m_mutex);
        return m_snapshots;
    }

private:
    mutable std::mutex m_mutex;
    mutable QMap<QString, QString> m_open;
    mutable int m_closeAfter = 0;
    QMap<QString, QString> m_locks;
    mutable int m_snapshots = 0;
};

} // namespace VelLox::Test
