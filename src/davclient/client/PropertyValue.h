#pragma once

#include "common/IStructuredReader.h"
#include "davclient/client/PropertyName.h"

#include <cstddef>
#include <memory>
#include <string>

namespace VelLox::DavClient {

// One cached property value: a plain text is held in place; a value with children or attributes, or
// one a caller set as a reader, is held as that reader. The value reads as the reader it stands for,
// so `value->getUtf8()` and `value->hasTag(name)` work as on the shared readers cached objects held
// before. A value made from an empty pointer is null and tests false.
class PropertyValue : public IStructuredReader
{
public:
    PropertyValue(std::nullptr_t) {}
    explicit PropertyValue(std::string text);
    PropertyValue(std::shared_ptr<const IStructuredReader> reader);

    const IStructuredReader* operator->() const { return this; }
    explicit operator bool() const { return m_reader != nullptr; }
    // A reader of its own for the value (a copy for a text); empty for a null value. `name` is what
    // the reader of a text answers to getName().
    std::shared_ptr<const IStructuredReader> reader(const PropertyName& name) const;
    operator std::shared_ptr<const IStructuredReader>() const { return reader(PropertyName()); }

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
    bool isPlain() const;

    std::string m_text;
    // A plain text points at a shared marker without owning it (no count to keep); a null value is
    // empty; otherwise the reader the value stands for.
    std::shared_ptr<const IStructuredReader> m_reader;
};

} // namespace VelLox::DavClient
