/*
 * Reads a compound document through a file descriptor, without ever writing to it. Opening runs in
 * a fixed order, as each step needs the one before: header, big block table, small block table,
 * directory, then the chain of big blocks that contains the small ones. A path leads to a
 * directory entry, whose size decides which of the two tables lists its blocks, and reads then go
 * block by block. A stream borrows pointers to the storage and to its directory entry, so the
 * storage must outlive it and must not be reopened while it is in use.
 */
#include "mapimessage/pole.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace POLE {

namespace {

// StorageIO::load() refuses a file that does not begin with these bytes before it uses the other
// header fields.
const unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Meta blocks the header rule allows per meta block, whatever the block size.
constexpr uint64_t MetaEntriesAllowed = 127;
// The name field of a directory record ends here; its length word follows at offset 64, so a
// larger recorded length must not be followed.
constexpr unsigned MaxNameBytes = 64;

// Put together byte by byte, so neither the host's byte order nor the alignment of `p` matters: 09
// 00 gives 9.
uint16_t readU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift, as a top byte of 0x80 or more would not fit a signed int.
// FE FF FF FF gives 0xFFFFFFFE, the Eof marker.
uint32_t readU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

class StorageIO
{
public:
    explicit StorageIO(const std::string& name) : filename(name) {}
    ~StorageIO() { close(); }

    bool open();
    void close();
    // Needs an open descriptor. On failure some members may already be filled; open() then closes
    // the file and leaves `opened` false.
    bool load();

    // How many whole or partial blocks after the header the file holds.
    uint64_t blocksInFile() const;
    uint64_t loadBigBlocks(const std::vector<uint64_t>& blocks, unsigned char* buffer, uint64_t maxlen);
    uint64_t loadBigBlock(uint64_t block, unsigned char* buffer, uint64_t maxlen);
    // The count returned includes bytes filled with zeros because the file could not supply them.
    uint64_t loadSmallBlocks(const std::vector<uint64_t>& blocks, unsigned char* buffer, uint64_t maxlen);
    uint64_t loadSmallBlock(uint64_t block, unsigned char* buffer, uint64_t maxlen);
    std::unique_ptr<StreamIO> streamIO(const std::string& name);

    std::string filename;
    // -1 stands for no descriptor, which lets close() run more than once.
    int file = -1;
    // Taken once in load(); readAt() bounds every read by it.
    uint64_t fileSize = 0;
    // Set only after load() has succeeded. Path queries and the opening of streams check it first.
    bool opened = false;
    Header header;
    // `bbat` chains the blocks of the file itself, `sbat` the small pieces inside the container
    // those blocks form.
    AllocTable bbat;
    AllocTable sbat;
    DirTree dirtree;
    // The big blocks that, laid end to end, hold all small blocks; a small block's offset is
    // counted from the start of this sequence.
    std::vector<uint64_t> smallBlockContainer;
    // Which directory entry (number + 1) a big block's data belongs to, 0 for none yet.
    std::vector<uint32_t> blockOwner;

private:
    // Reads up to `length` bytes at `offset`, never past fileSize; returns the count read.
    uint64_t readAt(uint64_t offset, unsigned char* buffer, uint64_t length);
};

// An open stream: its block chain, worked out once in the constructor, and the read position that
// Stream advances.
class StreamIO
{
public:
    StreamIO(StorageIO* storage, DirEntry* entry);

    uint64_t read(uint64_t pos, unsigned char* data, uint64_t maxlen);

