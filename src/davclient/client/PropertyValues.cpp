/*
 * Answers the reader interface from a single text: the two whole-value reads return it, and
 * lookups of children, attributes or names come back empty or false. The empty value is the same
 * class around an empty string, created once and shared.
 */
#include "davclient/client/PropertyValues.h"

#include "common/StringUtil.h"

namespace VelLox::DavClient {

std::shared_ptr<EmptyPropertyValue> EmptyPropertyValue::create()
{
    // The language makes this initialisation happen once even when several threads arrive
    // together.
    static const auto s_instance = std::make_shared<EmptyPropertyValue>();
    return s_instance;
}

std::shared_ptr<StringPropertyValue> StringPropertyValue::create(const std::string& text)
{
    return std::make_shared<StringPropertyValue>(text);
}

std::u32string StringPropertyValue::getUnicodeString(const std::string&) const
{
    return {};
}
std::string StringPropertyValue::getUtf8String(const std::string&) const
{
    return {};
}
std::string StringPropertyValue::getAttribute(const std::string&) const
{
    return {};
}
std::u32string StringPropertyValue::getUnicode() const
{
    return StringUtil::toUnicode(m_text);
}
std::string StringPropertyValue::getUtf8() const
{
    return m_text;
}
bool StringPropertyValue::hasAttribute(const std::string&) const
{
    return false;
}
bool StringPropertyValue::hasTag(const std::string&) const
{
    return false;
}
std::shared_ptr<const IStructuredReader> StringPropertyValue::openTag(const std::string&) const
{
    return {};
}
std::shared_ptr<IStructuredReaderList> StringPropertyValue::getTagList() const
{
    // An empty pointer, not an empty list: a caller that may meet this class has to test the
    // result before it calls hasItems().
    return {};
}
std::shared_ptr<IStructuredReaderList> StringPropertyValue::getTagList(const std::string&) const
{
    return {};
}
std::shared_ptr<IAttributeList> StringPropertyValue::getAttributeList() const
{
    return {};
}
std::string StringPropertyValue::getName() const
{
    return {};
}
std::string StringPropertyValue::getLocalName() const
{
    return getName();
}

} // namespace VelLox::DavClient
