#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace POLE {
class Storage;
class Stream;
} // namespace POLE

namespace MapiMessage {

extern const std::string StreamName_Properties_Version;
extern const std::string StreamName_PropertyData;
extern const std::string StreamName_Attachment;

// Property types decoded here.
enum PropertyType : uint16_t {
    PT_SHORT = 0x0002,
    PT_LONG = 0x0003,
    PT_FLOAT = 0x0004,
    PT_DOUBLE = 0x0005,
    PT_BOOLEAN = 0x000B,
    PT_STRING8 = 0x001E,
    PT_UNICODE = 0x001F,
    PT_SYSTIME = 0x0040,
    PT_BINARY = 0x0102,
};

// The stream name of a property's value: "__substg1.0_" and the tag in eight upper-case hex digits.
std::string propertyStreamName(uint32_t tag);

// One stream of a message, held open; exists only when the stream was found.
class StreamReader
{
public:
    // Throws std::runtime_error "Failed to open stream <name>" when the name leads to no stream.
    StreamReader(const std::shared_ptr<POLE::Storage>& storage, const std::string& name);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    void skip(uint64_t count);
    uint64_t read(unsigned char* buffer, uint64_t length);
    uint64_t size() const;

private:
    std::unique_ptr<POLE::Stream> stream;
};

// The MAPI properties of one storage of a message (the root, or an attachment's storage).
class StreamPropertyReader
{
public:
#pragma pack(push, 1)
    struct PropEntry
    {
        uint16_t id;
        uint16_t type;
        bool readable;
        unsigned char value[8];
    };
#pragma pack(pop)

    // Reads the storage's property stream; `path` is empty for the root. Throws what readHeaders throws.
    StreamPropertyReader(std::shared_ptr<POLE::Storage> storage, const std::string& path);

    // The first entry with the id decides; a missing or unreadable one gives 0 or the empty string.
    int32_t getPropertyInt(uint16_t id);
    std::string getPropertyString(uint16_t id);
    // The type of the entry the two calls above would use, or 0 when they would use none.
    uint16_t getPropertyType(uint16_t id) const;

    // Exactly `length` bytes of the property's value stream; throws std::runtime_error when the stream is
    // missing or shorter.
    std::vector<unsigned char> getBinaryData(uint32_t tag, uint64_t length);
    // `size` counts the terminator, as recorded in the entry.
    std::string getString8(uint32_t tag, uint32_t size);
    std::u16string getString16(uint32_t tag, uint32_t size);

    const std::vector<PropEntry>& getEntries() const
    {
        return entries;
    }

private:
    void readHeaders();
    const PropEntry* find(uint16_t id) const;
    static uint32_t valueU32(const PropEntry& entry);

    std::string path;
    std::shared_ptr<POLE::Storage> storage;
    std::vector<PropEntry> entries;
};

} // namespace MapiMessage