    StorageIO* io;
    DirEntry* entry;
    bool atEnd = false;
    // Numbers in `sbat` or in `bbat`, depending on the entry's size; they mean nothing without
    // that choice.
    std::vector<uint64_t> blocks;
    uint64_t position = 0;
};

// ---------------------------------------------------------------------------------------------------

Header::Header()
    : bigBlockShift(9), smallBlockShift(6), batBlockCount(0), directoryStart(0), sizeThreshold(SizeThreshold),
      smallBatStart(0), smallBatBlockCount(0), metaBatStart(0), metaBatBlockCount(0)
{
    // A default header has the signature and the threshold but no table blocks, so valid() still
    // refuses it.
    std::memcpy(signature, Signature, sizeof(signature));
    std::fill(std::begin(batBlocks), std::end(batBlocks), AllocTable::Avail);
}

// Copies the fields without judging them; the caller must check the signature and valid() before
// using any.
void Header::load(const unsigned char* buffer)
{
    std::memcpy(signature, buffer, sizeof(signature));
    // Block sizes are stored as powers of two: 9 means 512 bytes, 6 means 64.
    bigBlockShift = readU16(buffer + 30);
    smallBlockShift = readU16(buffer + 32);
    batBlockCount = readU32(buffer + 44);
    directoryStart = readU32(buffer + 48);
    sizeThreshold = readU32(buffer + 56);
    smallBatStart = readU32(buffer + 60);
    smallBatBlockCount = readU32(buffer + 64);
    metaBatStart = readU32(buffer + 68);
    metaBatBlockCount = readU32(buffer + 72);
    // The 109 numbers fill the header exactly to its end: 76 + 109 * 4 = 512.
    for (unsigned i = 0; i < BatBlocksInHeader; ++i)
        batBlocks[i] = readU32(buffer + 76 + i * 4);
}

bool Header::valid() const
{
    if (sizeThreshold != SizeThreshold)
        return false;
    // Without a table block there is no chain to follow, not even the directory's.
    if (batBlockCount == 0)
        return false;
    // One meta block allows up to 127 + 109 = 236 table blocks, so 237 is refused. The product is
    // taken in 64 bits because a large meta count would wrap in 32.
    if (batBlockCount > BatBlocksInHeader &&
        batBlockCount > MetaEntriesAllowed * uint64_t(metaBatBlockCount) + BatBlocksInHeader)
        return false;
    // Meta blocks are for table blocks the header has no room for, so a list that does not fill
    // the header must have none.
    if (batBlockCount < BatBlocksInHeader && metaBatBlockCount != 0)
        return false;
    // Only the two sector sizes the format defines: 512 and 4096 bytes. Anything else is either not a
    // compound document or made to make the reader misbehave.
    if (bigBlockShift != 9 && bigBlockShift != 12)
        return false;
    // Together with the test above this keeps both shifts at 12 or less, so the shifts in load()
    // are defined, and a small block fits inside one big block.
    return smallBlockShift <= bigBlockShift;
}

// ---------------------------------------------------------------------------------------------------

AllocTable::AllocTable() : blockSize(4096), entries(128, Avail) {}

// Replaces the whole table; a remainder of fewer than four bytes is ignored.
void AllocTable::load(const unsigned char* buffer, uint64_t length)
{
    entries.assign(length / 4, Avail);
    for (uint64_t i = 0; i < entries.size(); ++i)
        entries[i] = readU32(buffer + 4 * i);
}

void AllocTable::resize(uint64_t count)
{
    entries.resize(count, Avail);
}

// Works in two passes: the first measures how many blocks come before a repetition, the second
// copies that many. The result has no duplicates and only numbers below entries.size(), so callers
// may index by them.
std::vector<uint64_t> AllocTable::follow(uint64_t start, uint64_t limit) const
{
    std::vector<uint64_t> chain;
    // An empty stream often starts at an end marker; that gives an empty chain, not an error.
    if (!isLink(start) || limit == 0)
        return chain;

    // Brent's cycle search finds whether the walk loops, and where, without remembering the blocks seen;
    // the chain is then the part of the walk before the first repetition. A loop within the first n
    // blocks shows within 4n steps, so a walk that only needs `limit` blocks can stop searching there.
    const uint64_t searchSteps = limit > (UINT64_MAX - 8) / 4 ? UINT64_MAX : 4 * limit + 8;
    // Stays 0 when the walk ends by itself or the search runs out of steps; `limit` then does the
    // bounding.
    uint64_t cycleLength = 0;
    {
        // The tortoise waits while the hare walks, and jumps to the hare after 1, 2, 4, ... steps;
        // `lambda` counts the steps since the last jump. For 0 -> 1 -> 2 -> 1 the tortoise moves
        // to 1, the hare returns there two steps later, and the cycle length is 2.
        uint64_t power = 1;
        uint64_t lambda = 1;
        uint64_t tortoise = start;
        uint64_t hare = entries[start];
        uint64_t steps = 1;
        while (isLink(hare) && hare != tortoise && steps < searchSteps) {
            if (power == lambda) {
                tortoise = hare;
                power *= 2;
                lambda = 0;
            }
            hare = entries[hare];
            ++lambda;
            ++steps;
        }
        // The loop also stops at an end marker or at the step limit, so only a real meeting counts
        // as a cycle.
        if (isLink(hare) && hare == tortoise)
            cycleLength = lambda;
    }

    uint64_t length = UINT64_MAX;
    if (cycleLength != 0) {
        // With the hare one cycle length ahead, the two first meet at the block where the loop
        // begins, `mu` steps from the start. In the example the hare starts at 2, both reach 1
        // after one step, and the length is 1 + 2 = 3: blocks 0, 1, 2.
        uint64_t tortoise = start;
        uint64_t hare = start;
        for (uint64_t i = 0; i < cycleLength; ++i)
            hare = entries[hare];
        uint64_t mu = 0;
        while (tortoise != hare) {
            tortoise = entries[tortoise];
            hare = entries[hare];
            ++mu;
        }
        length = mu + cycleLength;
    }

    length = std::min(length, limit);
    // Without a cycle `length` may still be far larger than the chain, so the link test is what
    // ends the copy.
    for (uint64_t block = start; chain.size() < length && isLink(block); block = entries[block])
        chain.push_back(block);
    return chain;
}

// ---------------------------------------------------------------------------------------------------

DirTree::DirTree()
{
    clear();
}

// Leaves a lone root, so "/" resolves even before a file is loaded. The name index goes too, as it
// holds numbers of the old entries.
void DirTree::clear()
{
    nameIndex.clear();
    entries.assign(1, DirEntry());
    DirEntry& root = entries.front();
    root.valid = true;
    root.name = "Root Entry";
    root.isDirectory = true;
    root.size = 0;
}

// Replaces all entries, which invalidates pointers handed out by entry().
void DirTree::load(const unsigned char* buffer, uint64_t length)
{
    entries.clear();
    nameIndex.clear();
    const uint64_t count = length / DirEntry::RecordSize;
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* record = buffer + i * DirEntry::RecordSize;
        const unsigned nameLength = readU16(record + 64);
        const unsigned char type = record[66];

        DirEntry e;
        if (record[0] != 0 && nameLength != 0) {
            const unsigned limit = std::min(nameLength, MaxNameBytes);
            // Names are stored in two-byte units, of which the low byte is kept; 52 00 6F 00 gives
            // "Ro". A zero low byte ends the name early.
            for (unsigned j = 0; j < limit && record[j] != 0; j += 2)
                e.name.push_back(static_cast<char>(record[j]));
        }
        // Some standard streams have names starting with a control character; they are looked up
        // without it.
        if (record[0] < 0x20 && !e.name.empty())
            e.name.erase(0, 1);
        // Type 2 is a stream, the others storages or the root. An entry that is not valid is
        // skipped by the sibling walk, so no path reaches it.
        e.valid = (type == 1 || type == 2 || type == 5) && nameLength != 0;
        e.isDirectory = type != 2;
        e.size = readU32(record + 120);
        e.start = readU32(record + 116);
        e.left = readU32(record + 68);
        e.right = readU32(record + 72);
        e.child = readU32(record + 76);
        // Unusable records are kept as well, because left, right and child refer to entries by
        // their position.
        entries.push_back(std::move(e));
    }
}

