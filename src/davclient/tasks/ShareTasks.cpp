/*
 * Lists, sets and deletes the server's share records, each through a request class and a task that
 * runs it. Paths in these records may be encoded or plain, so they are brought to one form before
 * they are sent or compared. Setting a share replaces the task's record with the server's answer.
 * Listing takes an extra step: if a record came without an object id, the shared objects are
 * looked up on the server, ids are filled in and records whose object was not found are dropped.
 */
#include "davclient/tasks/ShareTasks.h"

#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <map>

namespace VelLox::DavClient {

namespace {

const std::string s_listShares = "LISTSHARES";
const std::string s_setShare = "SETSHARE";
const std::string s_deleteShare = "DELETESHARE";

// Gives 0 to 15 for a hex digit of either case and -1 for other characters. Since 0 is a valid
// digit, callers must test for >= 0.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string shareDocument(const WebDAV::VelloxShare& share)
{
    XML_Writer writer;
    {
        // The block closes the share element before the text is taken from the writer.
        IStructuredWriter::Tag element(&writer, WebDAV::Tags::Share);
        WebDAV::structuredSave(&writer, share);
    }
    return writer.toStringUtf8();
}

// The object id the server keeps in the shared object's properties; empty when it has none.
std::string objectId(const std::shared_ptr<DavObject>& object)
{
    // Folders and documents keep their id under different property names.
    const std::string& name =
        object->isCollection() ? WebDAV::PropertyNames::FolderID : WebDAV::PropertyNames::DocumentID;
    auto value = object->getProperty(name);
    return value ? value->getUtf8() : std::string();
}

} // namespace

// Turns percent escapes into bytes in a single pass: "%2F" gives 2 * 16 + 15 = 47, a slash. An
// escape that is cut short or has no hex digits stays as it stands, so "100%" is returned
// unchanged. Decoded output is not looked at again: "%2541" becomes "%41", not "A".
std::string decodedSharePath(const std::string& path)
{
    std::string result;
    result.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hexDigit(path[i + 1]) >= 0 &&
            hexDigit(path[i + 2]) >= 0) {
            result += static_cast<char>(hexDigit(path[i + 1]) * 16 + hexDigit(path[i + 2]));
            // Skips the two digits; the loop's own increment steps past the percent sign.
            i += 2;
        } else {
            result += path[i];
        }
    }
    return result;
}

// Decoding before encoding keeps an already encoded path from being encoded twice: "/a%20b" and
// "/a b" both pass through "/a b" and give the same target.
std::string shareTarget(const std::string& path)
{
    return Net::urlPathEncode(decodedSharePath(path));
}

ClientLISTSHARES::ClientLISTSHARES() : HttpClientFunction(s_listShares, std::string()) {}

ShareList ClientLISTSHARES::send(const std::shared_ptr<Net::HttpClientConnection>& connection)
{
    ClientLISTSHARES request;
    connection->doRequest(&request);
    // A member of a local object is not moved implicitly on return, so the list would be copied
    // without std::move.
    return std::move(request.m_items);
}

void ClientLISTSHARES::setRequestInformation(Net::HttpClientRequest*) {}

void ClientLISTSHARES::processResponse(Net::HttpClientResponse* response)
{
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, s_listShares);
    auto xml = response->getXmlBody();
    WebDAV::structuredLoad(xml->getReader(), &m_items);
}

ClientSETSHARE::ClientSETSHARE(const WebDAV::VelloxShare& share)
    : HttpClientFunction(s_setShare, shareTarget(share.path)), m_share(share)
{
}

// Returns the record as the server answered it. The request starts out holding the sent record,
// and processResponse replaces it once the reply has been read.
WebDAV::VelloxShare ClientSETSHARE::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                         const WebDAV::VelloxShare& share)
{
    ClientSETSHARE request(share);
    connection->doRequest(&request);
    return request.m_share;
}

void ClientSETSHARE::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addContent(shareDocument(m_share));
}

void ClientSETSHARE::processResponse(Net::HttpClientResponse* response)
{
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, s_setShare);
    auto xml = response->getXmlBody();
    // Into a copy, so a reply that cannot be read leaves the record as it was sent.
    WebDAV::VelloxShare answered = m_share;
    WebDAV::structuredLoad(xml->getReader(), &answered);
    m_share = std::move(answered);
}

ClientDELETESHARE::ClientDELETESHARE(const WebDAV::VelloxShare& share)
    : HttpClientFunction(s_deleteShare, shareTarget(share.path)), m_share(share)
{
}

