/*
 * Lists the attachments of an Outlook message file and copies single ones out to disk. Opening the
 * compound file gives a Message; listing walks the storages at its root and reads each
 * attachment's properties into an Attachment, and saving finds the data again from that
 * Attachment's kind and index. By-value data is copied to the target in chunks, while an embedded
 * message is first rebuilt in memory as a compound file of its own. The readers and streams work
 * on one shared storage object, and the code page is looked up once and then kept for later 8-bit
 * texts.
 */
#include "mapimessage/MapiMessage.h"

#include "mapimessage/CompoundFileWriter.h"
#include "mapimessage/StreamPropertyReader.h"
#include "mapimessage/mapiUtils.h"
#include "mapimessage/pole.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <fmt/format.h>

namespace MapiMessage {

namespace {

constexpr uint16_t PropAttachHidden = 0x7FFE;
constexpr uint16_t PropAttachMethod = 0x3705;
constexpr uint16_t PropAttachLongFilename = 0x3707;
constexpr uint16_t PropAttachFilename = 0x3704;
constexpr uint16_t PropDisplayName = 0x3001;
constexpr uint16_t PropMessageCodepage = 0x3FFD;
constexpr uint16_t PropInternetCodepage = 0x3FDE;
// Id 0x3701 in the upper half and type 0x0102, PT_BINARY, in the lower; propertyStreamName turns
// it into the stream name "__substg1.0_37010102".
constexpr uint32_t TagAttachDataBinary = 0x37010102;

constexpr int32_t AttachByValue = 1;
constexpr int32_t AttachEmbeddedMessage = 5;

constexpr size_t CopyChunk = 1024;
const char EmbeddedMessageStorage[] = "__substg1.0_3701000D";
const char PropertiesStream[] = "__properties_version1.0";
const char NamedPropertiesStorage[] = "__nameid_version1.0";
// An embedded message's property stream begins with 24 bytes, a message file's with 32: 8 more reserved.
constexpr size_t EmbeddedHeaderSize = 24;
// 24 + 8 gives the 32 bytes that StreamPropertyReader skips when it reads a root.
constexpr size_t TopLevelHeaderExtra = 8;
const char Nameless[] = "Nameless";
const char MessageSuffix[] = ".msg";
const char ForbiddenInMessageName[] = "\"<>|:*?\\/";

// Built on the first call, because StreamName_Attachment is a std::string defined in another
// source file, and a constant at namespace scope here might be initialized before it.
const std::string& attachmentPrefix()
{
    static const std::string prefix = StreamName_Attachment + "_#";
    return prefix;
}

// The storage number in a root entry name such as "__attach_version1.0_#0000001A".
bool attachmentIndex(const std::string& name, uint32_t& index)
{
    const std::string& prefix = attachmentPrefix();
    // Exactly eight digits must follow the prefix; at four bits a digit that fills 32 bits and
    // cannot overflow.
    if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    uint32_t value = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false; // lower-case digits would not be found again under the path we build
        // For "0000001A" the value reaches 1 and then 1 * 16 + 10 = 26.
        value = (value << 4) | digit;
    }
    index = value;
    return true;
}

// Drops control characters and those a file name may not hold, so "Re: a/b" becomes "Re ab.msg".
// The cast to unsigned char matters: where char is signed, the bytes of a multi-byte UTF-8
// character would otherwise be negative, count as below 0x20 and be lost.
std::string embeddedMessageName(std::string displayName)
{
    if (displayName.empty())
        displayName = Nameless;
    std::string name;
    for (char c : displayName) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(ForbiddenInMessageName, c))
            continue;
        name.push_back(c);
    }
    return name + MessageSuffix;
}

} // namespace

std::unique_ptr<Message> Message::createFromFile(const std::string& path)
{
    auto storage = std::make_shared<POLE::Storage>(path);
    if (!storage->open())
        return nullptr;
    return std::unique_ptr<Message>(new Message(std::move(storage)));
}

Message::Message(std::shared_ptr<POLE::Storage> storage_) : storage(std::move(storage_)) {}

Message::~Message() = default;