// The pointer goes into the vector and lasts until the next load() or clear().
DirEntry* DirTree::entry(uint64_t index)
{
    return index < entries.size() ? &entries[index] : nullptr;
}

void dirtree_find_siblings(const std::vector<DirEntry>& entries, std::vector<uint64_t>& result,
                           uint64_t index)
{
    // An explicit work list, so that a crafted long sibling chain cannot exhaust the stack.
    std::vector<bool> seen(entries.size(), false);
    // Entries already in `result` count as seen, so a call with a filled list does not add them
    // again.
    for (uint64_t done : result)
        if (done < seen.size())
            seen[done] = true;
    std::vector<uint64_t> work{index};
    while (!work.empty()) {
        const uint64_t current = work.back();
        work.pop_back();
        // Drops numbers outside the table, unused entries and repeats; the last is what ends a
        // ring of siblings.
        if (current >= entries.size() || !entries[current].valid || seen[current])
            continue;
        seen[current] = true;
        result.push_back(current);
        const DirEntry& e = entries[current];
        // Right is pushed before left so that left is popped first: an entry with left 2 and right
        // 5 is followed by 2 and its subtree, then 5. Number 0 is the root, which is nobody's
        // sibling.
        if (e.right != 0 && e.right < entries.size())
            work.push_back(e.right);
        if (e.left != 0 && e.left < entries.size())
            work.push_back(e.left);
    }
}

