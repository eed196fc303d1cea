/*
 * Covers reading and writing files as raw bytes, and the sources that feed files or shared arrays
 * into Crypto++ filters. The two directions fail differently: opening a missing file for reading
 * throws, while an output file that can't be opened only turns bad, so writers have to check its
 * state. Sources hand over data only when pumped, either at construction on request or by a later
 * PumpAll. Each test that needs a file works in its own temporary folder.
 */
#include "common/FileStream.h"
#include "common/ByteSource.h"
#include "common/FileName.h"
#include "support/TempDir.h"

#include <cryptopp/filters.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace VelLox {
namespace {

using Test::readFile;
using Test::TempDir;

std::string binaryContent()
{
    // The 3000 bytes run through all 256 values more than eleven times, so NUL, control and high
    // bytes are covered.
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content.push_back(static_cast<char>(i % 256));
    return content;
}

TEST(FileStreamTest, InFileReadsBytesUnchanged)
{
    TempDir dir;
    // Mixed line ends are added because text-mode translation would alter them.
    const std::string content = binaryContent() + "\r\n\n\r";
    const auto path = dir.write("in.bin", content);
    InFile<char> in(FileName(path.string()));
    // Stream buffer iterators are used since formatted reading would skip whitespace. The extra
    // parentheses around the first argument keep the line from being parsed as a function
    // declaration.
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, content);
}

TEST(FileStreamTest, InFileOfMissingFileRaisesWithSystemErrorText)
{
    TempDir dir;
    const std::string path = (dir.path() / "missing.txt").string();
    try {
        // Braces are needed here: with parentheses the line would declare a function that takes a
        // FileName parameter called path, and nothing would be opened.
        InFile<char> in{FileName(path)};
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open file: " + path + ": " + std::strerror(ENOENT));
    }
}

TEST(FileStreamTest, OutFileWritesBlocksAndCharactersAndTruncates)
{
    TempDir dir;
    const auto path = dir.write("out.bin", "old content that is longer than the new one");
    const std::string content = binaryContent();
    {
        // The stream ends with this block, so buffered data is on disk before the file is read
        // back.
        OutFile<char> out{FileName(path.string())};
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.put('x');
        out << 'y';
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(readFile(path), content + "xy");
}

TEST(FileStreamTest, OutFileInMissingFolderIsBadWithoutThrowing)
{
    TempDir dir;
    OutFile<char> out{FileName((dir.path() / "no-such-folder" / "out.txt").string())};
    EXPECT_TRUE(out.bad());
    // Writing to a stream that failed to open must neither throw nor clear the bad state.
    out << "text";
    EXPECT_TRUE(out.bad());
    out.flush();
    EXPECT_FALSE(out.good());
}

TEST(FileStreamTest, OutFileCloseTwiceSetsBadState)
{
    TempDir dir;
    OutFile<char> out{FileName((dir.path() / "out.txt").string())};
    out << "data";
    out.close();
    EXPECT_TRUE(out.good());
    // The first close succeeds and writes the data; the second has no open file left and reports
    // that through the state, with the file content untouched.
    out.close();
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(readFile(dir.path() / "out.txt"), "data");
}

TEST(FileStreamTest, ByteSourceOutlivesItsMakersArray)
{
    const std::string content = binaryContent();
    std::unique_ptr<ByteSource> source;
    {
        std::shared_ptr<unsigned char[]> bytes(new unsigned char[content.size()]);
        std::memcpy(bytes.get(), content.data(), content.size());
        // The maker's pointer goes away at the end of this block, so the source has to hold its
        // own share of the array until it is pumped.
        source = std::make_unique<ByteSource>(bytes, content.size());
    }
    std::string out;
    // The source takes ownership of the attached sink and deletes it, while the string that the
    // sink fills stays with the test.
    source->Attach(new CryptoPP::StringSink(out));
    source->PumpAll();
    EXPECT_EQ(out, content);
}

TEST(FileStreamTest, ByteSourceIsNotPumpedAtConstruction)
{
    std::shared_ptr<unsigned char[]> bytes(new unsigned char[3]{'a', 'b', 'c'});
    ByteSource source(bytes, 3);
    // With no sink given, pumped bytes collect in a default queue, so the retrievable count goes
    // from 0 to 3 only after PumpAll.
    EXPECT_EQ(source.MaxRetrievable(), 0u);
    source.PumpAll();
    EXPECT_EQ(source.MaxRetrievable(), 3u);
}

TEST(FileStreamTest, FileSourcePumpsWholeFileWhenAsked)
{
    TempDir dir;
    const std::string content = binaryContent();
    const auto path = dir.write("src.bin", content);

    std::string pumped;
    FileSource all(FileName(path.string()), true, new CryptoPP::StringSink(pumped));
    EXPECT_EQ(pumped, content);

    std::string later;
    FileSource lazy(FileName(path.string()), false, new CryptoPP::StringSink(later));
    EXPECT_TRUE(later.empty());
    lazy.PumpAll();
    EXPECT_EQ(later, content);
}

TEST(FileStreamTest, FileSourceOfMissingFileRaises)
{
    TempDir dir;
    EXPECT_THROW(FileSource(FileName((dir.path() / "missing").string()), true), std::runtime_error);
}

} // namespace
} // namespace VelLox
