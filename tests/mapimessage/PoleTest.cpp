/*
 * Builds compound files in memory, writes them to a temporary folder and reads them back through
 * POLE::Storage and POLE::Stream. The writer also reports where table entries and directory
 * records lie, so a test can patch one field after build() and compare what is still readable.
 * Other tests skip the file and fill an AllocTable or hand raw records to a DirTree. A Stream is
 * given a raw Storage pointer, so the storage is kept alive beside it.
 */
#include "MessageFileWriter.h"

#include "mapimessage/pole.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using VelLox::Test::CompoundFileWriter;

namespace {

// The same size and seed give the same bytes; different seeds make a mix-up between streams
// visible. The top byte is taken because the low bits of such a generator repeat after short
// periods.
std::string pattern(size_t size, unsigned seed = 1)
{
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

// Reads until a call delivers nothing. The 700-byte buffer is no multiple of 64 or 512, so reads
// start and end inside blocks: the second covers bytes 700 to 1399 and crosses the block limit at
// 1024.
std::string readAll(POLE::Stream& stream)
{
    std::string out;
    unsigned char buffer[700];
    for (;;) {
        const uint64_t got = stream.read(buffer, sizeof(buffer));
        if (got == 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), got);
    }
    return out;
}

class PoleTest : public ::testing::Test
{
protected:
    // Returns the storage even when opening failed as expected, so that callers can try streams on
    // it. The counter keeps a second open() in one test from overwriting the first file.
    std::shared_ptr<POLE::Storage> open(const std::string& bytes, bool expectOpen = true)
    {
        const auto path = dir.write("file" + std::to_string(counter++) + ".cfb", bytes);
        auto storage = std::make_shared<POLE::Storage>(path.string());
        EXPECT_EQ(storage->open(), expectOpen);
        return storage;
    }

    VelLox::Test::TempDir dir;
    int counter = 0;
};

} // namespace

TEST_F(PoleTest, ReadsStreamsOnEitherSideOfTheSmallBlockThreshold)
{
    for (unsigned shift : {9u, 12u}) {
        SCOPED_TRACE(shift);
        CompoundFileWriter writer(shift);
        // Streams below 4096 bytes live in small blocks, larger ones in ordinary sectors, hence
        // the 4095 and 4096 pair. 65 bytes need a second 64-byte block for a single byte.
        const std::map<std::string, std::string> streams = {
            {"/small", pattern(4095, 1)},
            {"/big", pattern(4096, 2)},
            {"/tiny", pattern(100, 3)},
            {"/aa/bb/nested", pattern(70000, 4)},
            {"/aa/bb/nestedSmall", pattern(65, 5)},
            {"/empty", ""},
        };
        for (const auto& [path, data] : streams)
            writer.addStream(path, data);
        auto storage = open(writer.build());
        // Checks the fixture: with both streams on the same side, the reads below would pass
        // without covering both kinds of storage.
        EXPECT_TRUE(writer.isMini("/small"));
        EXPECT_FALSE(writer.isMini("/big"));
        for (const auto& [path, data] : streams) {
            SCOPED_TRACE(path);
            POLE::Stream stream(storage.get(), path);
            ASSERT_FALSE(stream.fail());
            EXPECT_EQ(stream.size(), data.size());
            EXPECT_EQ(readAll(stream), data);
            EXPECT_TRUE(stream.eof());
        }
    }
}

TEST_F(PoleTest, ReadDeliversUpToTheSizeThenNothing)
{
    CompoundFileWriter writer;
    const std::string data = pattern(100);
    writer.addStream("/st", data);
    auto storage = open(writer.build());
    POLE::Stream stream(storage.get(), "/st");
    unsigned char buffer[1024];
    EXPECT_EQ(stream.read(buffer, sizeof(buffer)), 100u);
    EXPECT_EQ(std::memcmp(buffer, data.data(), 100), 0);
    // Taking the last byte does not set eof(); the next read, which finds nothing, does.
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(stream.tell(), 100u);
    EXPECT_EQ(stream.read(buffer, sizeof(buffer)), 0u);
    EXPECT_TRUE(stream.eof());

    stream.seek(90);
    EXPECT_EQ(stream.read(buffer, 5), 5u);
    EXPECT_EQ(std::memcmp(buffer, data.data() + 90, 5), 0);
    stream.seek(5000);
    EXPECT_EQ(stream.read(buffer, 5), 0u);
}

