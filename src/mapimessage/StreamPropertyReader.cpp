/*
 * Reads the property table of one storage in a message and decodes single properties as numbers or
 * text. The constructor loads the whole table, and the getters then look entries up by id.
 * Numbers, booleans and times sit in the entry's own eight value bytes; strings and binary data
 * are fetched on demand from a separate stream whose name is made from the property's tag, with
 * the entry giving the recorded size. A missing property reads as 0 or empty, but a missing stream
 * throws.
 */
#include "mapimessage/StreamPropertyReader.h"

#include "mapimessage/mapiUtils.h"
#include "mapimessage/pole.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace MapiMessage {

const std::string StreamName_Properties_Version = "__properties_version1.0";
const std::string StreamName_PropertyData = "__substg1.0_";
const std::string StreamName_Attachment = "__attach_version1.0";

namespace {

constexpr uint64_t RootHeaderSize = 32;
constexpr uint64_t StorageHeaderSize = 8;
constexpr uint64_t EntrySize = 16;
constexpr uint32_t FlagReadable = 0x2;

// Goes from the last byte down, because the value is stored with its lowest byte first; this does
// not depend on the host's byte order.
uint64_t valueU64(const unsigned char* v)
{
    uint64_t result = 0;
    for (int i = 7; i >= 0; --i)
        result = (result << 8) | v[i];
    return result;
}

// Gives the time in UTC without fractions of a second, or an empty string when gmtime_r cannot
// represent it. The classic locale keeps the text the same whatever global locale the program has
// set.
std::string formatTime(uint64_t filetime)
{
    const auto micros = ptSystimeToSystemClock(filetime).time_since_epoch().count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm broken{};
    if (!gmtime_r(&seconds, &broken))
        return {};
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&broken, "%c");
    return out.str();
}

} // namespace

std::string propertyStreamName(uint32_t tag)
{
    return fmt::format("{}{:08X}", StreamName_PropertyData, tag);
}

// ---------------------------------------------------------------------------------------------------

StreamReader::StreamReader(const std::shared_ptr<POLE::Storage>& storage, const std::string& name)
    : stream(std::make_unique<POLE::Stream>(storage.get(), name))
{
    if (stream->fail())
        throw std::runtime_error("Failed to open stream " + name);
}

StreamReader::~StreamReader() = default;

void StreamReader::skip(uint64_t count)
{
    stream->seek(stream->tell() + count);
}

// Returns the number of bytes delivered, which may be less than asked for. getBinaryData checks
// it; readHeaders and parseRootHeader instead zero their buffers first, so whatever is lacking
// reads as 0.
uint64_t StreamReader::read(unsigned char* buffer, uint64_t length)
{
    return stream->read(buffer, length);
}

uint64_t StreamReader::size() const
{
    return stream->size();
}

// ---------------------------------------------------------------------------------------------------

StreamPropertyReader::StreamPropertyReader(std::shared_ptr<POLE::Storage> storage_, const std::string& path_)
    : path(path_), storage(std::move(storage_))
{
    readHeaders();
}

void StreamPropertyReader::readHeaders()
{
    StreamReader reader(storage, path + "/" + StreamName_Properties_Version);
    const uint64_t headerSize = path.empty() ? RootHeaderSize : StorageHeaderSize;
    reader.skip(headerSize);
    const uint64_t streamSize = reader.size();
    // Also keeps the unsigned subtraction below from wrapping. A stream with no more than a header
    // is valid and leaves the list empty.
    if (streamSize <= headerSize)
        return;
    // A cut-off entry at the end is dropped: an attachment's stream of 60 bytes has 52 after its
    // header, which makes 3 entries with 4 bytes left over.
    const uint64_t count = (streamSize - headerSize) / EntrySize;
    // The stream's size is bounded by the file's, so this buffer is too.
    std::vector<unsigned char> data(count * EntrySize, 0);
    reader.read(data.data(), data.size());
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* raw = data.data() + i * EntrySize;
        PropEntry entry{};
        // Bytes 1F 00 07 37 give tag 0x3707001F, that is id 0x3707 and type 0x001F, PT_UNICODE.
        const uint32_t tag = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24);
        entry.id = static_cast<uint16_t>(tag >> 16);
        entry.type = static_cast<uint16_t>(tag & 0xFFFF);
        entry.readable = (raw[4] & FlagReadable) != 0;
        std::memcpy(entry.value, raw + 8, sizeof(entry.value));
        entries.push_back(entry);
    }
}

// An unreadable first entry hides a later readable one with the same id. The pointer leads into
// `entries`, which only the constructor fills, so it stays valid while the reader exists.
const StreamPropertyReader::PropEntry* StreamPropertyReader::find(uint16_t id) const
{
    const auto it =
        std::find_if(entries.begin(), entries.end(), [id](const PropEntry& e) { return e.id == id; });
    if (it == entries.end() || !it->readable)
        return nullptr;
    return &*it;
}

