#pragma once

#include "common/IStructuredReader.h"
#include "davclient/client/PropertyName.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VelLox::DavClient {

// An element of a property value that has children or attributes (resource type, lock discovery, view
// columns, file tags), kept as its own small tree: it owns its names and texts, so nothing of the reply
// it came from stays alive. A child handed out through openTag() or a list is a copy of that child.
class PropertyElement : public IStructuredReader, public std::enable_shared_from_this<PropertyElement>
{
public:
    struct Attribute
    {
        // As written, prefix included, as the attribute look-up compares it.
        std::string qualifiedName;
        std::string namespaceUri;
        std::string value;

        bool operator==(const Attribute& other) const = default;
    };

    explicit PropertyElement(PropertyName name, std::string text = {});
    PropertyElement(const PropertyElement& other);
    PropertyElement& operator=(const PropertyElement& other);
    PropertyElement(PropertyElement&& other) noexcept;
    ~PropertyElement() override;

    void appendText(std::string_view text) { m_text.append(text); }
    void addAttribute(Attribute attribute) { m_attributes.push_back(std::move(attribute)); }
    // The reference stays valid until the next child is added.
    PropertyElement& addChild(PropertyName name);
    const PropertyName& name() const { return m_name; }
    const std::vector<PropertyElement>& children() const { return m_children; }
    // The heap the element's texts, attributes and children take (not the element itself); an estimate
    // of what malloc hands out, for the limits of a reply.
    std::size_t heapSize() const;
    // The same name, text, attributes and children, in order.
    bool operator==(const PropertyElement& other) const;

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
    const PropertyElement* findChild(const std::string& name) const;
    // This element as shared by its owner, or a shared copy when it is not held by a shared pointer.
    std::shared_ptr<const PropertyElement> shared() const;

    PropertyName m_name;
    std::string m_text;
    std::vector<Attribute> m_attributes;
    std::vector<PropertyElement> m_children;
};

} // namespace VelLox::DavClient