// The inverse of attachmentIndex: 26 gives "/__attach_version1.0_#0000001A". The cast keeps
// indices from 0x80000000 up, which are negative as int32_t, at their eight hex digits.
std::string Message::attachmentPath(int32_t index)
{
    return fmt::format("/{}{:08X}", attachmentPrefix(), static_cast<uint32_t>(index));
}

// Does its work once. A missing property stream throws before headerParsed is set, so a later call
// tries again.
void Message::parseRootHeader()
{
    if (headerParsed)
        return;
    StreamReader reader(storage, "/" + StreamName_Properties_Version);
    // With 8 bytes skipped, values[8] is offset 16 of the stream and values[12] is offset 20.
    reader.skip(8);
    unsigned char values[16] = {};
    // A stream too short for the counts leaves them 0: no attachments.
    reader.read(values, sizeof(values));
    auto u32 = [&values](int at) {
        return values[at] | (values[at + 1] << 8) | (values[at + 2] << 16) |
               (static_cast<uint32_t>(values[at + 3]) << 24);
    };
    recipientCount = u32(8);
    attachmentCount = u32(12);
    headerParsed = true;
}

// Takes the first positive value of the two properties, in that order; a missing, unreadable or
// non-integer one reads as 0 and is passed over. 0 in messageCodePage means "not looked up yet",
// and the default is kept as well, so the root's properties are parsed here only once.
uint32_t Message::codePage()
{
    if (messageCodePage != 0)
        return messageCodePage;
    StreamPropertyReader root(storage, "");
    for (uint16_t id : {PropMessageCodepage, PropInternetCodepage}) {
        const int32_t value = root.getPropertyInt(id);
        if (value > 0) {
            messageCodePage = static_cast<uint32_t>(value);
            return messageCodePage;
        }
    }
    messageCodePage = DefaultCodePage;
    return messageCodePage;
}

// Only PT_STRING8 comes back as raw bytes and needs converting. The type asked for afterwards
// belongs to the same entry, since both calls pick the first one with the id.
std::string Message::propertyText(StreamPropertyReader& reader, uint16_t id)
{
    std::string text = reader.getPropertyString(id);
    if (reader.getPropertyType(id) == PT_STRING8)
        text = codePageToUtf8(text, codePage());
    return text;
}

std::vector<Attachment> Message::getAttachments()
{
    attachments.clear();
    // Throws when the root has no property stream, so such a file is refused rather than listed as
    // having no attachments.
    parseRootHeader();

    // The storages the message holds, not the count in its header: when an attachment has been deleted
    // the numbers have a gap, and counting up from 0 would miss the ones after it.
    std::vector<uint32_t> indices;
    for (const std::string& name : storage->entries("/")) {
        uint32_t index;
        // The index is set only when attachmentIndex succeeds, so that test must come first;
        // isDirectory then drops a plain stream that bears such a name.
        if (attachmentIndex(name, index) && storage->isDirectory("/" + name))
            indices.push_back(index);
    }
    // std::unique removes only neighbouring equals, so the sort has to come first. The numbers are
    // compared unsigned, before the cast to int32_t.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    for (uint32_t i : indices) {
        const int32_t index = static_cast<int32_t>(i);
        StreamPropertyReader reader(storage, attachmentPath(index));
        // An attachment without this property reads as 0 and is listed.
        if (reader.getPropertyInt(PropAttachHidden) != 0)
            continue;

        Attachment attachment;
        attachment.index = index;
        const int32_t method = reader.getPropertyInt(PropAttachMethod);
        if (method == AttachByValue) {
            attachment.kind = Attachment::ByValue;
            // The names come from whoever wrote the message; only the base name is used, so that the
            // file lands where the caller puts it.
            attachment.name = toFileName(propertyText(reader, PropAttachLongFilename));
            // The test is on the cleaned name, because toFileName can empty a name that was there,
            // such as ".." or "dir/".
            if (attachment.name.empty())
                attachment.name = toFileName(propertyText(reader, PropAttachFilename));
            // Without any file name (a signed message's body, for one) the data is still there; leaving
            // it out of the listing would lose it.
            if (attachment.name.empty())
                attachment.name = toFileName(propertyText(reader, PropDisplayName));
            if (attachment.name.empty())
                attachment.name = Nameless;
        } else if (method == AttachEmbeddedMessage) {
            attachment.kind = Attachment::EmbeddedMessage;
            attachment.name = embeddedMessageName(propertyText(reader, PropDisplayName));
        } else {
            continue;
        }
        attachments.push_back(attachment);
    }
    return attachments;
}

