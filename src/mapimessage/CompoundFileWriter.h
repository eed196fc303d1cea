#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MapiMessage {

// Writes compound document files (an embedded message saved as a message file of its own) and tells where
// each part of the file went (the reader's tests damage exactly one thing). Names are ASCII.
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

} // namespace MapiMessage