void ClientDELETESHARE::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                             const WebDAV::VelloxShare& share)
{
    ClientDELETESHARE request(share);
    connection->doRequest(&request);
}

void ClientDELETESHARE::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addContent(shareDocument(m_share));
}

// Success is all that matters here; a body in the reply is not read.
void ClientDELETESHARE::processResponse(Net::HttpClientResponse* response)
{
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, s_deleteShare);
}

std::shared_ptr<ListSharesTask> ListSharesTask::create(const std::shared_ptr<WebDavClient>& client)
{
    return std::shared_ptr<ListSharesTask>(new ListSharesTask(client));
}

ListSharesTask::ListSharesTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
}

std::string ListSharesTask::toString() const
{
    return "List Shares";
}

// The list has to be stored before cleanShares, which edits m_shares in place.
void ListSharesTask::run()
{
    m_client->verifyConnected();
    m_shares = ClientLISTSHARES::send(getConnection());
    cleanShares();
}

// Does nothing when each record already has an id, so such a list costs no further request. A
// single missing id is enough to have the whole list checked, including the records that have one.
void ListSharesTask::cleanShares()
{
    bool allHaveIds = true;
    for (const auto& share : m_shares)
        allHaveIds = allHaveIds && !share.id.empty();
    if (allHaveIds)
        return;

    // One flag per share, in the same order. The checks only set flags and leave the list's length
    // alone, because both lists are walked in step.
    std::list<bool> missing(m_shares.size(), false);
    if (m_client->isVerbAllowed(WebDAV::CommandNames::BPROPFIND))
        checkWithBatchRead(missing);
    else
        checkEachShare(missing);

    // The flag advances on each round, while the share iterator advances either through erase or
    // by hand. With shares A, B, C and flags false, true, false, B is erased and C is still
    // compared with the third flag.
    auto flag = missing.begin();
    for (auto it = m_shares.begin(); it != m_shares.end(); ++flag) {
        if (*flag)
            it = m_shares.erase(it);
        else
            ++it;
    }
}

namespace {

// Takes the client's server URL and replaces just the path, encoded the same way as the targets of
// the set and delete requests.
Net::URL objectUrl(const WebDavClient& client, const std::string& path)
{
    Net::URL url = client.getURL();
    url.setPath(shareTarget(path));
    return url;
}

std::shared_ptr<DavObject> cachedObject(WebDavClient& client, const PropResults::Item& item)
{
    const std::string& path = item.url.getPath();
    std::shared_ptr<DavObject> object;
    // The closing slash of the server's path decides whether the item is looked up as a folder or
    // as a document.
    if (!path.empty() && path.back() == '/')
        object = client.getCollection(path);
    else
        object = client.getDocument(path);
    // The reply's properties must be put into the object here, because takeId reads the id from
    // the object and not from the item. A null object is passed on, and both checks then count the
    // item as not found.
    if (object)
        processProperties(object, item);
    return object;
}

// Leaves the id as it was when the property cannot be read.
void takeId(WebDAV::VelloxShare& share, const std::shared_ptr<DavObject>& object)
{
    try {
        // Without this test an object lacking the property would overwrite the record's id with an
        // empty string.
        if (object->hasProperty(object->isCollection() ? WebDAV::PropertyNames::FolderID
                                                       : WebDAV::PropertyNames::DocumentID))
            share.id = objectId(object);
    } catch (const std::exception& e) {
        // One unreadable id is logged and does not end the listing; the share stays in the list.
        LogServerFmtWarning("Share {}: object id not readable: {}", share.path, e.what());
    }
}

} // namespace

// Looks up all shares with a single request, then matches the results to the records by decoded
// path. A share with no usable result is flagged as missing.
void ListSharesTask::checkWithBatchRead(std::list<bool>& missing)
{
    ClientBPROPFIND request(getConnection());
    for (const auto& share : m_shares)
        request.addTarget(objectUrl(*m_client, share.path));
    request.addWantedProperty(WebDAV::PropertyNames::DisplayName);
    request.addWantedProperty(WebDAV::PropertyNames::DocumentID);
    request.addWantedProperty(WebDAV::PropertyNames::FolderID);
    request.send();

    // Keyed by the decoded path: the server's hrefs are encoded, the records' paths need not be.
    std::map<std::string, std::shared_ptr<DavObject>> objects;
    for (const auto& item : request.getResults()) {
        const std::string key = decodedSharePath(item.url.getPath());
        // The first usable object for a path wins. An item that yielded no object leaves the key
        // free, so a later item with the same path can still fill it.
        if (objects.count(key) != 0)
            continue;
        if (auto object = cachedObject(*m_client, item))
            objects.emplace(key, object);
    }

    auto flag = missing.begin();
    for (auto& share : m_shares) {
        auto found = objects.find(decodedSharePath(share.path));
        if (found == objects.end())
            *flag = true;
        else
            takeId(share, found->second);
        ++flag;
    }
}

