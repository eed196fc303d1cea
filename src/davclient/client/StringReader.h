#pragma once

#include "common/IStructuredReader.h"

#include <memory>
#include <string>

namespace VelLox {

// One text as a structured value, so that a task can put a provisional text into a cached object's
// properties. Only the text itself can be read.
class StringReader : public virtual IStructuredReader
{
public:
    explicit StringReader(std::string text) : m_text(std::move(text)) {}
    static std::shared_ptr<const IStructuredReader> create(const std::string& text);

    std::string getUtf8() const override { return m_text; }
    std::u32string getUnicode() const override;
    bool hasAttribute(const std::string&) const override { return false; }
    bool hasTag(const std::string&) const override { return false; }

    // These throw UnimplementedException "Unimplemented".
    std::u32string getUnicodeString(const std::string& name) const override;
    std::string getUtf8String(const std::string& name) const override;
    std::string getAttribute(const std::string& name) const override;
    std::shared_ptr<const IStructuredReader> openTag(const std::string& name) const override;
    std::shared_ptr<IStructuredReaderList> getTagList() const override;
    std::shared_ptr<IStructuredReaderList> getTagList(const std::string& name) const override;
    std::shared_ptr<IAttributeList> getAttributeList() const override;
    std::string getName() const override;
    std::string getLocalName() const override;

private:
    std::string m_text;
};

} // namespace VelLox
