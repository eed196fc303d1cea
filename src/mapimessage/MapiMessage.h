#pragma once

#include "mapimessage/pole.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapiMessage {

class StreamPropertyReader;

struct Attachment
{
    enum Kind : int32_t {
        EmbeddedMessage = 0,
        ByValue = 1,
    };

    // Safe as the name of a file in a folder of the caller's choosing; UTF-8; never empty in a listing.
    std::string name;
    // Number of the attachment's storage.
    int32_t index = 0;
    int32_t kind = ByValue;
};

// An Outlook message file: lists its attachments and copies their data into files. Failures are
// std::runtime_error with fixed texts.
class Message
{
public:
    // None when the file cannot be read or is no compound document; never throws for that.
    static std::unique_ptr<Message> createFromFile(const std::string& path);
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    void parseRootHeader();
    // The attachments the message holds, in the order of their storage numbers; hidden ones and kinds
    // other than by value and embedded message are left out. A by-value attachment is named by its long
    // file name, else its short one, else its display name, else "Nameless", each cut to a safe base name
    // (8-bit names are read in the message's code page). May throw the property layer's errors.
    std::vector<Attachment> getAttachments();
    // Throws "Failed to open stream <path>" when there is no such stream.
    std::unique_ptr<POLE::Stream> openStream(const std::string& path);
    // Writes exactly the attachment's data to `target`, creating or truncating it; an embedded message
    // becomes a message file of its own. A missing data stream or message storage throws before the file
    // is touched.
    void saveAttachment(const Attachment& attachment, const std::string& target);

    // The path of the storage of attachment `index`.
    static std::string attachmentPath(int32_t index);

private:
    explicit Message(std::shared_ptr<POLE::Storage> storage);
    // The whole content of a stream.
    std::string readStream(const std::string& path);
    void saveEmbeddedMessage(const Attachment& attachment, const std::string& target);
    // The code page of the message's 8-bit texts.
    uint32_t codePage();
    // A text property as UTF-8, whether stored as UTF-16 or in the message's code page.
    std::string propertyText(StreamPropertyReader& reader, uint16_t id);

    std::shared_ptr<POLE::Storage> storage;
    std::vector<Attachment> attachments;
    uint32_t recipientCount = 0;
    uint32_t attachmentCount = 0;
    bool headerParsed = false;
    uint32_t messageCodePage = 0;
};

} // namespace MapiMessage
