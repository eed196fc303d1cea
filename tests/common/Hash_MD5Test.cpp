/*
 * Checks MD5 digests computed from a file and from bytes fed in memory against published values
 * and against each other. A file digest is calculated in one call, while a stream gathers any
 * number of pieces until its text is asked for. Asking closes the stream: the digest stays
 * readable, and the next bytes begin a new one. Failure to open a file throws and leaves the
 * digest at zeros.
 */
#include "common/Hash_MD5.h"
#include "common/FileName.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace VelLox {
namespace {

using Test::readFile;
using Test::TempDir;

struct Md5Vector
{
    std::string input;
    std::string digest;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Vector RFC1321_VECTORS[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// The pointer is valid only as long as the string is. Where a literal is passed, the temporary
// string lives until the end of the full expression, so the bytes must be consumed inside that
// call.
const unsigned char* bytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Hash_MD5Test, FreshDigestIsAllZeros)
{
    // Zeros mean nothing was calculated yet, which differs from the digest of empty input,
    // "d41d8cd9...".
    EXPECT_EQ(Hash_MD5().toString(), std::string(32, '0'));
}

TEST(Hash_MD5Test, StreamMatchesRfc1321Vectors)
{
    for (const auto& vector : RFC1321_VECTORS) {
        MD5_Stream stream;
        stream.add(bytesOf(vector.input), vector.input.size());
        EXPECT_EQ(stream.toString(), vector.digest) << "input: " << vector.input;
    }
}

TEST(Hash_MD5Test, FileDigestMatchesRfc1321Vectors)
{
    TempDir dir;
    for (const auto& vector : RFC1321_VECTORS) {
        // The same name is used for every vector, so each round replaces the file written by the
        // one before.
        const auto path = dir.write("vector.bin", vector.input);
        Hash_MD5 hash;
        hash.calculate(FileName(path.string()));
        EXPECT_EQ(hash.toString(), vector.digest) << "input: " << vector.input;
    }
}

TEST(Hash_MD5Test, FileDigestCoversEveryBlockOfALargeFile)
{
    // Several 1024-byte blocks and a short last one; each byte differs so a lost block shows.
    std::string content;
    // Multiplying by 7 alone would repeat every 256 bytes and make all 1024-byte blocks equal.
    // Adding i / 256 shifts each run by one, so blocks starting at 0 and 1024 begin with 0 and 4.
    // The 5000 bytes make four full blocks and a last one of 904.
    for (int i = 0; i < 5000; ++i)
        content.push_back(static_cast<char>(i * 7 + i / 256));
    TempDir dir;
    const auto path = dir.write("large.bin", content);

    MD5_Stream expected;
    expected.add(bytesOf(content), content.size());
    Hash_MD5 hash;
    hash.calculate(FileName(path.string()));
    EXPECT_EQ(hash.toString(), expected.toString());
}

TEST(Hash_MD5Test, UnreadableFolderDigestsAsEmptyInput)
{
    TempDir dir;
    Hash_MD5 hash;
    // A folder can be opened but yields no bytes, so the result is the digest of empty input and
    // no exception is raised.
    hash.calculate(FileName(dir.path().string()));
    EXPECT_EQ(hash.toString(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Hash_MD5Test, StreamFedInPiecesEqualsOneFeed)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    MD5_Stream pieces;
    pieces.add(bytesOf(text), 10);
    // A piece of length zero in the middle must leave the running digest as it was.
    pieces.add(bytesOf(text) + 10, 0);
    pieces.add(bytesOf(text) + 10, text.size() - 10);
    EXPECT_EQ(pieces.toString(), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Hash_MD5Test, StreamKeepsDigestAndRestartsAfterClose)
{
    MD5_Stream stream;
    stream.add(bytesOf("abc"), 3);
    EXPECT_EQ(stream.toString(), "900150983cd24fb0d6963f7d28e17f72");
    // Asking again must return the stored digest and not finish the calculation a second time.
    EXPECT_EQ(stream.toString(), "900150983cd24fb0d6963f7d28e17f72");
    // This begins a fresh digest: the result is that of "a" alone, not of "abca".
    stream.add(bytesOf("a"), 1);
    EXPECT_EQ(stream.toString(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(Hash_MD5Test, MissingFileRaisesWithSystemErrorText)
{
    TempDir dir;
    const std::string path = (dir.path() / "missing.bin").string();
    Hash_MD5 hash;
    try {
        hash.calculate(FileName(path));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open file: " + path + ": " + std::strerror(ENOENT));
    }
    // The failed call must not leave a partial digest or that of empty input behind.
    EXPECT_EQ(hash.toString(), std::string(32, '0'));
}

} // namespace
} // namespace VelLox
