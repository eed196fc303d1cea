#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VelLox::Test {

// Writes small compound document files for the reader's tests, and tells where each part of the file
// went so that a test can damage exactly one thing.
class CompoundFileWriter
{
public:
    static constexpr uint32_t FreeSector = 0xFFFFFFFF;
    static constexpr uint32_t EndOfChain = 0xFFFFFFFE;
    static constexpr uint32_t FatSector = 0xFFFFFFFD;
    static constexpr uint32_t DifatSector = 0xFFFFFFFC;
    static constexpr uint32_t MiniStreamCutoff = 4096;
    static constexpr uint32_t MiniSectorSize = 64;

    // `sectorShift` 9 for 512-byte sectors, 12 for 4096.
    explicit CompoundFileWriter(unsigned sectorShift = 9);

    // A stream at a slash-separated path below the root; storages on the way are made. Names are bytes,
    // each written as one UTF-16 unit.
    void addStream(const std::string& path, const std::string& data);
    void addStorage(const std::string& path);
    // Writes at least this many allocation-table sectors, so that a small file needs meta blocks.
    void setMinimumFatSectors(uint32_t count) { m_minimumFatSectors = count; }
    // Lays the allocation table's sectors out in reverse, so that its first part is named last (in a meta
    // block when there are more than 109).
    void setReverseFatOrder(bool reverse) { m_reverseFat = reverse; }

    std::string build();

    // Where the last build put things.
    uint32_t sectorSize() const { return 1u << m_shift; }
    uint64_t sectorOffset(uint32_t sector) const { return (uint64_t(sector) + 1) * sectorSize(); }
    // The sectors (or mini sectors, when isMini) of a stream's data.
    const std::vector<uint32_t>& chain(const std::string& path) const;
    bool isMini(const std::string& path) const;
    // File offset of the allocation-table entry of a sector / mini sector.
    uint64_t fatEntryOffset(uint32_t sector) const;
    uint64_t miniFatEntryOffset(uint32_t miniSector) const;
    // File offset of the directory record of a path.
    uint64_t directoryRecordOffset(const std::string& path) const;
    const std::vector<uint32_t>& fatSectors() const { return m_fatSectors; }
    const std::vector<uint32_t>& directorySectors() const { return m_directorySectors; }

    static void putU16(std::string& bytes, uint64_t offset, uint16_t value);
    static void putU32(std::string& bytes, uint64_t offset, uint32_t value);

private:
    struct Node
    {
        std::string name;
        bool storage = false;
        std::string data;
        std::vector<uint32_t> children;
        uint32_t start = EndOfChain;
        uint32_t left = FreeSector;
        uint32_t right = FreeSector;
        uint32_t child = FreeSector;
    };

    uint32_t findOrAdd(uint32_t parent, const std::string& name, bool storage);
    uint32_t node(const std::string& path, bool create, bool lastIsStorage);
    uint32_t linkSiblings(const std::vector<uint32_t>& ids, size_t from, size_t to);

    unsigned m_shift;
    uint32_t m_minimumFatSectors = 0;
    bool m_reverseFat = false;
    std::vector<Node> m_nodes;
    std::map<uint32_t, std::vector<uint32_t>> m_chains;
    std::map<uint32_t, bool> m_mini;
    std::vector<uint32_t> m_fatSectors;
    std::vector<uint32_t> m_miniFatSectors;
    std::vector<uint32_t> m_directorySectors;
};

// The property stream of one storage of a message, with the value streams its entries need.
class PropertyStreamWriter
{
public:
    static constexpr uint32_t Readable = 0x6;

    // `storagePath` is "" for the root (32-byte header) or e.g. "/__attach_version1.0_#00000000".
    PropertyStreamWriter(CompoundFileWriter& writer, std::string storagePath);

    void setCounts(uint32_t recipients, uint32_t attachments);
    void addEntry(uint32_t tag, uint32_t flags, uint64_t value);
    void addInt(uint16_t id, uint16_t type, uint64_t value, uint32_t flags = Readable);
    // Value streams hold the text and its terminator; the entry records that size.
    void addString8(uint16_t id, const std::string& bytes, uint32_t flags = Readable);
    void addString16(uint16_t id, const std::u16string& text, uint32_t flags = Readable);
    void addBinary(uint16_t id, const std::string& data, uint32_t flags = Readable);
    // Adds a value stream without an entry.
    void addValueStream(uint32_t tag, const std::string& data);
    // Adds the property stream to the writer.
    void finish();

private:
    CompoundFileWriter& m_writer;
    std::string m_path;
    std::string m_header;
    std::string m_entries;
};

// Description of one attachment of a generated message.
struct TestAttachment
{
    uint32_t index = 0;
    int32_t method = 1;
    std::string longName8;
    std::u16string longName16;
    std::string shortName8;
    std::string displayName8;
    std::string data;
    bool hidden = false;
};

// A whole message file with the given attachments, built by `writer` (which then tells where things
// went); `codePage` 0 leaves the message's code page out; the header counts `headerAttachmentCount`
// attachments, or as many as there are when it is negative.
std::string makeMessageFile(CompoundFileWriter& writer, const std::vector<TestAttachment>& attachments,
                            uint32_t codePage = 0, int64_t headerAttachmentCount = -1);
std::string makeMessageFile(const std::vector<TestAttachment>& attachments, unsigned sectorShift = 9);

} // namespace VelLox::Test
