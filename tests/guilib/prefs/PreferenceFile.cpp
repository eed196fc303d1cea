/*
 * Puts preference text on disk in a temporary folder for the migration tests, with a new file name
 * for each generation of the store.
 */
#include "PreferenceFile.h"

#include <filesystem>
#include <fstream>

namespace VelLox::Test {

PreferenceFile::PreferenceFile(Platform::MainThread& mainThread, const std::string& text)
    : m_mainThread(mainThread), m_folder("vellox-prefs")
{
    if (!text.empty())
        std::ofstream(path(), std::ios::binary) << text;
    m_store = std::make_unique<Platform::IniUserDefaults>(m_mainThread, QString::fromStdString(path()));
}

PreferenceFile::~PreferenceFile() = default;

std::string PreferenceFile::path() const
{
    return (m_folder.path() / ("VelLoxClient-" + std::to_string(m_generation) + ".conf")).string();
}

Platform::IniUserDefaults& PreferenceFile::reopen()
{
    // Taken before the increment, because path() depends on m_generation: the first reopen copies
    // VelLoxClient-0.conf to VelLoxClient-1.conf.
    const std::string written = path();
    m_store.reset();
    ++m_generation;
    if (std::filesystem::exists(written))
        std::filesystem::copy_file(written, path());
    m_store = std::make_unique<Platform::IniUserDefaults>(m_mainThread, QString::fromStdString(path()));
    return *m_store;
}

std::string PreferenceFile::text()
{
    // Replaces the store, so a reference obtained earlier from store() or reopen() must not be
    // used afterwards.
    reopen();
    return std::filesystem::exists(path()) ? readFile(path()) : std::string();
}

} // namespace VelLox::Test
