#pragma once

#include "common/IStructuredReader.h"
#include "davclient/client/PropertyName.h"

#include <cstddef>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class PropertyElement;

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
    PropertyValue(const PropertyValue& other);
    PropertyValue(PropertyValue&& other) noexcept;
    PropertyValue& operator=(const PropertyValue& other);
    PropertyValue& operator=(PropertyValue&& other) noexcept;
    ~PropertyValue() override;

    const IStructuredReader* operator->() const { return this; }
    explicit operator bool() const { return m_reader != nullptr; }
    // A reader of its own for the value (a copy for a text); empty for a null value. `name` is what
    // the reader of a text answers to getName().
    std::shared_ptr<const IStructuredReader> reader(const PropertyName& name) const;
    operator std::shared_ptr<const IStructuredReader>() const { return reader(PropertyName()); }
    // The tree of a value read from a reply; null for a plain text, a null value or a caller's reader.
    const PropertyElement* element() const;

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
    using Reader = std::shared_ptr<const IStructuredReader>;

    bool isPlain() const;
    bool isReader() const { return m_reader && !isPlain(); }

    std::string m_text;
    // Null for a null value, a shared marker for a plain text, otherwise the reader the value stands for,
    // held on the heap: texts are most values, and for them one word here beats a shared pointer's two.
    const Reader* m_reader = nullptr;
};

} // namespace VelLox::DavClient
