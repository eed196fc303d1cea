/*
 * Generates message files for the tests on top of CompoundFileWriter. A PropertyStreamWriter
 * gathers a header and 16-byte entries in memory, while long values go to the writer at once as
 * streams of their own; finish() then adds the property stream. makeMessageFile does this for the
 * root, for each attachment and for any embedded message, and calls build() last. The writer is
 * held by reference, so it must outlive its property writers.
 */
#include "MessageFileWriter.h"

#include <cstdio>

namespace VelLox::Test {

namespace {

// The property id fills the upper 16 bits and the type the lower: id 0x3707 with type 0x001E gives
// "__substg1.0_3707001E".
std::string tagName(uint32_t tag)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "__substg1.0_%08X", tag);
    return buffer;
}

} // namespace

// The header length follows from the kind of storage, judged by its path. The initialisers read
// m_path, not the moved-from parameter, which works because m_path is declared before m_header.
PropertyStreamWriter::PropertyStreamWriter(CompoundFileWriter& writer, std::string storagePath)
    : m_writer(writer), m_path(std::move(storagePath)),
      m_header(m_path.empty() ? 32 : (m_path.ends_with("__substg1.0_3701000D") ? 24 : 8), '\0')
{
    if (!m_path.empty())
        m_writer.addStorage(m_path);
}

// Writes bytes 8 to 23, so it suits the 32-byte and 24-byte headers but not the 8-byte one of an
// attachment.
void PropertyStreamWriter::setCounts(uint32_t recipients, uint32_t attachments)
{
    CompoundFileWriter::putU32(m_header, 8, recipients);
    CompoundFileWriter::putU32(m_header, 12, attachments);
    CompoundFileWriter::putU32(m_header, 16, recipients);
    CompoundFileWriter::putU32(m_header, 20, attachments);
}

void PropertyStreamWriter::addEntry(uint32_t tag, uint32_t flags, uint64_t value)
{
    std::string entry(16, '\0');
    CompoundFileWriter::putU32(entry, 0, tag);
    CompoundFileWriter::putU32(entry, 4, flags);
    // The 64-bit value is stored low half first.
    CompoundFileWriter::putU32(entry, 8, static_cast<uint32_t>(value));
    CompoundFileWriter::putU32(entry, 12, static_cast<uint32_t>(value >> 32));
    m_entries += entry;
}

void PropertyStreamWriter::addInt(uint16_t id, uint16_t type, uint64_t value, uint32_t flags)
{
    addEntry((uint32_t(id) << 16) | type, flags, value);
}

void PropertyStreamWriter::addValueStream(uint32_t tag, const std::string& data)
{
    m_writer.addStream(m_path + "/" + tagName(tag), data);
}

void PropertyStreamWriter::addString8(uint16_t id, const std::string& bytes, uint32_t flags)
{
    const uint32_t tag = (uint32_t(id) << 16) | 0x001E;
    // The recorded size includes the terminator: "a.txt" is entered as 6.
    addEntry(tag, flags, bytes.size() + 1);
    addValueStream(tag, bytes + std::string(1, '\0'));
}

void PropertyStreamWriter::addString16(uint16_t id, const std::u16string& text, uint32_t flags)
{
    const uint32_t tag = (uint32_t(id) << 16) | 0x001F;
    std::string bytes;
    for (char16_t unit : text) {
        // Low byte first, so U+65E5 is written as E5 65.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    addEntry(tag, flags, bytes.size() + 2);
    addValueStream(tag, bytes + std::string(2, '\0'));
}

void PropertyStreamWriter::addBinary(uint16_t id, const std::string& data, uint32_t flags)
{
    const uint32_t tag = (uint32_t(id) << 16) | 0x0102;
    // Binary data has no terminator, so the size is exact; empty data still gets an entry and a
    // stream.
    addEntry(tag, flags, data.size());
    addValueStream(tag, data);
}

// Call it after the last entry and count are set, since it copies both as they are at that moment.
void PropertyStreamWriter::finish()
{
    m_writer.addStream(m_path + "/__properties_version1.0", m_header + m_entries);
}

// ---------------------------------------------------------------------------------------------------

std::string makeMessageFile(CompoundFileWriter& writer, const std::vector<TestAttachment>& attachments,
                            uint32_t codePage, int64_t headerAttachmentCount)
{
    PropertyStreamWriter root(writer, "");
    root.setCounts(0, static_cast<uint32_t>(headerAttachmentCount < 0 ? int64_t(attachments.size())
                                                                      : headerAttachmentCount));
    root.addString8(0x0037, "Generated message");
    if (codePage != 0)
        root.addInt(0x3FFD, 0x0003, codePage);
    root.finish();

    for (const TestAttachment& a : attachments) {
        char path[64];
        // The number is hexadecimal: index 26 gives "#0000001A".
        std::snprintf(path, sizeof(path), "/__attach_version1.0_#%08X", a.index);
        PropertyStreamWriter props(writer, path);
        props.addInt(0x0E21, 0x0003, a.index);
        props.addInt(0x3705, 0x0003, static_cast<uint32_t>(a.method));
        if (a.hidden)
            props.addInt(0x7FFE, 0x000B, 1);
        if (!a.longName8.empty())
            props.addString8(0x3707, a.longName8);
        if (!a.longName16.empty())
            props.addString16(0x3707, a.longName16);
        if (!a.shortName8.empty())
            props.addString8(0x3704, a.shortName8);
        if (!a.displayName8.empty())
            props.addString8(0x3001, a.displayName8);
        // Only method 1 gets a data stream, so `data` is ignored for the others.
        if (a.method == 1)
            props.addBinary(0x3701, a.data);
        if (a.method == 5) {
            // The embedded message is a storage of its own with a property stream.
            PropertyStreamWriter inner(writer, std::string(path) + "/__substg1.0_3701000D");
            // No counts are set here, so the inner header stays zero and declares no attachments.
            inner.addString8(0x0037, "Inner message");
            inner.finish();
        }
        props.finish();
    }
    return writer.build();
}

std::string makeMessageFile(const std::vector<TestAttachment>& attachments, unsigned sectorShift)
{
    CompoundFileWriter writer(sectorShift);
    return makeMessageFile(writer, attachments);
}

} // namespace VelLox::Test