std::vector<uint64_t> DirTree::children(uint64_t index) const
{
    std::vector<uint64_t> result;
    if (index >= entries.size() || !entries[index].valid)
        return result;
    const uint32_t child = entries[index].child;
    // The End marker is larger than any index here, so a storage without children gives an empty
    // list.
    if (child < entries.size())
        dirtree_find_siblings(entries, result, child);
    return result;
}

const std::unordered_map<std::string, uint64_t>& DirTree::childNames(uint64_t index)
{
    const auto known = nameIndex.find(index);
    if (known != nameIndex.end())
        return known->second;
    // Creates the map before filling it, so an empty storage is remembered too. The reference
    // returned survives later insertions, as unordered_map does not move its elements.
    std::unordered_map<std::string, uint64_t>& names = nameIndex[index];
    // Scanned in the lookup order; a later child of the same name replaces an earlier one.
    for (uint64_t c : children(index)) {
        const DirEntry& e = entries[c];
        // Names shorter than two bytes are not indexed: children() lists such entries, but no path
        // finds them.
        if (e.valid && e.name.size() > 1)
            names[e.name] = c;
    }
    return names;
}

// Walks down from the root, entry 0, one piece at a time. A leading or a single trailing slash
// makes no difference, so "a1/b1", "/a1/b1" and "/a1/b1/" are the same, while an empty piece in
// the middle matches nothing.
DirEntry* DirTree::entry(const std::string& path, uint64_t* index)
{
    if (path.empty() || entries.empty())
        return nullptr;
    uint64_t current = 0;
    if (path != "/") {
        std::string rest = path[0] == '/' ? path.substr(1) : path;
        std::vector<std::string> pieces;
        std::string::size_type from = 0;
        while (from < rest.size()) {
            const auto slash = rest.find('/', from);
            if (slash == std::string::npos) {
                pieces.push_back(rest.substr(from));
                break;
            }
            pieces.push_back(rest.substr(from, slash - from));
            from = slash + 1;
        }
        for (const std::string& piece : pieces) {
            const auto& names = childNames(current);
            const auto match = names.find(piece);
            if (match == names.end())
                return nullptr;
            current = match->second;
        }
    }
    // Written only on success; after a nullptr the caller's number is unchanged.
    if (index)
        *index = current;
    return &entries[current];
}

// ---------------------------------------------------------------------------------------------------

bool StorageIO::open()
{
    if (opened)
        close();
    // Non-blocking, so that a named pipe dropped in place of a file cannot stall the open.
    file = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    // A refused file must not keep its descriptor, nor pass for an open storage.
    if (!load()) {
        close();
        return false;
    }
    opened = true;
    return true;
}

void StorageIO::close()
{
    if (file >= 0)
        ::close(file);
    file = -1;
    opened = false;
    // Claims on blocks belong to one opening and must not refuse streams after the next.
    blockOwner.clear();
}

