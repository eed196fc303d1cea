/*
 * Turns a saved search into the XML body of a SEARCH request and collects the answer. The
 * constructor gathers a fixed base of property names, setRequestInformation() writes the body
 * through setBasicSearchRequest(), and processResponse() hands the answer to m_results, which
 * getResults() then exposes.
 */
#include "davclient/search/SearchRequest.h"

#include "common/Exception.h"
#include "common/IStructuredWriter.h"
#include "common/XML_Writer.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientRequest.h"

#include <string>

namespace VelLox::DavClient {

namespace Elements = WebDAV::Elements;

SearchRequest::SearchRequest(const Net::URL& scope, std::shared_ptr<SavedSearch> search)
    : Net::HttpClientFunction("SEARCH", scope), m_search(std::move(search)), m_results(scope)
{
    // The set drops duplicates, so a name found in several of these groups, or again among the
    // search's columns, is selected once.
    m_propertyNames = BaseProperties::documentProperties();
    m_propertyNames.insert(BaseProperties::folderProperties().begin(),
                           BaseProperties::folderProperties().end());
    m_propertyNames.insert(BaseProperties::versionProperties().begin(),
                           BaseProperties::versionProperties().end());
}

SearchRequest::~SearchRequest() = default;

void SearchRequest::setRequestInformation(Net::HttpClientRequest* request)
{
    XML_Writer writer(XML::UTF8);
    {
        // The inner block ends the root tag's scope, so the closing tag is written before the text
        // is taken from the writer.
        IStructuredWriter::Tag root(writer, Elements::SearchRequest);
        setBasicSearchRequest(&writer);
    }
    request->addContent(writer.toStringUtf8());
}

void SearchRequest::processResponse(Net::HttpClientResponse* response)
{
    m_results.receive(response);
}

void SearchRequest::setBasicSearchRequest(XML_Writer* writer)
{
    IStructuredWriter::Tag basicSearch(writer, Elements::BasicSearch);
    for (const std::string& column : m_search->getColumns())
        m_propertyNames.insert(column);
    {
        IStructuredWriter::Tag select(writer, Elements::Select);
        for (const std::string& name : m_propertyNames) {
            IStructuredWriter::Tag prop(writer, Elements::Prop);
            IStructuredWriter::Tag property(writer, name);
        }
    }
    {
        IStructuredWriter::Tag from(writer, Elements::From);
        IStructuredWriter::Tag scope(writer, Elements::Scope);
        // An empty target writes no href, which leaves the scope with its depth alone.
        if (!m_target.empty()) {
            IStructuredWriter::Tag href(writer, Elements::Href);
            writer->addString(m_target);
        }
        {
            IStructuredWriter::Tag depth(writer, Elements::Depth);
            writer->addString("infinity");
        }
        const auto versions = m_search->getDepth();
        // Infinity is tested first because it would otherwise be written as a number. It gives an
        // empty element, a depth of 3 gives one containing "3", and 0 gives none.
        if (versions == WebDAV::DEPTH_INFINITY) {
            IStructuredWriter::Tag includeVersions(writer, Elements::IncludeVersions);
        } else if (versions != 0) {
            IStructuredWriter::Tag includeVersions(writer, Elements::IncludeVersions);
            writer->addString(std::to_string(versions));
        }
    }
    {
        IStructuredWriter::Tag where(writer, Elements::Where);
        const auto& criteria = m_search->getCriteria();
        // A lone quick search writes its own "or".
        const bool loneQuickSearch =
            criteria.size() == 1 && criteria.front()->getTagName() == WebDAV::PropertyNames::QuickSearch;
        // The size test above comes first, so front() is not called on an empty list. Other
        // searches get one element that joins all the criteria.
        if (!loneQuickSearch) {
            switch (m_search->getSearchOperator()) {
            case SavedSearch::AND:
                writer->startTag(Elements::And);
                break;
            case SavedSearch::OR:
                writer->startTag(Elements::Or);
                break;
            default:
                throw VelLox::Exception("Unknown Search Operator");
            }
        }
        for (const auto& criterion : criteria)
            criterion->toDASL(writer);
        // Closes the element opened by startTag above, which unlike a Tag object does not end with
        // its scope.
        if (!loneQuickSearch)
            writer->endTag();
    }
    {
        IStructuredWriter::Tag limit(writer, Elements::Limit);
        IStructuredWriter::Tag nresults(writer, Elements::NResults);
        writer->addString(std::to_string(m_search->getResultLimit()));
    }
}

} // namespace VelLox::DavClient
