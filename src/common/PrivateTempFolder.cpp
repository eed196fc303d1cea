/*
 * Creates a uniquely named temporary folder on construction and deletes its tree on destruction,
 * so paths handed out by file() are usable only while the object lives.
 */
#include "common/PrivateTempFolder.h"

#include "common/Exception.h"
#include "common/System.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace VelLox {

PrivateTempFolder::PrivateTempFolder(const std::string& prefix)
{
    FileName pattern = System::getTempDirectory();
    // mkdtemp requires the name to end in six X characters and overwrites them in place, hence the
    // writable, NUL-terminated copy below.
    pattern.addPath(prefix + "XXXXXX");
    std::vector<char> name(pattern.str().begin(), pattern.str().end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name nobody could guess.
    if (!::mkdtemp(name.data()))
        throw Exception("Unable to make a temporary folder in " + System::getTempDirectory().str() + ": " +
                        std::strerror(errno));
    m_path = FileName(std::string(name.data()));
}

PrivateTempFolder::~PrivateTempFolder()
{
    // The error_code overload reports failures here instead of throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path.str(), ignored);
}

FileName PrivateTempFolder::file(const std::string& name) const
{
    FileName path = m_path;
    path.addPath(name);
    return path;
}

} // namespace VelLox
