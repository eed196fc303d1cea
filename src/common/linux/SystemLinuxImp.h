#pragma once

#include <string>

namespace VelLox::Linux {

// Where the user's folders are, following the XDG base-directory rules.
class SystemLinuxImp
{
public:
    // $HOME, or the password database's entry of the user when HOME is unset or empty.
    static std::string getHomePath();
    // $XDG_DATA_HOME, by default the home folder followed by "/.local/share".
    static std::string getLibraryPath();
    // $XDG_STATE_HOME, by default the home folder followed by "/.local/state".
    static std::string getLogsPath();
    // $TMPDIR, by default "/tmp".
    static std::string getTempPath();
    // The kernel's TracerPid of this process is not 0.
    static bool isTraced();
};

} // namespace VelLox::Linux
