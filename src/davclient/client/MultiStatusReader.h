#pragma once

#include "common/XML_Base.h"
#include "davclient/client/PropResults.h"
#include "netlib/URL.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VelLox::DavClient {

// Reads a 207 Multi-Status body piece by piece as it arrives (a push parser, on the thread that reads
// the body) and appends each item as its response ends: no document tree is made and no copy of the body
// is kept. The XML reader's rules hold: no DOCTYPE, and elements nested deeper than the limit fail with
// "XML Error". What the reply makes the client hold is bounded as well as its size: the items read so
// far, the value being read and the parser's own buffer are counted, and past `memoryLimit` the read
// fails with Net::ReplyLimitException (memory), however few bytes that took; so does a reply that uses
// more than 65,536 distinct names.
class MultiStatusReader
{
public:
    // The URL an href names.
    using HrefResolver = std::function<Net::URL(const std::string& href)>;

    // Which XML reader reads the body: the reader's own, which leaves bodies in other encodings to
    // libxml2, or libxml2 alone.
    enum class Parser { Own, Libxml };

    // The items go to `items`, which must outlive the reader.
    MultiStatusReader(HrefResolver resolve, std::vector<PropResults::Item>& items, std::uint64_t memoryLimit,
                      std::size_t maxDepth = XML_Base::s_defaultMaxDepth, Parser parser = Parser::Own);
    // A reader destroyed before finish() has passed (a failed read, a body that failed to arrive) takes
    // the items it appended away again.
    ~MultiStatusReader();
    MultiStatusReader(const MultiStatusReader&) = delete;
    MultiStatusReader& operator=(const MultiStatusReader&) = delete;

    // Reads the next piece of the body. Raises XML_Base::Exception for a body that is not well formed and
    // Net::ReplyLimitException past the memory limit; the reader is then done.
    void feed(std::string_view piece);
    // The body has ended. Raises as feed() does (a cut-off body is not well formed); then, when an item
    // could not be read (a bad status line, an href that is no URL), that item's error: the items before
    // it and that item stay, later ones are not read.
    void finish();

    // What the items and the reader hold now, as counted against the limit; and the most it was (never
    // above the limit: a count above it ends the read first).
    std::uint64_t held() const;
    std::uint64_t peakHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace VelLox::DavClient
