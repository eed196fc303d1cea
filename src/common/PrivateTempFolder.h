#pragma once

#include "common/FileName.h"

#include <string>

namespace VelLox {

// A folder of one's own in the temporary folder ($TMPDIR or /tmp): a fresh unpredictable name, mode 0700,
// removed with everything in it when the object goes. Files packed here for an upload cannot collide with
// another task's, nor be read or planted by another user.
class PrivateTempFolder
{
public:
    // Throws VelLox::Exception when the folder cannot be made. `prefix` starts the folder's name.
    explicit PrivateTempFolder(const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const FileName& path() const { return m_path; }
    // The folder joined with the name.
    FileName file(const std::string& name) const;

private:
    FileName m_path;
};

} // namespace VelLox
