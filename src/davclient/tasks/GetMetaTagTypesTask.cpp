/*
 * Builds one list of tag definitions from the documents in the server's tag-definition folder.
 * GetMetaTagTypesTask::run() lists the folder, reads each document with a TagFileParser of its own
 * and merges the results for the callback. The parser fills m_results in one of two ways:
 * parseFile() reads a local copy, while run() sends a GET whose reply reaches processResponse().
 */
#include "davclient/tasks/GetMetaTagTypesTask.h"

#include "common/Exception.h"
#include "common/Logger.h"
#include "common/XML_Reader.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/NeedsDownload.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/Extension.h"
#include "davlib/MetaTagParser.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/URL.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace VelLox::DavClient {

TagFileParser::TagFileParser() : HttpClientFunction("GET", std::string()) {}

void TagFileParser::run(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url)
{
    // The constructor leaves the target empty, so it has to be set before doRequest() is called.
    m_target = url.getPathAndParameters();
    connection->doRequest(this);
}

void TagFileParser::parseFile(const FileName& file)
{
    XML_Reader reader;
    reader.fromFile(file);
    m_results = Properties::MetaTagParser::parse(reader.getReader());
}

// Holds only a reference to the parser's results, so it must not outlive the parser.
bool TagFileParser::PropertyInList::operator()(const Properties::PropertyDefPtr& definition) const
{
    return results.find(definition->getTagName()) != nullptr;
}

void TagFileParser::appendResultsTo(Properties::PropertyDefList& list) const
{
    // Erasing has to come before appending, or the new definitions would be removed along with the
    // old. With A and B in the list and a new B and C in the results, the list ends as A, new B,
    // C: a replaced tag moves to the end.
    std::erase_if(list, PropertyInList{m_results});
    list.insert(list.end(), m_results.begin(), m_results.end());
}

void TagFileParser::setRequestInformation(Net::HttpClientRequest*) {}

void TagFileParser::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<int>(response->getResponseCode());
    // The body of an error reply is not parsed as definitions; m_status still keeps the code.
    if (m_status < 200 || m_status >= 300)
        return;
    auto body = response->getXmlBody();
    m_results = Properties::MetaTagParser::parse(body->getReader());
}

std::shared_ptr<MonitoredTask> GetMetaTagTypesTask::create(const std::shared_ptr<WebDavClient>& client,
                                                           Callback callback)
{
    return std::shared_ptr<MonitoredTask>(new GetMetaTagTypesTask(client, std::move(callback)));
}

GetMetaTagTypesTask::GetMetaTagTypesTask(const std::shared_ptr<WebDavClient>& client, Callback callback)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_callback(std::move(callback))
{
}

GetMetaTagTypesTask::~GetMetaTagTypesTask() = default;

std::string GetMetaTagTypesTask::toString() const
{
    static const std::string text = "Get Meta Tags";
    return text;
}

void GetMetaTagTypesTask::run()
{
    m_client->verifyConnected();
    const auto refresh = m_client->getRefreshManager();
    // Released once the connection has closed, which a background run may outlive.
    if (!refresh)
        throw VelLox::Exception("The connection has closed");
    auto folder = refresh->getFolder(Extension::getMetaTagDefinitionFolderUrl(), false);
    if (!folder)
        return;
    Properties::PropertyDefList definitions;
    std::vector<std::shared_ptr<DavDocument>> documents;
    {
        // The pointers are copied under the lock, so it is not held during the downloads and
        // parsing below.
        std::lock_guard lock(folder->propertyMutex());
        documents.assign(folder->getDocumentList().begin(), folder->getDocumentList().end());
    }
    const std::string& extension = Extension::metaTagExtension;
    for (const auto& document : documents) {
        const std::string name = document->getBaseFilename();
        // There must be a name in front of the extension: ".xml" alone is skipped without a log
        // entry, while "a.xml" passes.
        if (name.size() <= extension.size())
            continue;
        // The comparison is case-sensitive, so "a.XML" is logged and skipped like any other
        // foreign file.
        if (!name.ends_with(extension)) {
            LogServerFmtError("Not a template: {}", name);
            continue;
        }
        // A fresh parser for each document keeps the definitions of one from being merged again
        // with the next.
        TagFileParser parser;
        try {
            FileName local = m_client->getLocalPath(document);
            if (!needsDownload(m_client, document, local)) {
                parser.parseFile(local);
            } else {
                Net::URL url = m_client->getUrl(folder);
                // The name is encoded because it becomes part of a URL path. No slash is added
                // here, so the folder's path must already end in one.
                url.setPath(url.getPath() + Net::urlPathComponentEncode(name));
                parser.run(getConnection(), url);
            }
            // Reached only after a successful read, so a document that fails adds nothing and
            // removes nothing.
            parser.appendResultsTo(definitions);
        } catch (const VelLox::Exception& error) {
            // The loop goes on after a failed document. Only VelLox::Exception and types derived
            // from it are caught; others leave run() before the callback is called.
            LogServerFmtError("{}, {}", name, error.what());
        }
    }
    m_callback(definitions);
}

} // namespace VelLox::DavClient
