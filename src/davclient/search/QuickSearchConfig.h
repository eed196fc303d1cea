#pragma once

#include "davclient/client/PropertyNameList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox {
class IStructuredReader;
}

namespace VelLox::DavClient {

// The server's quick-search settings ("search.cfg"): result columns, the tag the quick-search text is
// matched against, revision depth and whether content is searched.
class QuickSearchConfig
{
public:
    QuickSearchConfig();

    static std::shared_ptr<QuickSearchConfig> createDefault();
    static std::shared_ptr<QuickSearchConfig> create(const std::shared_ptr<const IStructuredReader>& reader);

    // Reads the root element of "search.cfg". A file without "content-search" turns content search off.
    void load(const std::shared_ptr<const IStructuredReader>& reader);

    const PropertyNameList& getColumns() const { return m_columns; }
    const std::string& getTagName() const { return m_tagName; }
    std::int32_t getRevisionDepth() const { return m_revisionDepth; }
    bool isContentSearch() const { return m_contentSearch; }

private:
    PropertyNameList m_columns;
    std::string m_tagName;
    std::int32_t m_revisionDepth = 0;
    bool m_contentSearch = true;
};

} // namespace VelLox::DavClient
