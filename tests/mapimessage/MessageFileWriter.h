#pragma once

#include "mapimessage/CompoundFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VelLox::Test {

using MapiMessage::CompoundFileWriter;

// The property stream of one storage of a message, with the value streams its entries need.
class PropertyStreamWriter
{
public:
    static constexpr uint32_t Readable = 0x6;

    // `storagePath` is "" for the root (32-byte header), an embedded message's storage (24 bytes) or e.g.
    // "/__attach_version1.0_#00000000" (8).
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
