/*
 * Builds a compound file (storages and streams in one file) in memory. addStream and addStorage
 * grow a tree in m_nodes, where a node's index is also its directory record number and index 0 is
 * the root. build() lays the tree out in order: small streams, large streams, mini allocation
 * table, directory, allocation table, header. It also records where things landed, and chain,
 * isMini and the offset methods answer from that record, so they are meant to be called after
 * build() and describe the latest one.
 */
#include "mapimessage/CompoundFileWriter.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace MapiMessage {

namespace {

const unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The header lists the first 109 allocation table sectors from byte 76, which ends exactly at byte
// 512; further ones go to separate sectors.
constexpr unsigned HeaderDifatEntries = 109;
constexpr unsigned RecordSize = 128;

// Empty pieces are dropped: "/a//b/" gives "a" and "b", while "" and "/" give nothing, which
// node() takes as the root.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : path) {
        if (c == '/') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

} // namespace

CompoundFileWriter::CompoundFileWriter(unsigned sectorShift) : m_shift(sectorShift)
{
    Node root;
    root.name = "Root Entry";
    root.storage = true;
    m_nodes.push_back(root);
}

void CompoundFileWriter::putU16(std::string& bytes, uint64_t offset, uint16_t value)
{
    bytes.at(offset) = static_cast<char>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

// Lowest byte first, whatever the machine's own order. at() throws when the value would reach past
// the end of the buffer.
void CompoundFileWriter::putU32(std::string& bytes, uint64_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Names are compared exactly, case included. A child already there is returned with the kind it
// has, whatever `storage` says.
uint32_t CompoundFileWriter::findOrAdd(uint32_t parent, const std::string& name, bool storage)
{
    for (uint32_t c : m_nodes[parent].children)
        if (m_nodes[c].name == name)
            return c;
    Node n;
    n.name = name;
    n.storage = storage;
    m_nodes.push_back(n);
    const auto id = static_cast<uint32_t>(m_nodes.size() - 1);
    // The parent is looked up again by index, because the push_back above may have moved all the
    // nodes.
    m_nodes[parent].children.push_back(id);
    return id;
}

// With `create`, missing pieces are added, those before the last as storages; without it, a
// missing piece throws and the tree stays unchanged. `lastIsStorage` counts only when creating.
uint32_t CompoundFileWriter::node(const std::string& path, bool create, bool lastIsStorage)
{
    const std::vector<std::string> pieces = splitPath(path);
    uint32_t current = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if (create) {
            current = findOrAdd(current, pieces[i], last ? lastIsStorage : true);
            continue;
        }
        bool found = false;
        for (uint32_t c : m_nodes[current].children)
            if (m_nodes[c].name == pieces[i]) {
                current = c;
                found = true;
            }
        if (!found)
            throw std::invalid_argument("no entry " + path);
    }
    return current;
}

void CompoundFileWriter::addStream(const std::string& path, const std::string& data)
{
    // Adding a stream under a path that already exists replaces its data.
    m_nodes[node(path, true, false)].data = data;
}

void CompoundFileWriter::addStorage(const std::string& path)
{
    node(path, true, true);
}

// Makes the middle of the sorted range [from, to) the root of a balanced search tree and returns
// its id, with FreeSector standing for no node. Four ids give the third as root, two on its left
// and one on its right.
uint32_t CompoundFileWriter::linkSiblings(const std::vector<uint32_t>& ids, size_t from, size_t to)
{
    if (from >= to)
        return FreeSector;
    const size_t mid = from + (to - from) / 2;
    Node& n = m_nodes[ids[mid]];
    n.left = linkSiblings(ids, from, mid);
    m_nodes[ids[mid]].right = linkSiblings(ids, mid + 1, to);
    return ids[mid];
}

std::string CompoundFileWriter::build()
{
    const uint32_t size = sectorSize();
    const uint32_t perSector = size / 4;
    m_chains.clear();
    m_mini.clear();

    // Siblings form a search tree in the format's order (shorter names first, then by upper case), which
    // readers that look a name up rather than walk every entry rely on.
    const auto before = [this](uint32_t a, uint32_t b) {
        const std::string& left = m_nodes[a].name;
        const std::string& right = m_nodes[b].name;
        if (left.size() != right.size())
            return left.size() < right.size();
        for (size_t k = 0; k < left.size(); ++k) {
            const int x = std::toupper(static_cast<unsigned char>(left[k]));
            const int y = std::toupper(static_cast<unsigned char>(right[k]));
            if (x != y)
                return x < y;
        }
        return false;
    };
    for (uint32_t id = 0; id < m_nodes.size(); ++id)
        if (m_nodes[id].storage) {
            // A copy is sorted, so the nodes keep their indices and only the links follow the
            // search order. A storage without children gets FreeSector as its child.
            std::vector<uint32_t> ordered = m_nodes[id].children;
            std::sort(ordered.begin(), ordered.end(), before);
            m_nodes[id].child = linkSiblings(ordered, 0, ordered.size());
        }

    // Mini streams first: their container is one big stream owned by the root.
    std::string container;
    std::vector<uint32_t> miniFat;
    for (uint32_t id = 1; id < m_nodes.size(); ++id) {
        Node& n = m_nodes[id];
        if (n.storage || n.data.size() >= MiniStreamCutoff)
            continue;
        m_mini[id] = true;
        // An empty stream takes no mini sector and gets no chain, yet still counts as mini.
        if (n.data.empty()) {
            n.start = EndOfChain;
            continue;
        }
        // The container is padded to whole mini sectors after each stream, so this division is
        // exact. With 64-byte mini sectors, 100 bytes starting at mini sector 3 take 3 and 4, and
        // the table gets 4, then EndOfChain.
        const auto first = static_cast<uint32_t>(container.size() / MiniSectorSize);
        const auto count = static_cast<uint32_t>((n.data.size() + MiniSectorSize - 1) / MiniSectorSize);
        n.start = first;
        for (uint32_t k = 0; k < count; ++k) {
            m_chains[id].push_back(first + k);
            miniFat.push_back(k + 1 < count ? first + k + 1 : EndOfChain);
        }
        container += n.data;
        container.resize(size_t(first + count) * MiniSectorSize, '\0');
    }

    std::vector<uint32_t> fat;
    std::vector<std::string> sectors;
    // Cuts `data` into zero-padded sectors and chains them in the table. `sectors` and `fat` grow
    // together, so fat[n] always describes sectors[n]. With 512-byte sectors and five already
    // used, 1000 bytes become sectors 5 and 6, with the entries 6 and EndOfChain. Empty data takes
    // no sector and returns EndOfChain.
    auto allocate = [&](const std::string& data, std::vector<uint32_t>* chainOut) {
        const auto count = static_cast<uint32_t>((data.size() + size - 1) / size);
        const auto first = static_cast<uint32_t>(sectors.size());
        for (uint32_t k = 0; k < count; ++k) {
            std::string sector = data.substr(size_t(k) * size, size);
            sector.resize(size, '\0');
            sectors.push_back(sector);
            fat.push_back(k + 1 < count ? first + k + 1 : EndOfChain);
            if (chainOut)
                chainOut->push_back(first + k);
        }
        return count ? first : EndOfChain;
    };

    std::vector<uint32_t> containerChain;
    m_nodes[0].start = allocate(container, &containerChain);
    for (uint32_t id = 1; id < m_nodes.size(); ++id) {
        Node& n = m_nodes[id];
        if (!n.storage && !m_mini.count(id))
            n.start = allocate(n.data, &m_chains[id]);
    }

    std::string miniFatBytes(miniFat.size() * 4, '\0');
    for (size_t k = 0; k < miniFat.size(); ++k)
        putU32(miniFatBytes, k * 4, miniFat[k]);
    // allocate appends to the list it is given, so what an earlier build left must go first.
    m_miniFatSectors.clear();
    const uint32_t miniFatStart = allocate(miniFatBytes, &m_miniFatSectors);

    std::string directory;
    // Written only now, since the records hold the start sectors assigned above. They follow node
    // order, because the left, right and child links are node indices.
    for (uint32_t id = 0; id < m_nodes.size(); ++id) {
        const Node& n = m_nodes[id];
        std::string record(RecordSize, '\0');
        for (size_t k = 0; k < n.name.size() && k < 31; ++k)
            record[2 * k] = n.name[k];
        // The length counts bytes of two-byte characters with the closing zero: "Root Entry" gives
        // (10 + 1) * 2 = 22. Names are cut at 31 characters, which fills the 64 bytes before this
        // field.
        putU16(record, 64, static_cast<uint16_t>((std::min<size_t>(n.name.size(), 31) + 1) * 2));
        record[66] = static_cast<char>(id == 0 ? 5 : (n.storage ? 1 : 2));
        record[67] = 1;
        putU32(record, 68, id == 0 ? FreeSector : n.left);
        putU32(record, 72, id == 0 ? FreeSector : n.right);
        putU32(record, 76, n.storage ? n.child : FreeSector);
        // The root's start and size are those of the mini stream container; other storages have
        // neither.
        putU32(record, 116, n.storage && id != 0 ? 0 : n.start);
        const uint64_t streamSize = id == 0 ? container.size() : (n.storage ? 0 : n.data.size());
        putU32(record, 120, static_cast<uint32_t>(streamSize));
        directory += record;
    }
    while (directory.size() % size != 0) {
        // Unused records need explicit FreeSector links, since a zero would point at record 0, the
        // root.
        std::string empty(RecordSize, '\0');
        putU32(empty, 68, FreeSector);
        putU32(empty, 72, FreeSector);
        putU32(empty, 76, FreeSector);
        directory += empty;
    }
    m_directorySectors.clear();
    const uint32_t directoryStart = allocate(directory, &m_directorySectors);

    // Allocation table and meta blocks cover themselves too.
    const auto dataSectors = static_cast<uint32_t>(sectors.size());
    // Adding table sectors can itself call for more, so the count rises until it covers
    // everything. With 128 entries per sector and 128 data sectors, one table sector makes 129 to
    // cover, so two are needed; two make 130, which fit.
    uint32_t fatCount = std::max<uint32_t>(1, m_minimumFatSectors);
    uint32_t difatCount = 0;
    for (;;) {
        // Each extra list sector holds perSector - 1 table sectors, its last entry being the link
        // to the next. At 128 entries, 110 table sectors need one such sector and 237 need two.
        difatCount = fatCount > HeaderDifatEntries
                         ? (fatCount - HeaderDifatEntries + perSector - 2) / (perSector - 1)
                         : 0;
        const uint32_t needed = (dataSectors + fatCount + difatCount + perSector - 1) / perSector;
        if (needed <= fatCount)
            break;
        fatCount = needed;
    }
    m_fatSectors.clear();
    for (uint32_t k = 0; k < fatCount; ++k) {
        m_fatSectors.push_back(static_cast<uint32_t>(sectors.size()));
        sectors.emplace_back(size, '\0');
        fat.push_back(FatSector);
    }
    // Reversed before the table is written, as both the contents and the lists below go through
    // m_fatSectors and so stay in step.
    if (m_reverseFat)
        std::reverse(m_fatSectors.begin(), m_fatSectors.end());
    std::vector<uint32_t> difatSectors;
    for (uint32_t k = 0; k < difatCount; ++k) {
        difatSectors.push_back(static_cast<uint32_t>(sectors.size()));
        sectors.emplace_back(size, '\0');
        fat.push_back(DifatSector);
    }
    // The loop above made room for all entries, so this only pads and never cuts.
    fat.resize(size_t(fatCount) * perSector, FreeSector);
    for (uint32_t k = 0; k < fatCount; ++k)
        for (uint32_t e = 0; e < perSector; ++e)
            putU32(sectors[m_fatSectors[k]], e * 4, fat[size_t(k) * perSector + e]);
    for (uint32_t k = 0; k < difatCount; ++k) {
        std::string& sector = sectors[difatSectors[k]];
        for (uint32_t e = 0; e < perSector - 1; ++e) {
            const size_t which = HeaderDifatEntries + size_t(k) * (perSector - 1) + e;
            putU32(sector, e * 4, which < fatCount ? m_fatSectors[which] : FreeSector);
        }
        putU32(sector, (perSector - 1) * 4, k + 1 < difatCount ? difatSectors[k + 1] : EndOfChain);
    }

    // The header fills a whole sector ahead of sector 0, so with 4096-byte sectors it is
    // zero-padded beyond its fields.
    std::string header(size, '\0');
    header.replace(0, 8, reinterpret_cast<const char*>(Signature), 8);
    putU16(header, 24, 0x3E);
    putU16(header, 26, m_shift == 12 ? 4 : 3);
    putU16(header, 28, 0xFFFE);
    putU16(header, 30, static_cast<uint16_t>(m_shift));
    putU16(header, 32, 6);
    putU32(header, 40, m_shift == 12 ? static_cast<uint32_t>(m_directorySectors.size()) : 0);
    putU32(header, 44, fatCount);
    putU32(header, 48, directoryStart);
    putU32(header, 56, MiniStreamCutoff);
    putU32(header, 60, miniFat.empty() ? EndOfChain : miniFatStart);
    putU32(header, 64, static_cast<uint32_t>(m_miniFatSectors.size()));
    putU32(header, 68, difatCount ? difatSectors.front() : EndOfChain);
    putU32(header, 72, difatCount);
    for (uint32_t k = 0; k < HeaderDifatEntries; ++k)
        putU32(header, 76 + k * 4, k < fatCount ? m_fatSectors[k] : FreeSector);

    std::string file = header;
    for (const std::string& sector : sectors)
        file += sector;
    return file;
}

// Sector numbers in stream order, counted in mini sectors when isMini() holds for the path.
// Storages and empty streams give an empty list, an unknown path throws, and the next build()
// invalidates the reference.
const std::vector<uint32_t>& CompoundFileWriter::chain(const std::string& path) const
{
    // The const_cast is sound because node() changes nothing without `create`.
    const uint32_t id = const_cast<CompoundFileWriter*>(this)->node(path, false, false);
    static const std::vector<uint32_t> none;
    const auto it = m_chains.find(id);
    return it == m_chains.end() ? none : it->second;
}

bool CompoundFileWriter::isMini(const std::string& path) const
{
    return m_mini.count(const_cast<CompoundFileWriter*>(this)->node(path, false, false)) != 0;
}

// File offset of a sector's entry in the allocation table. With 128 entries per sector, sector 300
// is entry 44 of the third table sector, 176 bytes in. A sector beyond the table throws.
uint64_t CompoundFileWriter::fatEntryOffset(uint32_t sector) const
{
    const uint32_t perSector = sectorSize() / 4;
    return sectorOffset(m_fatSectors.at(sector / perSector)) + (sector % perSector) * 4;
}

uint64_t CompoundFileWriter::miniFatEntryOffset(uint32_t miniSector) const
{
    const uint32_t perSector = sectorSize() / 4;
    return sectorOffset(m_miniFatSectors.at(miniSector / perSector)) + (miniSector % perSector) * 4;
}

// The node index is the record number: with four records per 512-byte sector, node 5 is the second
// record of the second directory sector. A node added since the last build() may have no record
// yet.
uint64_t CompoundFileWriter::directoryRecordOffset(const std::string& path) const
{
    const uint32_t id = path == "/" ? 0 : const_cast<CompoundFileWriter*>(this)->node(path, false, false);
    const uint32_t perSector = sectorSize() / RecordSize;
    return sectorOffset(m_directorySectors.at(id / perSector)) + (id % perSector) * RecordSize;
}

} // namespace MapiMessage
