/*
 * Splits a path while it is still encoded and decodes each component on access, so a %2f stays
 * inside its component.
 */
#include "netlib/UrlTokenizer.h"

#include "netlib/URL.h"

namespace VelLox::Net {

const std::string UrlTokenizer::s_urlSeperator = "/";

UrlTokenizer::UrlTokenizer(const std::string& path) : m_tokens(path, s_urlSeperator) {}

int UrlTokenizer::size() const
{
    return m_tokens.size();
}

std::string UrlTokenizer::operator[](int index) const
{
    return urlPathComponentDecode(m_tokens[index]);
}

} // namespace VelLox::Net
