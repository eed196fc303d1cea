/*
 * Holds the quick-search settings: the constructor fills in defaults and load() lays the server's
 * file over them, so create() gives a complete configuration even from a null reader.
 */
#include "davclient/search/QuickSearchConfig.h"

#include "common/IStructuredReader.h"
#include "davclient/search/SearchPersist.h"
#include "davlib/WebDavNames.h"

namespace VelLox::DavClient {

QuickSearchConfig::QuickSearchConfig() : m_tagName(WebDAV::PropertyNames::DisplayName)
{
    using namespace WebDAV::PropertyNames;
    for (const std::string* column :
         {&DisplayName, &VersionName, &GetContentLength, &GetLastModified, &CreatorDisplayName, &Comment})
        m_columns.push_back(*column);
}

std::shared_ptr<QuickSearchConfig> QuickSearchConfig::createDefault()
{
    return std::make_shared<QuickSearchConfig>();
}

std::shared_ptr<QuickSearchConfig>
QuickSearchConfig::create(const std::shared_ptr<const IStructuredReader>& reader)
{
    auto config = createDefault();
    config->load(reader);
    return config;
}

void QuickSearchConfig::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    if (!reader)
        return;
    if (auto columns = reader->openTag(SearchPersist::Columns))
        m_columns.load(columns);
    // A missing element keeps the tag there is, DisplayName for a fresh configuration.
    if (auto property = reader->openTag(SearchPersist::Property))
        property->getAttribute(WebDAV::Elements::AttrColumnName, m_tagName);
    // Unlike columns and tag, depth and content search are reset first, so a missing element gives
    // 0 and false, not the earlier value. A fresh configuration has content search on until a
    // non-null reader is loaded.
    m_revisionDepth = 0;
    if (auto depth = reader->openTag(SearchPersist::RevisionDepth))
        depth->getAttribute(SearchPersist::ATTR_Value, m_revisionDepth);
    m_contentSearch = false;
    if (auto content = reader->openTag(SearchPersist::ContentSearch))
        content->getAttribute(SearchPersist::ATTR_Value, m_contentSearch);
}

} // namespace VelLox::DavClient
