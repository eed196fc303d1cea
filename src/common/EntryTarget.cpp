/*
 * Turns archive entry names into paths under one folder, first working on the name as text, then
 * looking at the disk. An entry has to be resolved after the earlier ones are written, because a
 * link they made is seen only by a later lstat. Folder modes gather in a list until
 * applyFolderModes runs, which belongs after the last entry.
 */
#include "common/EntryTarget.h"

#include "common/PackageFiles.h"
#include "common/System.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace VelLox::PackageFiles {

EntryTarget::EntryTarget(const FileName& folder, const FileName& archive)
    : m_folder(folder), m_archive(archive)
{
}

void EntryTarget::refuse(const std::string& name, const char* reason) const
{
    throw PackagerException(fmt::format("Refused entry {} of {}: {}", name, m_archive.str(), reason));
}

FileName EntryTarget::resolve(const std::string& name, bool lastMayBeLink) const
{
    if (name.empty())
        refuse(name, "empty name");
    if (name.front() == '/')
        refuse(name, "absolute name");

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        // For "a/../b", "a" is pushed and popped again, leaving "b"; in "a/../../b" the second
        // ".." finds the list empty and the entry is refused.
        if (part == "..") {
            if (parts.empty())
                refuse(name, "outside the folder");
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }

    // Only what already exists can be a link; once a level is missing, so is everything below it.
    FileName target = m_folder;
    bool checking = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        target.addPath(parts[i]);
        if (!checking)
            continue;
        struct stat status;
        // lstat describes the link itself, where stat would follow it and S_ISLNK would never
        // hold.
        if (lstat(target.str().c_str(), &status) != 0) {
            checking = false;
            continue;
        }
        if (S_ISLNK(status.st_mode) && !(lastMayBeLink && i + 1 == parts.size()))
            refuse(name, "goes through a symbolic link");
    }
    return target;
}

void EntryTarget::makeParent(const FileName& target) const
{
    const FileName parent = target.getPath();
    if (!parent.empty())
        System::makeDirectory(parent);
}

void EntryTarget::deferFolderMode(const FileName& folder, unsigned short mode)
{
    m_folderModes.emplace_back(folder, mode);
}

void EntryTarget::applyFolderModes()
{
    for (auto it = m_folderModes.rbegin(); it != m_folderModes.rend(); ++it)
        System::setAttributes(it->first, it->second);
    // Emptied so that a second call does not set the same modes again.
    m_folderModes.clear();
}

} // namespace VelLox::PackageFiles