// The first four value bytes; for strings and binary data they hold the recorded size, not the
// value.
uint32_t StreamPropertyReader::valueU32(const PropEntry& entry)
{
    const unsigned char* v = entry.value;
    return v[0] | (v[1] << 8) | (v[2] << 16) | (static_cast<uint32_t>(v[3]) << 24);
}

uint16_t StreamPropertyReader::getPropertyType(uint16_t id) const
{
    const PropEntry* entry = find(id);
    return entry ? entry->type : 0;
}

// 0 can mean a stored zero, no usable entry or a type that is not an integer here, such as a
// string; getPropertyType tells these apart.
int32_t StreamPropertyReader::getPropertyInt(uint16_t id)
{
    const PropEntry* entry = find(id);
    if (!entry)
        return 0;
    switch (entry->type) {
    case PT_SHORT:
        return entry->value[0] | (entry->value[1] << 8);
    case PT_LONG:
        return static_cast<int32_t>(valueU32(*entry));
    case PT_BOOLEAN:
        return entry->value[0] != 0 ? 1 : 0;
    default:
        return 0;
    }
}

std::string StreamPropertyReader::getPropertyString(uint16_t id)
{
    const PropEntry* entry = find(id);
    if (!entry)
        return {};
    // Uses the type found in the entry, because it is part of the stream name: the same id is
    // stored under ...001E as 8-bit text and under ...001F as UTF-16.
    const uint32_t tag = (static_cast<uint32_t>(id) << 16) | entry->type;
    switch (entry->type) {
    case PT_SHORT:
        return std::to_string(entry->value[0] | (entry->value[1] << 8));
    case PT_LONG:
        return std::to_string(valueU32(*entry));
    case PT_FLOAT: {
        float value;
        // Copied because the bytes in the packed entry need not be aligned for a float.
        std::memcpy(&value, entry->value, sizeof(value));
        return fmt::format("{:.6f}", value);
    }
    case PT_DOUBLE: {
        double value;
        std::memcpy(&value, entry->value, sizeof(value));
        return fmt::format("{:.6f}", value);
    }
    case PT_BOOLEAN:
        return entry->value[0] != 0 ? "true" : "false";
    // These bytes are returned as stored; turning them into UTF-8 needs the message's code page,
    // which this class does not know.
    case PT_STRING8:
        return getString8(tag, valueU32(*entry));
    // Throws std::range_error from utf16ToUtf8 when the text has an unpaired surrogate.
    case PT_UNICODE:
        return utf16ToUtf8(getString16(tag, valueU32(*entry)));
    case PT_SYSTIME:
        return formatTime(valueU64(entry->value));
    case PT_BINARY:
        return hexdump(getBinaryData(tag, valueU32(*entry)));
    default:
        return {};
    }
}

std::vector<unsigned char> StreamPropertyReader::getBinaryData(uint32_t tag, uint64_t length)
{
    std::string name = path;
    if (name.empty() || name.back() != '/')
        name += "/";
    name += propertyStreamName(tag);
    StreamReader reader(storage, name);
    // The recorded length comes from the file; the buffer never exceeds what the stream can deliver.
    std::vector<unsigned char> data(std::min(length, reader.size()), 0);
    uint64_t count = 0;
    // A read may deliver only part, so it is repeated; one that gives nothing ends the loop, which
    // could otherwise run forever.
    while (count < data.size()) {
        const uint64_t got = reader.read(data.data() + count, data.size() - count);
        if (got == 0)
            break;
        count += got;
    }
    // Compared with the recorded length, not the buffer's size: with 100 recorded and 60 in the
    // stream, the buffer is filled completely and this still throws.
    if (count < length)
        throw std::runtime_error(
            fmt::format("Error reading from stream {}, wanted={}, result={}", name, length, count));
    return data;
}

std::string StreamPropertyReader::getString8(uint32_t tag, uint32_t size)
{
    // The recorded size counts the terminator; a size without room for it holds no text.
    if (size < 1)
        return {};
    // "hello" is recorded as 6 and 5 bytes are read, so the stream need not contain the
    // terminator.
    const std::vector<unsigned char> data = getBinaryData(tag, size - 1);
    return std::string(data.begin(), data.end());
}

std::u16string StreamPropertyReader::getString16(uint32_t tag, uint32_t size)
{
    // The terminator takes two bytes here: "AB" is recorded as 6, and 4 bytes are read for 2
    // units.
    if (size < 2)
        return {};
    const std::vector<unsigned char> data = getBinaryData(tag, size - 2);
    // Halving drops an odd last byte, which keeps data[2 * i + 1] within the buffer.
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

} // namespace MapiMessage