// Does the same work with one request per share, for servers that do not allow the batch verb. A
// refusal other than 404 ends the whole task, since it does not show that the object is gone.
void ListSharesTask::checkEachShare(std::list<bool>& missing)
{
    auto flag = missing.begin();
    for (auto& share : m_shares) {
        // Depth 1 also returns the direct members of a folder, so the loop below has to pick out
        // the item whose path is the share's own.
        ClientPROPFIND request(getConnection(), objectUrl(*m_client, share.path), WebDAV::DEPTH_1);
        request.addWantedProperty(WebDAV::PropertyNames::DocumentID);
        request.addWantedProperty(WebDAV::PropertyNames::FolderID);
        try {
            request.send();
        } catch (const Net::HttpResponseException& e) {
            // The object is gone: the same as a batch read that does not mention it.
            if (e.getResponseCode() != boost::beast::http::status::not_found)
                throw;
            *flag++ = true;
            // The flag was already advanced by the assignment above, so skipping the increment at
            // the end of the loop keeps flags and shares aligned.
            continue;
        }
        const std::string wanted = decodedSharePath(share.path);
        bool found = false;
        for (const auto& item : request.getResults()) {
            if (decodedSharePath(item.url.getPath()) != wanted)
                continue;
            if (auto object = cachedObject(*m_client, item)) {
                takeId(share, object);
                found = true;
            }
            // Stops at the first item with the right path, whether or not it gave an object;
            // without one the share is flagged as missing.
            break;
        }
        *flag = !found;
        ++flag;
    }
}

std::shared_ptr<SetShareTask> SetShareTask::create(const std::shared_ptr<WebDavClient>& client,
                                                   const WebDAV::VelloxShare& share)
{
    return std::shared_ptr<SetShareTask>(new SetShareTask(client, share));
}

SetShareTask::SetShareTask(const std::shared_ptr<WebDavClient>& client, const WebDAV::VelloxShare& share)
    : MonitoredSocketTask(client->getConnection()), m_share(share), m_client(client)
{
}

// If the request throws, the assignment does not happen and the task keeps the record it was
// given.
void SetShareTask::run()
{
    m_client->verifyConnected();
    m_share = ClientSETSHARE::send(getConnection(), m_share);
}

std::string SetShareTask::toString() const
{
    return "Set Share " + m_share.path;
}

std::shared_ptr<UpdateShareTask> UpdateShareTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const WebDAV::VelloxShare& unchanged,
                                                         const WebDAV::VelloxShare& changed)
{
    return std::shared_ptr<UpdateShareTask>(new UpdateShareTask(client, unchanged, changed));
}

UpdateShareTask::UpdateShareTask(const std::shared_ptr<WebDavClient>& client,
                                 const WebDAV::VelloxShare& unchanged, const WebDAV::VelloxShare& changed)
    : MonitoredSocketTask(client->getConnection()), m_unchanged(unchanged), m_changed(changed),
      m_client(client)
{
}

// Sends the changed record and, on success, keeps the server's version of it, so toString then
// shows the path from the answer.
void UpdateShareTask::run()
{
    m_client->verifyConnected();
    m_changed = ClientSETSHARE::send(getConnection(), m_changed);
}

std::string UpdateShareTask::toString() const
{
    return "Set Share " + m_changed.path;
}

std::shared_ptr<DeleteShareTask> DeleteShareTask::create(const std::shared_ptr<WebDavClient>& client,
                                                         const WebDAV::VelloxShare& share)
{
    return std::shared_ptr<DeleteShareTask>(new DeleteShareTask(client, share));
}

DeleteShareTask::DeleteShareTask(const std::shared_ptr<WebDavClient>& client,
                                 const WebDAV::VelloxShare& share)
    : MonitoredSocketTask(client->getConnection()), m_share(share), m_client(client)
{
}

// The record's path selects the share, and the full record travels in the body; m_share is left as
// it was.
void DeleteShareTask::run()
{
    m_client->verifyConnected();
    ClientDELETESHARE::send(getConnection(), m_share);
}

std::string DeleteShareTask::toString() const
{
    return "Delete Share " + m_share.path;
}

} // namespace VelLox::DavClient
