/*
 * Holds the parts of typed reading that need no template: child lookups that report absence by
 * returning false, and the text parsers for bool and string.
 */
#include "common/IStructuredReader.h"

#include "common/StringUtil.h"

namespace VelLox {

bool IStructuredReader::load(const std::string& name, std::string* out) const
{
    // Presence is tested first because getUtf8String() returns an empty text for a missing child
    // as well as for an empty one.
    if (!hasTag(name))
        return false;
    *out = getUtf8String(name);
    return true;
}

bool IStructuredReader::deserializeElementStructuredSerializable(const std::string& name,
                                                                 IStructuredDeserializable* object) const
{
    const std::shared_ptr<const IStructuredReader> child = openTag(name);
    if (!child)
        return false;
    return object->load(child);
}

bool IStructuredReader::parseString(const std::string& text, bool& out)
{
    const std::string lower = StringUtil::toLower(text);
    if (lower == "true" || lower == "1" || lower == "yes") {
        out = true;
        return true;
    }
    if (lower == "false" || lower == "0" || lower == "no") {
        out = false;
        return true;
    }
    return false;
}

// Takes the whole text, blanks included, where the stream extraction of the template would stop at
// the first blank.
bool IStructuredReader::parseString(const std::string& text, std::string& out)
{
    out = text;
    return true;
}

} // namespace VelLox
