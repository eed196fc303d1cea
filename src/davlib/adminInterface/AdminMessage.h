#pragma once

#include "common/IStructuredReader.h"
#include "common/IStructuredSerializable.h"
#include "common/IStructuredWriter.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

// The administration messages: sub-requests and sub-responses carried in one "VELLOXADMIN-2.0" exchange.
// Names carry no namespace; an absent attribute or element leaves its field unchanged on reading.
namespace VelLox::AdminHttpInterface {

namespace HeaderNames {
extern const std::string LoxAdminRequest2;
}

class BaseMessage : public virtual IStructuredDeserializable
{
public:
    struct Tags
    {
        static const std::string msgid;
    };

    ~BaseMessage() override = default;
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    std::int64_t getMessageId() const { return m_messageId; }

private:
    std::int64_t m_messageId = 0;
};

class BaseResponse : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    struct Tags
    {
        static const std::string didSuccess;
        static const std::string errorMessage;
    };

    void save(IStructuredWriter* writer) const override;
    // The error text is emptied when the element has no "errormessage" child.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    bool getDidSuccess() const { return m_didSuccess; }
    const std::string& getErrorMessage() const { return m_errorMessage; }
    void setDidSuccess(bool success) { m_didSuccess = success; }
    void setErrorMessage(const std::string& text) { m_errorMessage = text; }

private:
    bool m_didSuccess = false;
    std::string m_errorMessage;
};

// A new T loaded from the first child `name`; empty when there is none.
template <typename T>
std::shared_ptr<T> loadRequest(const std::shared_ptr<const IStructuredReader>& reader,
                               const std::string& name)
{
    const std::shared_ptr<const IStructuredReader> child = reader->openTag(name);
    if (!child)
        return {};
    auto message = std::make_shared<T>();
    message->load(child);
    return message;
}

template <typename T>
std::shared_ptr<T> loadResponse(const std::shared_ptr<const IStructuredReader>& reader,
                                const std::string& name)
{
    return loadRequest<T>(reader, name);
}

// Helpers shared by the message classes.
namespace Detail {

template <typename T>
void saveList(IStructuredWriter* writer, const std::string& name, const std::list<std::shared_ptr<T>>& list)
{
    for (const std::shared_ptr<T>& entry : list)
        writer->serializeElementStructuredSerializable(name, entry.get());
}

// Replaces the list by one new entry per child `name`, in document order.
template <typename T>
void loadList(const std::shared_ptr<const IStructuredReader>& reader, const std::string& name,
              std::list<std::shared_ptr<T>>& list)
{
    list.clear();
    for (auto children = reader->getTagList(name); children->hasItems(); children->next()) {
        auto entry = std::make_shared<T>();
        entry->load(children->get());
        list.push_back(std::move(entry));
    }
}

// One text element per non-empty string.
void saveStrings(IStructuredWriter* writer, const std::string& name, const std::list<std::string>& list);
void loadStrings(const std::shared_ptr<const IStructuredReader>& reader, const std::string& name,
                 std::list<std::string>& list);

// Replaces the pointer by a new T loaded from child `name`, or empties it when there is none.
template <typename T>
void loadShared(const std::shared_ptr<const IStructuredReader>& reader, const std::string& name,
                std::shared_ptr<T>& target)
{
    target = loadRequest<T>(reader, name);
}

// "****" for a set secret, so diagnostics never show it.
std::string mask(const std::string& secret);

} // namespace Detail

} // namespace VelLox::AdminHttpInterface
