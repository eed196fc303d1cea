#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Read-only access to compound document files (the container of Outlook message files). Streams are
// addressed by slash-separated paths from the root and read front to back.
namespace POLE {

class StorageIO;
class StreamIO;

// The fields taken from the first 512 bytes of the file.
class Header
{
public:
    static constexpr unsigned Size = 512;
    static constexpr unsigned BatBlocksInHeader = 109;
    static constexpr uint32_t SizeThreshold = 4096;

    Header();

    // Fills the fields from a buffer of at least Size bytes.
    void load(const unsigned char* buffer);
    bool valid() const;

    unsigned char signature[8];
    uint16_t bigBlockShift;
    uint16_t smallBlockShift;
    uint32_t batBlockCount;
    uint32_t directoryStart;
    uint32_t sizeThreshold;
    uint32_t smallBatStart;
    uint32_t smallBatBlockCount;
    uint32_t metaBatStart;
    uint32_t metaBatBlockCount;
    uint64_t batBlocks[BatBlocksInHeader];
};

class AllocTable
{
public:
    static constexpr uint64_t Avail = 0xFFFFFFFF;
    static constexpr uint64_t Eof = 0xFFFFFFFE;
    static constexpr uint64_t Bat = 0xFFFFFFFD;
    static constexpr uint64_t MetaBat = 0xFFFFFFFC;

    AllocTable();

    void load(const unsigned char* buffer, uint64_t length);
    // Grows or shrinks the table; new entries are free.
    void resize(uint64_t count);
    // The chain from `start`: ends at a marker or a number outside the table, and before the first block
    // that repeats. At most `limit` blocks are listed. Linear in the length of the walk.
    std::vector<uint64_t> follow(uint64_t start, uint64_t limit = UINT64_MAX) const;

    uint32_t blockSize;
    std::vector<uint64_t> entries;

private:
    bool isLink(uint64_t value) const { return value < entries.size() && value < MetaBat; }
};

class DirEntry
{
public:
    static constexpr uint32_t End = 0xFFFFFFFF;
    static constexpr unsigned RecordSize = 128;

    bool valid = false;
    std::string name;
    bool isDirectory = false;
    uint64_t size = 0;
    uint64_t start = End;
    uint32_t left = End;
    uint32_t right = End;
    uint32_t child = End;
};

class DirTree
{
public:
    DirTree();

    void load(const unsigned char* buffer, uint64_t length);
    void clear();
    uint64_t entryCount() const { return entries.size(); }
    DirEntry* entry(uint64_t index);
    // The entry the path leads to, or nullptr. `index` receives its number when given.
    DirEntry* entry(const std::string& path, uint64_t* index = nullptr);
    // The entries of the storage `index`, in the order path lookups scan them.
    std::vector<uint64_t> children(uint64_t index) const;

private:
    // The child a path piece selects, per storage; made on first use so that each lookup costs the same
    // however many entries a storage holds.
    const std::unordered_map<std::string, uint64_t>& childNames(uint64_t index);

    std::vector<DirEntry> entries;
    std::unordered_map<uint64_t, std::unordered_map<std::string, uint64_t>> nameIndex;
};

// Collects the sibling tree under `index` in pre-order into `result`, each entry once.
void dirtree_find_siblings(const std::vector<DirEntry>& entries, std::vector<uint64_t>& result,
                           uint64_t index);

class Storage
{
public:
    explicit Storage(const std::string& filename);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // True when the file is a compound document this reader accepts; reopens an open storage.
    bool open();
    void close();

    // Names of the entries directly inside the storage at `path` ("/" for the root); empty when the path
    // names no storage.
    std::vector<std::string> entries(const std::string& path = "/");
    bool isDirectory(const std::string& path);

private:
    friend class Stream;
    std::unique_ptr<StorageIO> io;
};

class Stream
{
public:
    // A path that names nothing, or names a storage, gives a stream that reports fail().
    Stream(Storage* storage, const std::string& name);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool fail() const { return !io; }
    uint64_t size() const;
    uint64_t tell() const;
    void seek(uint64_t position);
    // Reads from the current position and advances it; 0 bytes delivered sets eof().
    uint64_t read(unsigned char* buffer, uint64_t maxlen);
    bool eof() const;

private:
    std::unique_ptr<StreamIO> io;
};

} // namespace POLE
