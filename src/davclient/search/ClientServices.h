#pragma once

#include "davclient/client/IClientServices.h"

#include <memory>

namespace VelLox::DavClient {

// The client's services from the layers above it: the tasks that read the users and groups, the tag
// definitions and the quick-search configuration, and the search model. Install it on every client
// that logs in or searches:
//     client->setServices(ClientServices::create());
class ClientServices : public IClientServices
{
public:
    static std::shared_ptr<ClientServices> create();

    UsersAndGroups readUsersAndGroups(const std::shared_ptr<WebDavClient>& client) override;
    void retrieveMetaTags(const std::shared_ptr<WebDavClient>& client) override;
    std::shared_ptr<IQueueableJob>
    createSearchConfigJob(const std::shared_ptr<WebDavClient>& client) override;
    std::shared_ptr<SavedSearchList> createSavedSearchList(const std::shared_ptr<WebDavClient>& client,
                                                           const FileName& cacheFile) override;
    std::shared_ptr<SearchClient> createSearch(WebDavClient* client,
                                               const std::shared_ptr<DavCollection>& scope,
                                               const std::shared_ptr<SavedSearch>& search) override;
    std::shared_ptr<QuickSearchConfig> createDefaultQuickSearchConfig() override;
    std::shared_ptr<SavedSearch> createQuickSearch(const std::shared_ptr<QuickSearchConfig>& config,
                                                   const std::string& text) override;
};

} // namespace VelLox::DavClient
