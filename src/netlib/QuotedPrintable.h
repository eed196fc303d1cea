#pragma once

#include <string>
#include <string_view>

namespace VelLox::Net {

// Decodes the RFC 2047 "Q" encoded words the server puts in header values ("=?charset?Q?text?=").
class QuotedPrintable
{
public:
    // Returns the bytes of the value with each encoded word decoded; the character set is not converted.
    // Text outside encoded words is copied. A malformed encoded word is logged and copied as it stands,
    // so a header never fails the request that carries it.
    static std::string decode(std::string_view value);
};

} // namespace VelLox::Net
