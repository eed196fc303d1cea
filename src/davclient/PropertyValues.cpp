/*
 * Lets a property value that has no XML structure be used through the structured-reader methods.
 * One class stands for no value at all, the other for a plain text, and only the latter's
 * getUtf8() and getUnicode() return content. Queries for tags, attributes and names give empty
 * strings, false or null pointers, so callers need no special case until they follow a returned
 * pointer.
 */
#include "davclient/PropertyValues.h"

#include "common/StringUtil.h"

namespace VelLox::DavClient {

std::shared_ptr<EmptyPropertyValue> EmptyPropertyValue::create()
{
    // One instance serves all callers, which works because the methods here return fixed results
    // and change nothing. The static is initialised once, even when threads race for the first
    // call.
    static const auto s_instance = std::make_shared<EmptyPropertyValue>();
    return s_instance;
}

std::u32string EmptyPropertyValue::getUnicodeString(const std::string&) const
{
    return {};
}
std::string EmptyPropertyValue::getUtf8String(const std::string&) const
{
    return {};
}
std::string EmptyPropertyValue::getAttribute(const std::string&) const
{
    return {};
}
std::u32string EmptyPropertyValue::getUnicode() const
{
    return {};
}
std::string EmptyPropertyValue::getUtf8() const
{
    return {};
}
bool EmptyPropertyValue::hasAttribute(const std::string&) const
{
    return false;
}
bool EmptyPropertyValue::hasTag(const std::string&) const
{
    return false;
}
std::shared_ptr<const IStructuredReader> EmptyPropertyValue::openTag(const std::string&) const
{
    // A null pointer, not an empty reader: check it, or ask hasTag() first, before using it.
    return {};
}
std::shared_ptr<IStructuredReaderList> EmptyPropertyValue::getTagList() const
{
    // The tag and attribute lists are null as well, so a caller must test them before iterating.
    return {};
}
std::shared_ptr<IStructuredReaderList> EmptyPropertyValue::getTagList(const std::string&) const
{
    return {};
}
std::shared_ptr<IAttributeList> EmptyPropertyValue::getAttributeList() const
{
    return {};
}
std::string EmptyPropertyValue::getName() const
{
    return {};
}
std::string EmptyPropertyValue::getLocalName() const
{
    return getName();
}

std::shared_ptr<StringPropertyValue> StringPropertyValue::create(const std::string& text)
{
    // Unlike the empty value, each call makes a new object, since each carries its own text.
    return std::make_shared<StringPropertyValue>(text);
}

std::u32string StringPropertyValue::getUnicodeString(const std::string&) const
{
    // A lookup by name finds nothing even when the text is not empty; the text comes only from the
    // methods without a name.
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
    // Converted from the stored UTF-8 on each call; the result is not kept.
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
    // Null for any name, in line with hasTag(), because a plain text has no child elements.
    return {};
}
std::shared_ptr<IStructuredReaderList> StringPropertyValue::getTagList() const
{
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
