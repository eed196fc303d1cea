#pragma once

#include <filesystem>
#include <string>

namespace VelLox::Test {

// A folder made fresh under the system temporary folder and removed with everything in it when the
// object goes. Not copyable: one owner removes it.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "vellox-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes `content` to `relative` below the folder, making the folders between; returns the full path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file, or throws std::runtime_error.
std::string readFile(const std::filesystem::path& path);

} // namespace VelLox::Test
