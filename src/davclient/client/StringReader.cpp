/*
 * Wraps one plain string so that code expecting structured content can read it: create() hands out
 * a shared read-only instance, and the text comes back as UTF-8 or, through getUnicode(), as
 * UTF-32. There are no tags, attributes or names inside, so the operations that would fetch them
 * throw UnimplementedException.
 */
#include "davclient/client/StringReader.h"

#include "common/Exception.h"
#include "common/StringUtil.h"

namespace VelLox {

std::shared_ptr<const IStructuredReader> StringReader::create(const std::string& text)
{
    return std::make_shared<StringReader>(text);
}

std::u32string StringReader::getUnicode() const
{
    // Converted anew on each call; only the UTF-8 text is stored.
    return StringUtil::toUnicode(m_text);
}

std::u32string StringReader::getUnicodeString(const std::string&) const
{
    throw UnimplementedException();
}

std::string StringReader::getUtf8String(const std::string&) const
{
    throw UnimplementedException();
}

std::string StringReader::getAttribute(const std::string&) const
{
    throw UnimplementedException();
}

std::shared_ptr<const IStructuredReader> StringReader::openTag(const std::string&) const
{
    throw UnimplementedException();
}

std::shared_ptr<IStructuredReaderList> StringReader::getTagList() const
{
    throw UnimplementedException();
}

std::shared_ptr<IStructuredReaderList> StringReader::getTagList(const std::string&) const
{
    throw UnimplementedException();
}

std::shared_ptr<IAttributeList> StringReader::getAttributeList() const
{
    throw UnimplementedException();
}

std::string StringReader::getName() const
{
    throw UnimplementedException();
}

std::string StringReader::getLocalName() const
{
    throw UnimplementedException();
}

} // namespace VelLox