TEST_F(PoleTest, PathLookup)
{
    CompoundFileWriter writer;
    writer.addStream("/dir/stream", "abc");
    writer.addStream("/x", "one-character names are never found");
    // The literal is split because a hex escape takes in all hex digits that follow it, here the
    // C.
    writer.addStream(std::string("/\x01") + "CompObj", "compobj");
    writer.addStream(std::string("/\x05") + "SummaryInformation", "summary");
    auto storage = open(writer.build());

    struct Case
    {
        std::string path;
        const char* content; // nullptr: no stream
    };
    // One leading slash may be missing and one trailing slash is ignored, but a doubled slash
    // finds nothing. Case matters, and a control character in front of a stored name is left out
    // in lookups.
    const Case cases[] = {
        {"/dir/stream", "abc"},
        {"dir/stream", "abc"},
        {"/dir/stream/", "abc"},
        {"/dir//stream", nullptr},
        {"//dir/stream", nullptr},
        {"/dir", nullptr}, // a storage is no stream
        {"/dir/", nullptr},
        {"/", nullptr},
        {"", nullptr},
        {"/x", nullptr},
        {"/CompObj", "compobj"},
        {"/SummaryInformation", "summary"},
        {"/DIR/stream", nullptr},
        {"/dir/stream/more", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        POLE::Stream stream(storage.get(), c.path);
        ASSERT_EQ(stream.fail(), c.content == nullptr);
        EXPECT_EQ(readAll(stream), c.content ? c.content : "");
    }
    EXPECT_TRUE(storage->isDirectory("/dir"));
    EXPECT_TRUE(storage->isDirectory("/"));
    EXPECT_FALSE(storage->isDirectory("/dir/stream"));
    const std::vector<std::string> inDir = storage->entries("/dir");
    EXPECT_EQ(inDir, std::vector<std::string>{"stream"});
}

TEST_F(PoleTest, HeaderRules)
{
    // 108 table sectors: enough blocks in the file that only the header rule decides.
    CompoundFileWriter writer;
    writer.setMinimumFatSectors(108);
    writer.addStream("/st", "data");
    const std::string good = writer.build();
    const std::vector<uint32_t> fat = writer.fatSectors();

    struct Case
    {
        const char* what;
        std::function<void(std::string&)> patch;
        bool opens;
    };
    // Header offsets used by the patches: 30 and 32 hold the sector and small-sector shifts, 44
    // the number of table blocks, 48 the directory start, 56 the threshold, 72 the number of meta
    // blocks, 76 the list of table blocks.
    const std::vector<Case> cases = {
        {"unchanged", [](std::string&) {}, true},
        {"signature", [](std::string& b) { b[0] = 'X'; }, false},
        {"threshold 8192", [](std::string& b) { CompoundFileWriter::putU32(b, 56, 8192); }, false},
        {"no table blocks", [](std::string& b) { CompoundFileWriter::putU32(b, 44, 0); }, false},
        {"108 table blocks with a meta block", [](std::string& b) { CompoundFileWriter::putU32(b, 72, 1); },
         false},
        {"109 table blocks allow any meta count",
         [&fat](std::string& b) {
             CompoundFileWriter::putU32(b, 44, 109);
             // Slot 108 is the last of the header's 109, at 76 + 432 = 508. It gets a block that
             // exists, so the table can be loaded. With all 109 named in the header, the meta
             // count no longer matters.
             CompoundFileWriter::putU32(b, 76 + 108 * 4, fat[0]);
             CompoundFileWriter::putU32(b, 72, 5);
         },
         true},
        {"110 table blocks without meta blocks",
         [](std::string& b) { CompoundFileWriter::putU32(b, 44, 110); }, false},
        {"sector shift 7", [](std::string& b) { CompoundFileWriter::putU16(b, 30, 7); }, false},
        {"sector shift 8", [](std::string& b) { CompoundFileWriter::putU16(b, 30, 8); }, false},
        {"sector shift 10", [](std::string& b) { CompoundFileWriter::putU16(b, 30, 10); }, false},
        {"sector shift 16", [](std::string& b) { CompoundFileWriter::putU16(b, 30, 16); }, false},
        {"sector shift 30", [](std::string& b) { CompoundFileWriter::putU16(b, 30, 30); }, false},
        {"small shift above the sector shift", [](std::string& b) { CompoundFileWriter::putU16(b, 32, 10); },
         false},
        {"more table blocks than the file holds",
         [](std::string& b) {
             // This claims 128 GiB of table. About 2.1 million meta blocks of 127 numbers each
             // could name it, and 0x00300000 is 3145728, so the two counts agree and only the file
             // size contradicts them.
             CompoundFileWriter::putU32(b, 44, 0x10000000);
             CompoundFileWriter::putU32(b, 72, 0x00300000);
         },
         false},
        {"directory start out of range", [](std::string& b) { CompoundFileWriter::putU32(b, 48, 0xFFFFF); },
         false},
        {"directory start at end of chain",
         [](std::string& b) { CompoundFileWriter::putU32(b, 48, CompoundFileWriter::EndOfChain); }, false},
        {"cut to the header", [](std::string& b) { b.resize(512); }, false},
        {"shorter than a header", [](std::string& b) { b.resize(300); }, false},
        {"empty", [](std::string& b) { b.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.patch(bytes);
        auto storage = open(bytes, c.opens);
        POLE::Stream stream(storage.get(), "/st");
        EXPECT_EQ(stream.fail(), !c.opens);
    }
}

TEST_F(PoleTest, OpenRefusesWhatIsNotAFile)
{
    // The folder is tried because Linux lets a directory be opened for reading; only the read
    // itself fails.
    for (const std::string& path : {(dir.path() / "missing").string(), dir.path().string()}) {
        SCOPED_TRACE(path);
        POLE::Storage storage(path);
        EXPECT_FALSE(storage.open());
        POLE::Stream stream(&storage, "/st");
        EXPECT_TRUE(stream.fail());
    }
}

TEST_F(PoleTest, ReadsTableBlocksNamedInMetaBlocks)
{
    for (unsigned shift : {9u, 12u}) {
        SCOPED_TRACE(shift);
        CompoundFileWriter writer(shift);
        // The header names 109 table blocks. Of 300, 191 are left, which at 127 per 512-byte meta
        // block need two linked meta blocks; of 112, 3 are left and fit into one.
        writer.setMinimumFatSectors(shift == 9 ? 300 : 112);
        // The table's first part, which every chain here uses, is then only named in a meta block.
        writer.setReverseFatOrder(true);
        const std::string data = pattern(9000);
        writer.addStream("/big", data);
        writer.addStream("/small", "small");
        auto storage = open(writer.build());
        POLE::Stream big(storage.get(), "/big");
        EXPECT_EQ(readAll(big), data);
        POLE::Stream small(storage.get(), "/small");
        EXPECT_EQ(readAll(small), "small");
    }
}

TEST_F(PoleTest, DamagedChains)
{
    CompoundFileWriter writer;
    const std::string data = pattern(5000);
    const std::string smallData = pattern(1000, 7);
    writer.addStream("/big", data);
    writer.addStream("/small", smallData);
    const std::string good = writer.build();
    const std::vector<uint32_t> chain = writer.chain("/big");
    const std::vector<uint32_t> smallChain = writer.chain("/small");
    // 5000 / 512 and 1000 / 64 round up to 10 and 16. The patches index up to chain[9], so another
    // layout must stop the test here.
    ASSERT_EQ(chain.size(), 10u);
    ASSERT_EQ(smallChain.size(), 16u);

    struct Case
    {
        const char* what;
        std::function<void(std::string&)> patch;
        std::string bigExpected;
        std::string smallExpected;
    };
    // A bad link ends the chain after the block that holds it. With chain[2] pointing to chain[0],
    // the walk keeps blocks 0, 1 and 2 and stops at the repeat: 3 * 512 = 1536 bytes.
    const std::vector<Case> cases = {
        {"loop back to the first block",
         [&](std::string& b) { CompoundFileWriter::putU32(b, writer.fatEntryOffset(chain[2]), chain[0]); },
         data.substr(0, 3 * 512), smallData},
        {"block points to itself",
         [&](std::string& b) { CompoundFileWriter::putU32(b, writer.fatEntryOffset(chain[4]), chain[4]); },
         data.substr(0, 5 * 512), smallData},
        {"block number beyond the table",
         [&](std::string& b) { CompoundFileWriter::putU32(b, writer.fatEntryOffset(chain[1]), 0x00ABCDEF); },
         data.substr(0, 2 * 512), smallData},
        {"block in the table but past the end of the file reads as zero",
         [&](std::string& b) {
             // Block 120 takes the tenth place and supplies bytes 4608 to 4999 as 392 zeros. The
             // old tenth block moves to the eleventh place, which begins at byte 5120, past the
             // stream's size.
             CompoundFileWriter::putU32(b, writer.fatEntryOffset(chain[8]), 120);
             CompoundFileWriter::putU32(b, writer.fatEntryOffset(120), chain[9]);
         },
         data.substr(0, 9 * 512) + std::string(5000 - 9 * 512, '\0'), smallData},
        {"small-block chain loops",
         [&](std::string& b) {
             CompoundFileWriter::putU32(b, writer.miniFatEntryOffset(smallChain[3]), smallChain[1]);
         },
         data, smallData.substr(0, 4 * 64)},
        {"small block past the container",
         [&](std::string& b) {
             CompoundFileWriter::putU32(b, writer.miniFatEntryOffset(smallChain[0]), 5000);
         },
         data, smallData.substr(0, 64)},
        {"stream size larger than the file",
         [&](std::string& b) {
             // Offset 120 of a directory record holds the size. Unlike a broken link, an
             // impossible size makes the stream fail outright; the other stream is unaffected.
             CompoundFileWriter::putU32(b, writer.directoryRecordOffset("/big") + 120, 0x7FFFFFFF);
         },
         "<fail>", smallData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.patch(bytes);
        // The storage has to open in every case: damage to one stream's chain shows only when that
        // stream is used.
        auto storage = open(bytes);
        POLE::Stream big(storage.get(), "/big");
        if (c.bigExpected == "<fail>")
            EXPECT_TRUE(big.fail());
        else
            EXPECT_EQ(readAll(big), c.bigExpected);
        POLE::Stream small(storage.get(), "/small");
        EXPECT_EQ(readAll(small), c.smallExpected);
    }
}

TEST(AllocTableTest, FollowStopsAtEndsAndRepeats)
{
    POLE::AllocTable table;
    table.resize(16);
    // Points each block to its successor and the final one to the value of last. The chain needs
    // at least one block, and its numbers must lie below 16.
    auto link = [&table](std::initializer_list<uint64_t> chain, uint64_t last) {
        std::vector<uint64_t> blocks(chain);
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            table.entries[blocks[i]] = blocks[i + 1];
        table.entries[blocks.back()] = last;
    };
    link({0, 3, 5}, POLE::AllocTable::Eof);
    link({1, 2}, 1);       // back to the first
    link({4, 6, 7, 8}, 6); // back into the middle
    link({9}, 9);          // onto itself
    link({10, 11}, 99);    // beyond the table
    link({12, 13}, POLE::AllocTable::Avail);

    struct Case
    {
        uint64_t start;
        uint64_t limit;
        std::vector<uint64_t> chain;
    };
    // The limit counts blocks: from 4 with limit 2 come 4 and 6. Limit 10 changes nothing, because
    // the walk stops after 8, whose entry leads back to 6. Start 16 is the first number outside
    // the table.
    const Case cases[] = {
        {0, UINT64_MAX, {0, 3, 5}},
        {1, UINT64_MAX, {1, 2}},
        {4, UINT64_MAX, {4, 6, 7, 8}},
        {9, UINT64_MAX, {9}},
        {10, UINT64_MAX, {10, 11}},
        {12, UINT64_MAX, {12, 13}},
        {16, UINT64_MAX, {}},
        {POLE::AllocTable::Eof, UINT64_MAX, {}},
        {4, 2, {4, 6}},
        {4, 0, {}},
        {4, 10, {4, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(table.follow(c.start, c.limit), c.chain);
    }
}

TEST(AllocTableTest, FollowIsLinearOnALongLoop)
{
    // A million-block chain that returns to its start: a walk that searched its list for every block
    // would not finish.
    const uint64_t count = 1000000;
    POLE::AllocTable table;
    table.resize(count);
    // The last entry gets 1000000 % 1000000 = 0, which closes the loop. Searching the list for
    // every block would cost some 500 billion comparisons.
    for (uint64_t i = 0; i < count; ++i)
        table.entries[i] = (i + 1) % count;
    const std::vector<uint64_t> chain = table.follow(0);
    ASSERT_EQ(chain.size(), count);
    EXPECT_EQ(chain.back(), count - 1);
}

TEST(DirTreeTest, SiblingWalkSurvivesLongChainsAndLoops)
{
    // A root whose child starts a 100000-entry chain of right siblings; the last points back to the first.
    const uint32_t count = 100000;
    // In each 128-byte record the name starts at 0 in UTF-16, with its byte length including the
    // terminator at 64, the type at 66 (5 root, 2 stream), and left sibling, right sibling and
    // child at 68, 72 and 76. 0xFFFFFFFF means no link.
    std::string records(size_t(count + 1) * 128, '\0');
    for (uint32_t i = 0; i <= count; ++i) {
        const size_t at = size_t(i) * 128;
        const std::string name = i == 0 ? "Root Entry" : "e" + std::to_string(i);
        for (size_t k = 0; k < name.size(); ++k)
            records[at + 2 * k] = name[k];
        CompoundFileWriter::putU16(records, at + 64, static_cast<uint16_t>((name.size() + 1) * 2));
        records[at + 66] = i == 0 ? 5 : 2;
        CompoundFileWriter::putU32(records, at + 68, 0xFFFFFFFF);
        CompoundFileWriter::putU32(records, at + 72, i == 0 ? 0xFFFFFFFF : (i == count ? 1 : i + 1));
        CompoundFileWriter::putU32(records, at + 76, i == 0 ? 1 : 0xFFFFFFFF);
    }
    POLE::DirTree tree;
    tree.load(reinterpret_cast<const unsigned char*>(records.data()), records.size());
    // A recursive walk could go 100000 calls deep here. The exact count also shows that the loop
    // back adds no entry twice.
    EXPECT_EQ(tree.children(0).size(), count);
    ASSERT_NE(tree.entry("/e" + std::to_string(count)), nullptr);
    EXPECT_EQ(tree.entry("/e" + std::to_string(count + 1)), nullptr);
}

TEST(DirTreeTest, LastMatchingChildWins)
{
    std::string records(3 * 128, '\0');
    for (int i = 0; i < 3; ++i) {
        const size_t at = size_t(i) * 128;
        const std::string name = i == 0 ? "Root Entry" : "same";
        for (size_t k = 0; k < name.size(); ++k)
            records[at + 2 * k] = name[k];
        CompoundFileWriter::putU16(records, at + 64, static_cast<uint16_t>((name.size() + 1) * 2));
        records[at + 66] = i == 0 ? 5 : 2;
        CompoundFileWriter::putU32(records, at + 68, 0xFFFFFFFF);
        CompoundFileWriter::putU32(records, at + 72, i == 1 ? 2 : 0xFFFFFFFF);
        CompoundFileWriter::putU32(records, at + 76, i == 0 ? 1 : 0xFFFFFFFF);
        // Sizes 10 and 20 tell the two records of the same name apart. Record 2 follows record 1
        // as its right sibling, and the lookup must return it.
        CompoundFileWriter::putU32(records, at + 120, static_cast<uint32_t>(i * 10));
    }
    POLE::DirTree tree;
    tree.load(reinterpret_cast<const unsigned char*>(records.data()), records.size());
    uint64_t index = 0;
    ASSERT_NE(tree.entry("/same", &index), nullptr);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(tree.entry("/same")->size, 20u);
}

TEST_F(PoleTest, StreamsSharingTheirBlocksAreNotBothRead)
{
    // Many directory entries pointing into one chain would let a small file pose as many large streams.
    CompoundFileWriter writer;
    const std::string first = pattern(5000, 1);
    writer.addStream("/first", first);
    writer.addStream("/second", pattern(5000, 2));
    writer.addStream("/small", "small streams keep their own blocks");
    std::string bytes = writer.build();
    // Offset 116 holds the start block, so the second stream now begins at the third block of the
    // first.
    CompoundFileWriter::putU32(bytes, writer.directoryRecordOffset("/second") + 116,
                               writer.chain("/first")[2]);

    auto storage = open(bytes);
    POLE::Stream a(storage.get(), "/first");
    EXPECT_EQ(readAll(a), first);
    // The same entry may be opened again although its blocks are taken; a different entry that
    // reaches into them is refused.
    POLE::Stream again(storage.get(), "/first");
    EXPECT_FALSE(again.fail());
    POLE::Stream b(storage.get(), "/second");
    EXPECT_TRUE(b.fail());
    POLE::Stream small(storage.get(), "/small");
    EXPECT_EQ(readAll(small), "small streams keep their own blocks");

    // Whichever is opened first is read.
    auto other = open(bytes);
    // From chain[2] on, 8 of the 10 blocks are left. The record still claims 5000 bytes, but
    // reading ends after 3976 + 120 = 4096.
    POLE::Stream b2(other.get(), "/second");
    // The shared chain holds the first stream's tail and the padding of its last block.
    EXPECT_TRUE(readAll(b2) == first.substr(2 * 512) + std::string(10 * 512 - 5000, '\0'));
    POLE::Stream a2(other.get(), "/first");
    EXPECT_TRUE(a2.fail());
}

TEST(AllocTableTest, FollowMatchesAPlainWalkOnRandomTables)
{
    // The reference: walk, and stop at the first block already listed.
    auto plainWalk = [](const POLE::AllocTable& table, uint64_t start, uint64_t limit) {
        // Limit and range are tested before the search and before an entry is read. The search
        // makes this quadratic, which is bearable with at most 40 entries.
        std::vector<uint64_t> chain;
        for (uint64_t block = start; chain.size() < limit && block < table.entries.size() &&
                                     std::find(chain.begin(), chain.end(), block) == chain.end();
             block = table.entries[block])
            chain.push_back(block);
        return chain;
    };
    uint32_t seed = 12345;
    // The fixed seed repeats the same tables in every run, so a round named in a failure can be
    // reached again.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 2000; ++round) {
        POLE::AllocTable table;
        const uint32_t size = 1 + next(40);
        table.resize(size);
        for (uint64_t& entry : table.entries) {
            const uint32_t pick = next(10);
            // About one entry in ten ends a chain, one points 0 to 4 places past the table, and
            // the rest link to some block, so loops are frequent.
            entry = pick == 0 ? POLE::AllocTable::Eof : (pick == 1 ? size + next(5) : next(size));
        }
        const uint64_t start = next(size + 2);
        const uint64_t limit = next(4) == 0 ? UINT64_MAX : next(50);
        ASSERT_EQ(table.follow(start, limit), plainWalk(table, start, limit))
            << "round " << round << " start " << start << " limit " << limit;
    }
}
