#pragma once

#include "support/Emulator.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace VelLox::Bench {

// The protocol emulator on a copy of its sample repository in `work`, after `prepare` changed the copy.
// Null, said on standard error, when it does not start.
inline std::unique_ptr<Test::Emulator>
startEmulatorOnSample(const std::filesystem::path& work,
                      const std::function<void(const std::filesystem::path& repository)>& prepare)
{
    const std::filesystem::path repository = work / "repository";
    std::filesystem::copy(std::filesystem::path(VELLOX_SOURCE_DIR) / "tests/emulator/sample/repository",
                          repository, std::filesystem::copy_options::recursive);
    prepare(repository);
    Test::Emulator::Options options;
    options.repository = repository;
    std::string why;
    auto emulator = Test::Emulator::start(options, why);
    if (!emulator)
        std::fprintf(stderr, "emulator did not start: %s\n", why.c_str());
    return emulator;
}

// The emulator with `documents` documents written into its tree/Bench/ (document-00000.txt, ...) before it
// starts, so it takes them in as ordinary checked-in documents.
inline std::unique_ptr<Test::Emulator> startEmulatorWithDocuments(const std::filesystem::path& work,
                                                                  int documents)
{
    return startEmulatorOnSample(work, [documents](const std::filesystem::path& repository) {
        std::filesystem::create_directories(repository / "tree/Bench");
        for (int i = 0; i < documents; ++i)
            std::ofstream(repository / "tree/Bench" / fmt::format("document-{:05}.txt", i))
                << "content " << i;
    });
}

} // namespace VelLox::Bench
