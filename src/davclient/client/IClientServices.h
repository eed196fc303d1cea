#pragma once

#include "davlib/adminInterface/UserMessages.h"

#include <memory>
#include <string>
#include <vector>

namespace VelLox {
class FileName;
class IQueueableJob;
} // namespace VelLox

namespace VelLox::DavClient {

class DavCollection;
class QuickSearchConfig;
class SavedSearch;
class SavedSearchList;
class SearchClient;
class WebDavClient;

struct UsersAndGroups
{
    std::vector<AdminHttpInterface::UserInfo> users;
    std::vector<AdminHttpInterface::GroupInfo> groups;
};

// What the client offers in its own name but cannot do alone: the server reads of login run tasks, and
// saved searches and searches belong to the search model, both built on the client. Whoever creates the
// client installs one (WebDavClient::setServices). Every call runs on the caller's thread and passes its
// errors to the caller.
class IClientServices
{
public:
    virtual ~IClientServices() = default;

    virtual UsersAndGroups readUsersAndGroups(const std::shared_ptr<WebDavClient>& client) = 0;
    // Hands the server's tag definitions to the client's setMetaTagDefList; a server without the
    // tag-definition folder leaves the client's definitions as they are.
    virtual void retrieveMetaTags(const std::shared_ptr<WebDavClient>& client) = 0;
    // A job that reads the server's quick-search configuration into the client's setQuickSearchConfig.
    virtual std::shared_ptr<IQueueableJob>
    createSearchConfigJob(const std::shared_ptr<WebDavClient>& client) = 0;
    virtual std::shared_ptr<SavedSearchList>
    createSavedSearchList(const std::shared_ptr<WebDavClient>& client, const FileName& cacheFile) = 0;
    virtual std::shared_ptr<SearchClient> createSearch(WebDavClient* client,
                                                       const std::shared_ptr<DavCollection>& scope,
                                                       const std::shared_ptr<SavedSearch>& search) = 0;
    virtual std::shared_ptr<QuickSearchConfig> createDefaultQuickSearchConfig() = 0;
    virtual std::shared_ptr<SavedSearch> createQuickSearch(const std::shared_ptr<QuickSearchConfig>& config,
                                                           const std::string& text) = 0;
};

} // namespace VelLox::DavClient