uint64_t StorageIO::readAt(uint64_t offset, unsigned char* buffer, uint64_t length)
{
    // Also keeps the subtraction below from wrapping.
    if (offset >= fileSize)
        return 0;
    length = std::min(length, fileSize - offset);
    uint64_t done = 0;
    while (done < length) {
        // pread() leaves the descriptor's own offset alone, so streams of one storage can be read
        // in turns.
        const ssize_t got = ::pread(file, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // An error, or a file that has shrunk since load(), ends the read with a short count.
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

// Needs `bbat.blockSize` to be set. With 512-byte blocks, 1537 bytes round up to 4 blocks; less
// the one for the header, that leaves 3.
uint64_t StorageIO::blocksInFile() const
{
    const uint64_t blockSize = bbat.blockSize;
    const uint64_t blocks = (fileSize + blockSize - 1) / blockSize;
    return blocks > 0 ? blocks - 1 : 0;
}

bool StorageIO::load()
{
    // Something that cannot seek, such as a pipe, gives -1 and is refused here with the files too
    // short for a header.
    const off_t end = ::lseek(file, 0, SEEK_END);
    if (end < static_cast<off_t>(Header::Size))
        return false;
    fileSize = static_cast<uint64_t>(end);

    unsigned char buffer[Header::Size];
    if (readAt(0, buffer, Header::Size) != Header::Size)
        return false;
    header.load(buffer);
    if (std::memcmp(header.signature, Signature, sizeof(Signature)) != 0)
        return false;
    if (!header.valid() || header.sizeThreshold != Header::SizeThreshold)
        return false;

    // The sizes come first, as blocksInFile() and every block read below depend on them.
    bbat.blockSize = 1u << header.bigBlockShift;
    sbat.blockSize = 1u << header.smallBlockShift;
    const uint64_t blockSize = bbat.blockSize;

    // Every table block must be in the file; checked before the table's buffer is made.
    const uint64_t fileBlocks = blocksInFile();
    if (header.batBlockCount > fileBlocks)
        return false;

    std::vector<uint64_t> batBlocks;
    batBlocks.reserve(header.batBlockCount);
    // The first 109 table block numbers are in the header; the meta blocks supply the rest.
    for (unsigned i = 0; i < std::min<uint64_t>(header.batBlockCount, Header::BatBlocksInHeader); ++i)
        batBlocks.push_back(header.batBlocks[i]);
    if (header.batBlockCount > Header::BatBlocksInHeader && header.metaBatBlockCount > 0) {
        std::vector<unsigned char> meta(blockSize);
        // The last word of a meta block names the next one, so a 512-byte block lists 127 table
        // blocks and a 4096-byte block 1023.
        const uint64_t perBlock = blockSize / 4 - 1;
        uint64_t block = header.metaBatStart;
        // A meta chain longer than needed (or looping) adds nothing once the list is full.
        for (uint32_t m = 0; m < header.metaBatBlockCount && batBlocks.size() < header.batBlockCount; ++m) {
            // Cleared each time, so that a short read cannot leave numbers of the previous meta
            // block behind.
            std::fill(meta.begin(), meta.end(), 0);
            loadBigBlock(block, meta.data(), blockSize);
            for (uint64_t k = 0; k < perBlock && batBlocks.size() < header.batBlockCount; ++k)
                batBlocks.push_back(readU32(meta.data() + k * 4));
            block = readU32(meta.data() + perBlock * 4);
        }
    }

    std::vector<unsigned char> table(batBlocks.size() * blockSize, 0);
    loadBigBlocks(batBlocks, table.data(), table.size());
    bbat.load(table.data(), table.size());

    // The table may name blocks past the end of the file; a chain of distinct blocks longer than the file
    // holds cannot be real, and loading it would make a buffer far larger than the file.
    std::vector<uint64_t> sbatBlocks = bbat.follow(header.smallBatStart);
    if (sbatBlocks.size() > fileBlocks)
        return false;
    if (!sbatBlocks.empty()) {
        std::vector<unsigned char> small(sbatBlocks.size() * blockSize, 0);
        loadBigBlocks(sbatBlocks, small.data(), small.size());
        sbat.load(small.data(), small.size());
    }

    std::vector<uint64_t> dirBlocks = bbat.follow(header.directoryStart);
    // A document needs a directory. This also makes the buffer at least one block long, which the
    // read at offset 116 below relies on.
    if (dirBlocks.empty() || dirBlocks.size() > fileBlocks)
        return false;
    std::vector<unsigned char> directory(dirBlocks.size() * blockSize, 0);
    loadBigBlocks(dirBlocks, directory.data(), directory.size());
    dirtree.load(directory.data(), directory.size());

    // The first directory record is the root, whose start field heads the chain holding the small
    // blocks.
    smallBlockContainer = bbat.follow(readU32(directory.data() + 116));
    return true;
}

uint64_t StorageIO::loadBigBlocks(const std::vector<uint64_t>& blocks, unsigned char* buffer, uint64_t maxlen)
{
    if (!buffer || maxlen == 0 || blocks.empty())
        return 0;
    const uint64_t blockSize = bbat.blockSize;
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < blocks.size() && bytes < maxlen; ++i) {
        // The last read is cut to the room left: 700 bytes in 512-byte blocks are read as 512 and
        // 188. The header occupies the place of one block, hence the + 1 in the offset.
        const uint64_t want = std::min(maxlen - bytes, blockSize);
        // Block numbers are below 2^32, so the offset cannot overflow.
        bytes += readAt((blocks[i] + 1) * blockSize, buffer + bytes, want);
    }
    return bytes;
}

uint64_t StorageIO::loadBigBlock(uint64_t block, unsigned char* buffer, uint64_t maxlen)
{
    return loadBigBlocks(std::vector<uint64_t>{block}, buffer, maxlen);
}

// Translates a small block into a place in the container. With sizes 64 and 512, block 10 is at
// offset 640, that is 128 bytes into container block 1; if that is big block 7, the file offset is
// (7 + 1) * 512 + 128 = 4224.
uint64_t StorageIO::loadSmallBlocks(const std::vector<uint64_t>& blocks, unsigned char* buffer,
                                    uint64_t maxlen)
{
    if (!buffer || maxlen == 0 || blocks.empty())
        return 0;
    const uint64_t bigSize = bbat.blockSize;
    const uint64_t smallSize = sbat.blockSize;
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < blocks.size() && bytes < maxlen; ++i) {
        const uint64_t offset = blocks[i] * smallSize;
        const uint64_t containerIndex = offset / bigSize;
        if (containerIndex >= smallBlockContainer.size())
            break;
        // Only the small block's own bytes are read, not the whole big block around it: the result is
        // the same, and a file cannot make every small read cost a big one.
        const uint64_t within = offset % bigSize;
        const uint64_t count = std::min({maxlen - bytes, bigSize - within, smallSize});
        // Bytes the file does not supply read as zero and still count, so the following blocks
        // keep their places in the buffer.
        std::fill(buffer + bytes, buffer + bytes + count, 0);
        readAt((smallBlockContainer[containerIndex] + 1) * bigSize + within, buffer + bytes, count);
        bytes += count;
    }
    return bytes;
}

uint64_t StorageIO::loadSmallBlock(uint64_t block, unsigned char* buffer, uint64_t maxlen)
{
    return loadSmallBlocks(std::vector<uint64_t>{block}, buffer, maxlen);
}

std::unique_ptr<StreamIO> StorageIO::streamIO(const std::string& name)
{
    if (!opened)
        return nullptr;
    uint64_t index = 0;
    DirEntry* e = dirtree.entry(name, &index);
    if (!e || e->isDirectory)
        return nullptr;
    // A stream cannot hold more than the file does; a larger recorded size would only make its readers
    // produce data that is not there.
    if (e->size > fileSize)
        return nullptr;
    auto stream = std::make_unique<StreamIO>(this, e);
    // Small streams lie in the shared container and are not entered in the ownership table.
    if (e->size < header.sizeThreshold)
        return stream;

    // In a sound file every big block belongs to one stream. Streams that share their blocks would let
    // a small file pose as many large ones, each read in full; the second one to be opened is refused.
    if (blockOwner.size() < bbat.entries.size())
        blockOwner.resize(bbat.entries.size(), 0);
    // Adding 1 keeps 0 free for "no owner". The same stream may be opened again, since its number
    // matches.
    const auto owner = static_cast<uint32_t>(index + 1);
    // All blocks are checked before any is claimed, so a refused stream leaves no claims behind.
    // follow() lists only numbers inside the table, so the index is in range.
    for (uint64_t block : stream->blocks)
        if (blockOwner[block] != 0 && blockOwner[block] != owner)
            return nullptr;
    // The claim lasts until close(), even when the stream is gone sooner.
    for (uint64_t block : stream->blocks)
        blockOwner[block] = owner;
    return stream;
}

// ---------------------------------------------------------------------------------------------------

StreamIO::StreamIO(StorageIO* storage, DirEntry* e) : io(storage), entry(e)
{
    // read() repeats this test and must agree with it, or block numbers of one table would be used
    // in the other.
    const bool small = entry->size < io->header.sizeThreshold;
    const AllocTable& table = small ? io->sbat : io->bbat;
    // Blocks past the stream's size are never read, so the walk stops where the size ends.
    const uint64_t needed = (entry->size + table.blockSize - 1) / table.blockSize;
    // The size is rounded up to whole blocks: 5000 bytes in 512-byte blocks need 10. Size 0 needs
    // none and gives an empty chain.
    blocks = table.follow(entry->start, needed);
}

// Leaves `position` alone; Stream::read() advances it by the count returned.
uint64_t StreamIO::read(uint64_t pos, unsigned char* data, uint64_t maxlen)
{
    if (!data || maxlen == 0 || pos >= entry->size)
        return 0;
    maxlen = std::min(maxlen, entry->size - pos);

    const bool small = entry->size < io->header.sizeThreshold;
    const uint64_t blockSize = small ? io->sbat.blockSize : io->bbat.blockSize;
    std::vector<unsigned char> scratch(blockSize);
    // For 512-byte blocks, position 1000 is offset 488 in block 1, so the first pass copies at
    // most 24 bytes.
    uint64_t index = pos / blockSize;
    uint64_t offset = pos % blockSize;
    uint64_t totalbytes = 0;
    // A chain shorter than the recorded size ends the loop early, and the count returned shows it.
    while (totalbytes < maxlen && index < blocks.size()) {
        std::fill(scratch.begin(), scratch.end(), 0);
        if (small)
            io->loadSmallBlock(blocks[index], scratch.data(), blockSize);
        else
            io->loadBigBlock(blocks[index], scratch.data(), blockSize);
        const uint64_t count = std::min(blockSize - offset, maxlen - totalbytes);
        std::memcpy(data + totalbytes, scratch.data() + offset, count);
        totalbytes += count;
        // Only the first block can be entered partway.
        offset = 0;
        ++index;
    }
    return totalbytes;
}

// ---------------------------------------------------------------------------------------------------

Storage::Storage(const std::string& filename) : io(std::make_unique<StorageIO>(filename)) {}

// Defined here because unique_ptr needs the complete StorageIO to delete it, and the header only
// declares that class.
Storage::~Storage() = default;

bool Storage::open()
{
    return io->open();
}

void Storage::close()
{
    io->close();
}

std::vector<std::string> Storage::entries(const std::string& path)
{
    std::vector<std::string> names;
    if (!io->opened)
        return names;
    uint64_t index = 0;
    DirEntry* e = io->dirtree.entry(path, &index);
    if (!e || !e->isDirectory)
        return names;
    // children() returns only numbers inside the table, so entry(c) is not null.
    for (uint64_t c : io->dirtree.children(index))
        names.push_back(io->dirtree.entry(c)->name);
    return names;
}

bool Storage::isDirectory(const std::string& path)
{
    if (!io->opened)
        return false;
    DirEntry* e = io->dirtree.entry(path);
    return e && e->isDirectory;
}

// ---------------------------------------------------------------------------------------------------

Stream::Stream(Storage* storage, const std::string& name)
{
    // When nothing is opened `io` stays null, which fail() reports and the other methods treat as
    // an empty stream.
    if (storage && !name.empty())
        io = storage->io->streamIO(name);
}

Stream::~Stream() = default;

uint64_t Stream::size() const
{
    return io ? io->entry->size : 0;
}

uint64_t Stream::tell() const
{
    return io ? io->position : 0;
}

void Stream::seek(uint64_t position)
{
    // Any position is accepted; a read at or past the end then delivers nothing.
    if (io)
        io->position = position;
}

uint64_t Stream::read(unsigned char* buffer, uint64_t maxlen)
{
    if (!io)
        return 0;
    const uint64_t count = io->read(io->position, buffer, maxlen);
    io->position += count;
    // The end shows only on a read that delivers nothing: after reading all of a 100-byte stream
    // in one call, eof() is still false until the next.
    if (count == 0)
        io->atEnd = true;
    return count;
}

bool Stream::eof() const
{
    return io ? io->atEnd : false;
}

} // namespace POLE
