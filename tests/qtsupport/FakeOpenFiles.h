#pragma once

#include "platform/OpenFiles.h"

#include <functional>
#include <memory>
#include <mutex>

namespace VelLox::Test {

// Open files the test declares: path → holder, and lock files by path → application. Or, with useReal, the
// machine's own open files, the test told after each look (on the looking thread).
class FakeOpenFiles : public Platform::OpenFiles
{
public:
    QMap<QString, QString> snapshot() const override
    {
        std::shared_ptr<const Platform::OpenFiles> real;
        std::function<void(int)> afterLook;
        int looks = 0;
        {
            std::lock_guard lock(m_mutex);
            real = m_real;
            afterLook = m_afterLook;
            looks = ++m_realLooks;
        }
        if (real) {
            const QMap<QString, QString> open = real->snapshot();
            if (afterLook)
                afterLook(looks);
            return open;
        }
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
        return m_real ? m_real->lockHolder(path) : m_locks.value(path);
    }

    // Looks at the machine's open files from now on; `afterLook` gets the number of looks so far.
    void useReal(std::shared_ptr<const Platform::OpenFiles> real, std::function<void(int)> afterLook = {})
    {
        std::lock_guard lock(m_mutex);
        m_real = std::move(real);
        m_afterLook = std::move(afterLook);
        m_realLooks = 0;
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
    std::shared_ptr<const Platform::OpenFiles> m_real;
    std::function<void(int)> m_afterLook;
    mutable int m_realLooks = 0;
};

} // namespace VelLox::Test
