/*
 * Writes small message files whose property stream consists of a header and 16-byte entries, and
 * checks what StreamPropertyReader makes of them: the number of entries, the integer and text form
 * of the property types, and the errors. Numbers, flags and times sit in the entry itself; strings
 * and binary data come from a value stream named after the property tag. A broken value stream
 * shows only when its property is asked for, a missing property stream already in the constructor.
 */
#include "MessageFileWriter.h"

#include "mapimessage/StreamPropertyReader.h"
#include "mapimessage/pole.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using MapiMessage::StreamPropertyReader;
using VelLox::Test::CompoundFileWriter;
using VelLox::Test::PropertyStreamWriter;

namespace {

const std::string AttachmentPath = "/__attach_version1.0_#00000000";

class StreamPropertyReaderTest : public ::testing::Test
{
protected:
    // Builds the file here, so all streams must have been added and PropertyStreamWriter::finish()
    // called before.
    std::shared_ptr<POLE::Storage> open(CompoundFileWriter& writer)
    {
        const auto path = dir.write("file" + std::to_string(counter++) + ".msg", writer.build());
        auto storage = std::make_shared<POLE::Storage>(path.string());
        EXPECT_TRUE(storage->open());
        return storage;
    }

    VelLox::Test::TempDir dir;
    int counter = 0;
};

// Bit pattern for addInt(), widened with zeros. The argument's type picks the overload: 1.5f gives
// 32 bits, -2.25 gives 64.
uint64_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Also catches classes derived from std::runtime_error. The fallback text turns a missing
// exception into an ordinary mismatch.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace

TEST_F(StreamPropertyReaderTest, EntryCountFollowsTheStreamSize)
{
    struct Case
    {
        std::string path;
        size_t bytesAfterHeader;
        size_t entries;
    };
    // Only whole entries count: 40 bytes are two entries with 8 bytes left over, 15 bytes are
    // none.
    const Case cases[] = {
        {AttachmentPath, 3 * 16, 3},
        {AttachmentPath, 40, 2},
        {AttachmentPath, 0, 0},
        {"", 2 * 16, 2},
        {"", 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.bytesAfterHeader));
        CompoundFileWriter writer;
        // The top-level property stream has a 32-byte header, that of an attachment 8 bytes.
        const size_t header = c.path.empty() ? 32 : 8;
        std::string stream(header + c.bytesAfterHeader, '\0');
        for (size_t at = header; at + 16 <= stream.size(); at += 16) {
            CompoundFileWriter::putU32(stream, at, 0x0E210003);
            CompoundFileWriter::putU32(stream, at + 4, 6);
        }
        writer.addStream(c.path + "/__properties_version1.0", stream);
        StreamPropertyReader reader(open(writer), c.path);
        EXPECT_EQ(reader.getEntries().size(), c.entries);
    }
}

