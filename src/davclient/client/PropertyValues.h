#pragma once

#include "common/IStructuredReader.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

// Values a task puts into a cached object in place of the server's until the object is read again.

// A property whose value is a text, without child elements or attributes.
class StringPropertyValue : public virtual IStructuredReader
{
public:
    static std::shared_ptr<StringPropertyValue> create(const std::string& text);
    explicit StringPropertyValue(std::string text) : m_text(std::move(text)) {}

    using IStructuredReader::getAttribute;
    std::u32string getUnicodeString(const std::string& name) const override;
    std::string getUtf8String(const std::string& name) const override;
    std::string getAttribute(const std::string& name) const override;
    std::u32string getUnicode() const override;
    std::string getUtf8() const override;
    bool hasAttribute(const std::string& name) const override;
    bool hasTag(const std::string& name) const override;
    std::shared_ptr<const IStructuredReader> openTag(const std::string& name) const override;
    std::shared_ptr<IStructuredReaderList> getTagList() const override;
    std::shared_ptr<IStructuredReaderList> getTagList(const std::string& name) const override;
    std::shared_ptr<IAttributeList> getAttributeList() const override;
    std::string getName() const override;
    std::string getLocalName() const override;

private:
    std::string m_text;
};

// The value of a property that is present but empty ("checked-out"); one instance for the process.
class EmptyPropertyValue : public StringPropertyValue
{
public:
    EmptyPropertyValue() : StringPropertyValue(std::string()) {}
    // Any thread.
    static std::shared_ptr<EmptyPropertyValue> create();
};

} // namespace VelLox::DavClient
