#pragma once

#include "davclient/client/PropResults.h"
#include "netlib/HttpClientFunction.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox {
class XML_Writer;
}

namespace VelLox::DavClient {

class SavedSearch;

// The SEARCH request of one saved search below one folder: a DASL basic search, answered by a
// multistatus. Made for one send; the saved search must not change while it runs.
class SearchRequest : public Net::HttpClientFunction
{
public:
    SearchRequest(const Net::URL& scope, std::shared_ptr<SavedSearch> search);
    ~SearchRequest() override;

    // Throws VelLox::Exception "Unknown Search Operator" for an operator other than and/or; nothing is
    // sent then.
    void setRequestInformation(Net::HttpClientRequest* request) override;
    // Runs on the connection's I/O thread.
    void processResponse(Net::HttpClientResponse* response) override;

    // The content of the "searchrequest" element. Adds the search's columns to the selected names.
    void setBasicSearchRequest(XML_Writer* writer);
    const std::vector<PropResults::Item>& getResults() const { return m_results.getItems(); }

private:
    std::set<std::string> m_propertyNames;
    std::shared_ptr<SavedSearch> m_search;
    PropResults m_results;
};

} // namespace VelLox::DavClient
