/*
 * Checks how a byte count becomes text, both with a unit chosen by size and with one given by the
 * caller.
 */
#include "common/FileSize.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace VelLox {
namespace {

TEST(FileSizeTest, PicksTheUnitAndPrecision)
{
    // Values are rounded to three significant digits, but whole digits are not cut: 12595 / 1024 =
    // 12.2998 gives "12.3 KB". Rounding can move the unit up: 512 bytes short of 1 MB is 1023.5
    // KB, which rounds to 1024 and becomes "1 MB". UINT64_MAX has a text of its own.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {12595, "12.3 KB"},
        {999 * 1024, "999 KB"},
        {999 * 1024 + 511, "999 KB"},
        {999 * 1024 + 512, "1000 KB"},
        {(1 << 20) - 513, "1023 KB"},
        {(1 << 20) - 512, "1 MB"},
        {(1 << 30) - (1 << 19) - 1, "1023 MB"},
        {(1 << 30) - (1 << 19), "1 GB"},
        {5ULL << 40, "5 TB"},
        {3ULL << 50, "3 PB"},
        {15ULL << 60, "15 EB"},
        {UINT64_MAX - 1, "16 EB"},
        {UINT64_MAX, "\xE2\x88\x9E"},
    };
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(FileSize(count).toString(), expected) << count;
}

TEST(FileSizeTest, FormatsInAGivenUnit)
{
    EXPECT_EQ(FileSize(1536).toString(byteFormats[0]), "1536 Bytes");
    EXPECT_EQ(FileSize(1536).toString(byteFormats[2]), "0.00146 MB");
    EXPECT_EQ(FileSize(5ULL << 30).toString(byteFormats[1]), "5242880 KB");
}

} // namespace
} // namespace VelLox