TEST_F(StreamPropertyReaderTest, DecodesEachPropertyType)
{
    CompoundFileWriter writer;
    PropertyStreamWriter props(writer, AttachmentPath);
    // 0xFFFF in a 16-bit property reads as 65535, not -1, while the 32-bit 0xFFFFFFFF gives -1 as
    // integer and 4294967295 as text.
    props.addInt(0x1001, 0x0002, 0xFFFF);
    props.addInt(0x1002, 0x0003, 0xFFFFFFFF);
    props.addInt(0x1003, 0x0004, bitsOf(1.5f));
    props.addInt(0x1004, 0x0005, bitsOf(-2.25));
    props.addInt(0x1005, 0x000B, 2);
    props.addInt(0x1006, 0x000B, 0);
    props.addString8(0x1007, "hello");
    props.addString8(0x1008, "");
    props.addEntry(0x1009001E, PropertyStreamWriter::Readable, 0); // size without room for the terminator
    props.addString16(0x100A, u"Gr\u00FC\u00DFe \u20AC\U0001F600");
    props.addString16(0x100B, u"0123456789");
    // One byte is less than a UTF-16 terminator. The result must be empty without an attempt to
    // open a value stream, since none was added.
    props.addEntry(0x100C001F, PropertyStreamWriter::Readable, 1);
    // The number of 100-nanosecond steps from 1601 to 1970; the next property adds 365 days and
    // lands on 1971.
    props.addInt(0x100D, 0x0040, 116444736000000000ULL);
    props.addInt(0x100E, 0x0040, 116444736000000000ULL + 10000000ULL * 86400 * 365);
    // 17 bytes are one more than a line of the hex text holds, so the last one follows a line
    // break.
    std::string seventeen;
    for (int i = 0; i <= 0x10; ++i)
        seventeen.push_back(static_cast<char>(i));
    props.addBinary(0x100F, seventeen);
    props.addInt(0x1010, 0x0048, 7); // a type not decoded
    props.addString8(0x3707, "unreadable", 0x1);
    props.addInt(0x1011, 0x0003, 5);
    props.addInt(0x1011, 0x0003, 6); // later duplicates are never looked at
    // The first entry decides even when it is not readable: the 6 behind it is not used and the
    // text is empty.
    props.addInt(0x1012, 0x0003, 5, 0x1);
    props.addInt(0x1012, 0x0003, 6);
    // The explicit length keeps the zero byte; without it the string would end after "in".
    props.addString8(0x1013, std::string("in\0side", 7));
    props.finish();
    StreamPropertyReader reader(open(writer), AttachmentPath);

    struct Case
    {
        uint16_t id;
        int32_t asInt;
        std::string asString;
    };
    const Case cases[] = {
        {0x1001, 65535, "65535"},
        {0x1002, -1, "4294967295"},
        {0x1003, 0, "1.500000"},
        {0x1004, 0, "-2.250000"},
        {0x1005, 1, "true"},
        {0x1006, 0, "false"},
        {0x1007, 0, "hello"},
        {0x1008, 0, ""},
        {0x1009, 0, ""},
        {0x100A, 0,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\xF0\x9F\x98\x80"},
        {0x100B, 0, "0123456789"},
        {0x100C, 0, ""},
        {0x100D, 0, "Thu Jan  1 00:00:00 1970"},
        {0x100E, 0, "Fri Jan  1 00:00:00 1971"},
        {0x100F, 0, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n10"},
        {0x1010, 0, ""},
        {0x3707, 0, ""},
        {0x1011, 5, "5"},
        {0x1012, 0, ""},
        {0x1013, 0, std::string("in\0side", 7)},
        {0x7777, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(reader.getPropertyInt(c.id), c.asInt);
        EXPECT_EQ(reader.getPropertyString(c.id), c.asString);
    }
    EXPECT_EQ(reader.getPropertyType(0x1007), 0x001E);
    EXPECT_EQ(reader.getPropertyType(0x3707), 0);
    // The size is given in bytes and includes the terminator: 22 / 2 - 1 = 10 characters.
    EXPECT_EQ(reader.getString16(0x100B001F, 22).size(), 10u);
}

TEST_F(StreamPropertyReaderTest, Failures)
{
    CompoundFileWriter writer;
    PropertyStreamWriter props(writer, AttachmentPath);
    props.addEntry(0x3707001F, PropertyStreamWriter::Readable, 22); // no value stream
    // One byte is taken off for the terminator, so 39 are wanted and 5 are found.
    props.addEntry(0x3704001E, PropertyStreamWriter::Readable, 40);
    props.addValueStream(0x3704001E, "short");
    // Binary data has no terminator, so the full 4294967280 bytes are wanted.
    props.addEntry(0x37010102, PropertyStreamWriter::Readable, 0xFFFFFFF0); // far beyond the file
    props.addValueStream(0x37010102, "0123456789");
    // Four bytes are one UTF-16 unit and its terminator. The unit is 0xD800, which has no UTF-8
    // form by itself.
    props.addEntry(0x3001001F, PropertyStreamWriter::Readable, 4);
    props.addValueStream(0x3001001F, std::string("\x00\xD8", 2)); // a lone surrogate
    props.finish();
    writer.addStorage("/__attach_version1.0_#00000001");
    auto storage = open(writer);
    StreamPropertyReader reader(storage, AttachmentPath);

    EXPECT_EQ(messageOf([&] { reader.getPropertyString(0x3707); }),
              "Failed to open stream " + AttachmentPath + "/__substg1.0_3707001F");
    EXPECT_EQ(messageOf([&] { reader.getPropertyString(0x3704); }),
              "Error reading from stream " + AttachmentPath + "/__substg1.0_3704001E, wanted=39, result=5");
    EXPECT_EQ(messageOf([&] { reader.getPropertyString(0x3701); }),
              "Error reading from stream " + AttachmentPath +
                  "/__substg1.0_37010102, wanted=4294967280, result=10");
    EXPECT_THROW(reader.getPropertyString(0x3001), std::range_error);

    // A storage without a property stream and a path that does not exist must give the same kind
    // of message.
    for (const std::string& path : {std::string("/__attach_version1.0_#00000001"), std::string("/nothing")}) {
        EXPECT_EQ(messageOf([&] { StreamPropertyReader missing(storage, path); }),
                  "Failed to open stream " + path + "/__properties_version1.0");
    }
}
