/*
 * Blocks changes to a folder for as long as an object lives and lifts the block in the destructor.
 * The effective user id picks the means: permission bits or the immutable flag. If the flag cannot
 * be set, the object still exists but locked() is false and whyNot() has the system's text, so
 * callers check locked() first.
 */
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace VelLox::Test {

// A folder nothing can be added to or renamed in: without write permission for a user, made immutable for the
// superuser, who writes past permissions.
class LockedFolder
{
public:
    explicit LockedFolder(const std::filesystem::path& folder) : m_folder(folder)
    {
        if (geteuid() != 0) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            m_locked = true;
            return;
        }
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd < 0 || ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) {
            m_why = std::strerror(errno);
            return;
        }
        // Added to the flags just read, so the others stay as they were.
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0) {
            m_why = std::strerror(errno);
            return;
        }
        m_locked = true;
    }
    ~LockedFolder()
    {
        // An open descriptor marks the superuser's way.
        if (m_fd >= 0) {
            int flags = 0;
            if (m_locked && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(m_fd);
        } else if (m_locked) {
            // Gives the owner full access, whatever the mode was before.
            std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
        }
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const { return m_locked; }
    const std::string& whyNot() const { return m_why; }

private:
    std::filesystem::path m_folder;
    int m_fd = -1;
    bool m_locked = false;
    std::string m_why;
};

} // namespace VelLox::Test