// The stream is handed a plain pointer, which does not keep the storage alive, so use it only
// while this Message exists.
std::unique_ptr<POLE::Stream> Message::openStream(const std::string& path)
{
    auto stream = std::make_unique<POLE::Stream>(storage.get(), path);
    if (stream->fail())
        throw std::runtime_error("Failed to open stream " + path);
    return stream;
}

std::string Message::readStream(const std::string& path)
{
    std::unique_ptr<POLE::Stream> stream = openStream(path);
    std::string data;
    unsigned char buffer[CopyChunk];
    while (!stream->eof()) {
        const uint64_t count = stream->read(buffer, sizeof(buffer));
        // Appends only what was read: a 2500-byte stream comes as 1024, 1024 and 452 bytes.
        data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
    }
    return data;
}

void Message::saveEmbeddedMessage(const Attachment& attachment, const std::string& target)
{
    const std::string inner = attachmentPath(attachment.index) + "/" + EmbeddedMessageStorage;
    if (!storage->isDirectory(inner))
        throw std::runtime_error("Failed to open stream " + inner);
    CompoundFileWriter writer;
    // Everything below the message's storage, read before the file is touched.
    const std::function<void(const std::string&, const std::string&)> copy = [&](const std::string& from,
                                                                                 const std::string& to) {
        for (const std::string& name : storage->entries(from)) {
            const std::string path = from + "/" + name;
            if (storage->isDirectory(path)) {
                // Added by itself so that a storage with nothing in it is kept too; addStream
                // makes only those on the way to a stream.
                writer.addStorage(to + "/" + name);
                copy(path, to + "/" + name);
                continue;
            }
            std::string data = readStream(path);
            // An empty `to` means the new file's root. Property streams deeper down, such as those
            // of the inner message's own attachments, keep their headers unchanged. At the root a
            // stream of 24 + 3 * 16 = 72 bytes grows to 80, and its first entry moves from offset
            // 24 to 32.
            if (to.empty() && name == PropertiesStream && data.size() >= EmbeddedHeaderSize)
                data.insert(EmbeddedHeaderSize, TopLevelHeaderExtra, '\0');
            writer.addStream(to + "/" + name, data);
        }
    };
    copy(inner, "");
    // The names of its named properties are the outer message's.
    const std::string named = std::string("/") + NamedPropertiesStorage;
    if (storage->isDirectory(named)) {
        writer.addStorage(named);
        // The target path is not empty here, so the header change above cannot apply to these
        // streams.
        copy(named, named);
    }
    const std::string bytes = writer.build();
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("Error saving attachment file");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error shows in the stream's state
    // before the test below.
    out.close();
    if (!out)
        throw std::runtime_error("Error saving attachment file");
}

void Message::saveAttachment(const Attachment& attachment, const std::string& target)
{
    if (attachment.kind == Attachment::EmbeddedMessage) {
        saveEmbeddedMessage(attachment, target);
        return;
    }
    // kind is a plain integer that a caller can set to anything; getAttachments itself fills in
    // only the two kinds handled here.
    if (attachment.kind != Attachment::ByValue)
        throw std::runtime_error("Unsupported email attachment type");
    // Opened before the target, since opening with trunc empties an existing file at once.
    std::unique_ptr<POLE::Stream> stream =
        openStream(attachmentPath(attachment.index) + "/" + propertyStreamName(TagAttachDataBinary));

    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("Error saving attachment file");
    unsigned char buffer[CopyChunk];
    while (!stream->eof()) {
        const uint64_t count = stream->read(buffer, sizeof(buffer));
        out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    }
    out.close();
    // A full disk must not pass for a saved attachment.
    if (!out)
        throw std::runtime_error("Error saving attachment file");
}

} // namespace MapiMessage
