#pragma once

#include "common/Tokenizer.h"

#include <string>

namespace VelLox::Net {

// The components of a server path, split at "/" and percent-decoded on access. A leading slash gives an
// empty first component; a trailing slash gives none.
class UrlTokenizer
{
public:
    static const std::string s_urlSeperator;

    explicit UrlTokenizer(const std::string& path);

    int size() const;
    // The caller keeps the index below size(). Raises what urlPathComponentDecode raises.
    std::string operator[](int index) const;

private:
    VelLox::Tokenizer m_tokens;
};

} // namespace VelLox::Net
