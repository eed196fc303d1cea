/*
 * Connects to the server, sends OPTIONS and copies the answer into the shared client, then fills
 * the caches that the workspace starts from. The order in run matters: the rights and settings are
 * stored before the user list, the folders, the tags and the saved searches are asked for through
 * the same client. Whatever throws on the way ends the login at that step, and what was stored
 * before it stays in the client.
 */
#include "davclient/tasks/LoginTask.h"

#include "common/IQueueableJob.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davlib/Extension.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

// The constructor is private, which std::make_shared could not reach, so the new object is handed
// to the shared_ptr here.
std::shared_ptr<LoginTask> LoginTask::create(const std::shared_ptr<WebDavClient>& client)
{
    return std::shared_ptr<LoginTask>(new LoginTask(client));
}

LoginTask::LoginTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
    setDescription("Connecting");
    // With a range of 100 the values that run reports (10, 30, 40, 80) read as percentages.
    setProgressRange(s_progressRange);
}

std::string LoginTask::toString() const
{
    return "Connecting to " + m_client->getURL().toString();
}

void LoginTask::run()
{
    setDescription("Connecting");
    notifyProgress(10);
    m_connection = m_client->getConnection();
    m_connection->reconnect();
    // The request object also receives the answer: doRequest is given its address, and the setters
    // below read their values from its fields.
    OptionsRequest options(m_connection->getURL());
    m_connection->setAdfsCode(m_client->getAdfsCode());
    m_connection->doRequest(&options);
    // An answer without a user name leaves the client's present one in place.
    if (!options.m_userName.empty())
        m_client->setUser(options.m_userName);
    m_client->setAllowedVerbs(options.m_allowedMethods);
    m_client->setUserIsAdmin(options.m_isAdmin);
    m_client->setCleanOnUpload(options.m_cleanOnUpload);
    m_client->setSuppressPackages(options.m_suppressPackages);
    m_client->setSuppressResourceFork(options.m_suppressResourceFork);
    m_client->setLevelsOfUsers(options.m_levelsOfUsers);
    m_client->setPasswordRegex(options.m_passwordRegex, options.m_passwordRegexWarning);
    m_client->setRestrictions(options.m_restrictions);
    m_client->setUserCapabilities(options.m_capabilities);
    m_client->setServerProtocol(options.m_protocol);
    m_client->setShareOptions(options.m_shareOptions);

    if (!options.m_messages.empty()) {
        std::string text;
        for (const auto& message : options.m_messages) {
            // Joins the messages into one notice: "A" and "B" become "A", a line break and "B",
            // with no break in front of the first.
            if (!text.empty())
                text += '\n';
            text += message;
        }
        notifyMessage(text);
    }

    setDescription("Preparing your workspace groups");
    notifyProgress(30);
    m_client->retrieveUserList();

    setDescription("Preparing your workspace tags");
    notifyProgress(40);
    const auto refresh = m_client->getRefreshManager();
    auto root = m_client->getRoot();
    refresh->runBasicUpdate(root, s_folderAgeSeconds);
    refresh->runChildUpdate(root, s_folderAgeSeconds);
    refresh->runRecursiveChildUpdate(m_client->getCollection(Extension::getConfigFolderUrl()),
                                     s_configFolderAgeSeconds);
    refresh->runChildUpdate(m_client->getCollection(Extension::getImageFolderUrl()), s_folderAgeSeconds);
    refresh->runChildUpdate(m_client->getCollection(Extension::Template::getDefinitionFolderUrl()),
                            s_folderAgeSeconds);

    // Present: retrieveUserList above has failed the login without them.
    m_searchConfigTask = m_client->getServices()->createSearchConfigJob(m_client);
    m_client->addTask(m_searchConfigTask);
    m_client->addTask(
        GetFolderContentsTask::create(m_client, Extension::getMetaTagDefinitionFolderUrl(), FileName()));

    m_client->retrieveMetaTags();
    m_client->initSavedSearches();

    setDescription("Preparing your workspace views");
    notifyProgress(80);
}

} // namespace VelLox::DavClient
