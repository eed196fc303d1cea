// Feeds arbitrary bytes to the Outlook message reader as a file: listing, saving and decoding every
// property must end in a result or one of the reader's own errors, never in a crash, hang or leak.
#include "mapimessage/MapiMessage.h"
#include "mapimessage/StreamPropertyReader.h"
#include "mapimessage/pole.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// The reader takes a path; an in-memory file spares the disk on every run.
struct InputFile
{
    InputFile() : fd(memfd_create("vellox-fuzz-input", 0)), path("/proc/self/fd/" + std::to_string(fd))
    {
        if (fd < 0)
            std::abort();
    }

    void write(const uint8_t* data, size_t size) const
    {
        if (ftruncate(fd, 0) != 0)
            std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t got = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (got <= 0)
                std::abort();
            done += static_cast<size_t>(got);
        }
    }

    int fd;
    std::string path;
};

void readAllProperties(const std::shared_ptr<POLE::Storage>& storage, const std::string& path)
{
    try {
        MapiMessage::StreamPropertyReader reader(storage, path);
        for (const auto& entry : reader.getEntries()) {
            try {
                reader.getPropertyInt(entry.id);
                reader.getPropertyString(entry.id);
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFile input;
    input.write(data, size);

    auto message = MapiMessage::Message::createFromFile(input.path);
    if (!message)
        return 0;
    try {
        for (const auto& attachment : message->getAttachments()) {
            try {
                message->saveAttachment(attachment, "/dev/null");
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }

    auto storage = std::make_shared<POLE::Storage>(input.path);
    if (storage->open()) {
        readAllProperties(storage, "");
        for (const std::string& name : storage->entries("/"))
            if (storage->isDirectory("/" + name))
                readAllProperties(storage, "/" + name);
    }
    return 0;
}
