#pragma once

#include "platform/IniUserDefaults.h"
#include "platform/QtMainThread.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace VelLox::Test {

// The client's preferences file on disk. reopen() closes the store, which writes the file, and opens a copy
// of it: QSettings keeps what it wrote in a process-wide cache per path, so only a new path makes the reader
// parse the text the way the next start of the client does.
class PreferenceFile
{
public:
    // `text`: the file's content before the store opens it ("" for none).
    PreferenceFile(Platform::MainThread& mainThread, const std::string& text = "");
    ~PreferenceFile();

    Platform::IniUserDefaults& store() { return *m_store; }
    Platform::IniUserDefaults& reopen();
    // The file's content now (the store is flushed first).
    std::string text();

private:
    Platform::MainThread& m_mainThread;
    TempDir m_folder;
    int m_generation = 0;
    std::unique_ptr<Platform::IniUserDefaults> m_store;

    std::string path() const;
};

} // namespace VelLox::Test
