#include "davclient/client/PropertyValue.h"

#include "common/StringUtil.h"
#include "davclient/client/PropertyElement.h"

namespace VelLox::DavClient {

namespace {

const PropertyElement& plainMarker()
{
    static const PropertyElement s_marker{PropertyName()};
    return s_marker;
}

// The children and attributes of a plain text: none, as an empty document element has.
const std::shared_ptr<const PropertyElement>& emptyElement()
{
    static const auto s_empty = std::make_shared<const PropertyElement>(PropertyName());
    return s_empty;
}

} // namespace

PropertyValue::PropertyValue(std::string text)
    : m_text(std::move(text)), m_reader(std::shared_ptr<const IStructuredReader>(), &plainMarker())
{
}

PropertyValue::PropertyValue(std::shared_ptr<const IStructuredReader> reader) : m_reader(std::move(reader)) {}

bool PropertyValue::isPlain() const
{
    return m_reader.get() == &plainMarker();
}

std::shared_ptr<const IStructuredReader> PropertyValue::reader(const PropertyName& name) const
{
    if (isPlain())
        return std::make_shared<PropertyElement>(name, m_text);
    return m_reader;
}

std::u32string PropertyValue::getUnicodeString(const std::string& name) const
{
    return isPlain() ? std::u32string() : m_reader->getUnicodeString(name);
}

std::string PropertyValue::getUtf8String(const std::string& name) const
{
    return isPlain() ? std::string() : m_reader->getUtf8String(name);
}

std::string PropertyValue::getAttribute(const std::string& name) const
{
    return isPlain() ? std::string() : m_reader->getAttribute(name);
}

std::u32string PropertyValue::getUnicode() const
{
    return isPlain() ? StringUtil::toUnicode(m_text) : m_reader->getUnicode();
}

std::string PropertyValue::getUtf8() const
{
    return isPlain() ? m_text : m_reader->getUtf8();
}

bool PropertyValue::hasAttribute(const std::string& name) const
{
    return !isPlain() && m_reader->hasAttribute(name);
}

bool PropertyValue::hasTag(const std::string& name) const
{
    return !isPlain() && m_reader->hasTag(name);
}

std::shared_ptr<const IStructuredReader> PropertyValue::openTag(const std::string& name) const
{
    return isPlain() ? nullptr : m_reader->openTag(name);
}

std::shared_ptr<IStructuredReaderList> PropertyValue::getTagList() const
{
    return isPlain() ? emptyElement()->getTagList() : m_reader->getTagList();
}

std::shared_ptr<IStructuredReaderList> PropertyValue::getTagList(const std::string& name) const
{
    return isPlain() ? emptyElement()->getTagList(name) : m_reader->getTagList(name);
}

std::shared_ptr<IAttributeList> PropertyValue::getAttributeList() const
{
    return isPlain() ? emptyElement()->getAttributeList() : m_reader->getAttributeList();
}

std::string PropertyValue::getName() const
{
    return isPlain() ? std::string() : m_reader->getName();
}

std::string PropertyValue::getLocalName() const
{
    return isPlain() ? std::string() : m_reader->getLocalName();
}

} // namespace VelLox::DavClient
