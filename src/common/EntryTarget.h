#pragma once

#include "common/FileName.h"

#include <string>
#include <utility>
#include <vector>

namespace VelLox::PackageFiles {

// Where the entries of one archive land below the folder being filled. It refuses, with
// PackagerException, every entry that would be written outside the folder: an absolute name, a name that
// climbs above the folder with "..", and a name whose path passes through a symbolic link (one that was
// in the folder before or that an earlier entry made). It also holds back folder permissions until the
// end, so that a read-only folder of the archive does not stop the entries inside it.
class EntryTarget
{
public:
    EntryTarget(const FileName& folder, const FileName& archive);

    // The target of the entry `name` ("." and empty components dropped, ".." resolved within the folder);
    // the folder itself for a name such as "./". Refuses a link anywhere on the way; the last component
    // may be a link only when `lastMayBeLink` is set (the caller replaces it).
    FileName resolve(const std::string& name, bool lastMayBeLink = false) const;
    // Makes the target's parent folders.
    void makeParent(const FileName& target) const;

    // Remembers the permissions of a folder, set by applyFolderModes.
    void deferFolderMode(const FileName& folder, unsigned short mode);
    // Sets the remembered folder permissions, last entry first, so a folder is closed after its contents.
    void applyFolderModes();

    // The permission bits that are restored: set-user, set-group and sticky never are.
    static unsigned short restorableMode(unsigned mode) { return static_cast<unsigned short>(mode & 0777); }

    const FileName& folder() const { return m_folder; }

private:
    [[noreturn]] void refuse(const std::string& name, const char* reason) const;

    FileName m_folder;
    FileName m_archive;
    std::vector<std::pair<FileName, unsigned short>> m_folderModes;
};

} // namespace VelLox::PackageFiles
