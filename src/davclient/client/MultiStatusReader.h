#pragma once

#include "common/XML_Base.h"
#include "davclient/client/PropResults.h"
#include "netlib/URL.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace VelLox::DavClient {

// Reads a 207 Multi-Status body as it arrives and builds its items directly: no document tree is made
// and no copy of the whole body is kept. The XML reader's rules hold: no DOCTYPE, and elements nested
// deeper than the limit fail with "XML Error".
class MultiStatusReader
{
public:
    // Fills `buffer` with the next piece of the body, at most `capacity` bytes; 0 at its end. Runs on
    // the reading thread; what it throws passes out of read() as it is.
    using Pieces = std::function<std::size_t(char* buffer, std::size_t capacity)>;
    // The URL an href names.
    using HrefResolver = std::function<Net::URL(const std::string& href)>;

    explicit MultiStatusReader(HrefResolver resolve, std::size_t maxDepth = XML_Base::s_defaultMaxDepth);

    // Appends the body's items to `items`. A body that is not well formed raises XML_Base::Exception
    // and appends nothing. An item that cannot be read (a bad status line, an href that is no URL)
    // raises its error once the whole body has been checked; the items before it and that item stay.
    void read(const Pieces& pieces, std::vector<PropResults::Item>& items) const;

private:
    HrefResolver m_resolve;
    std::size_t m_maxDepth;
};

} // namespace VelLox::DavClient
