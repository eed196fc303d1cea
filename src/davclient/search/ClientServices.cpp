/*
 * Serves a WebDavClient with what the search and task code above it can read or build. The calls
 * for users and groups and for the tag definitions run their task at once and return when it is
 * done, while the search-configuration job is only built here and left for the caller to queue.
 * The remaining calls forward to a factory or assemble a quick search from a configuration. The
 * calls keep nothing in the object between them.
 */
#include "davclient/search/ClientServices.h"

#include "davclient/client/WebDavClient.h"
#include "davclient/search/GetSearchConfigTask.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchClient.h"
#include "davclient/search/SearchCriteria.h"
#include "davclient/tasks/AdminTasks.h"
#include "davclient/tasks/GetMetaTagTypesTask.h"
#include "davlib/WebDavNames.h"

namespace VelLox::DavClient {

std::shared_ptr<ClientServices> ClientServices::create()
{
    return std::make_shared<ClientServices>();
}

UsersAndGroups ClientServices::readUsersAndGroups(const std::shared_ptr<WebDavClient>& client)
{
    auto task = GetGroupsAndUsersTask::create(client);
    task->run();
    UsersAndGroups lists;
    // No result leaves both lists empty, which a caller cannot tell from a server without users
    // and groups.
    if (auto result = task->getResult()) {
        for (const auto& member : result->getUser())
            lists.users.push_back(member->getUser());
        for (const auto& member : result->getGroup())
            lists.groups.push_back(member->getGroup());
    }
    return lists;
}

void ClientServices::retrieveMetaTags(const std::shared_ptr<WebDavClient>& client)
{
    WebDavClient* target = client.get();
    // The task is run before this returns, so the callback can hold a raw pointer: the caller's
    // reference keeps the client alive meanwhile.
    GetMetaTagTypesTask::create(client, [target](const Properties::PropertyDefList& list) {
        target->setMetaTagDefList(list);
    })->run();
}

std::shared_ptr<IQueueableJob>
ClientServices::createSearchConfigJob(const std::shared_ptr<WebDavClient>& client)
{
    // Queued behind the login: the client may be closed before the job runs.
    std::weak_ptr<WebDavClient> owner = client;
    return GetSearchConfigTask::create(client, [owner](const std::shared_ptr<QuickSearchConfig>& config) {
        if (auto target = owner.lock())
            target->setQuickSearchConfig(config);
    });
}

std::shared_ptr<SavedSearchList>
ClientServices::createSavedSearchList(const std::shared_ptr<WebDavClient>& client, const FileName& cacheFile)
{
    return SavedSearchList::create(client, cacheFile);
}

std::shared_ptr<SearchClient> ClientServices::createSearch(WebDavClient* client,
                                                           const std::shared_ptr<DavCollection>& scope,
                                                           const std::shared_ptr<SavedSearch>& search)
{
    return SearchClient::create(client, scope, search);
}

std::shared_ptr<QuickSearchConfig> ClientServices::createDefaultQuickSearchConfig()
{
    return QuickSearchConfig::createDefault();
}

std::shared_ptr<SavedSearch>
ClientServices::createQuickSearch(const std::shared_ptr<QuickSearchConfig>& config, const std::string& text)
{
    // The search gets exactly one criterion, under the QuickSearch tag, and no name, so
    // isQuickSearch() is true and isSavedSearch() false. The config must not be null, as its depth
    // and columns are read here.
    auto search = SavedSearch::create();
    search->addCriteria(WebDAV::PropertyNames::QuickSearch, QuickSearchCriteriaData::create(text, config));
    search->setDepth(config->getRevisionDepth());
    search->setColumns(config->getColumns());
    return search;
}

} // namespace VelLox::DavClient
