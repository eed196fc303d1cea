#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/VelloxShare.h"
#include "netlib/HttpClientFunction.h"

#include <list>
#include <memory>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

class WebDavClient;

using ShareList = std::list<WebDAV::VelloxShare>;

// The server path of a share as a request target: decoded where it holds escapes, then encoded segment by
// segment, so a record that carries the path raw (blanks, non-ASCII) and one that carries it encoded give
// the same target.
std::string shareTarget(const std::string& path);
// The path with its "%xx" escapes decoded; other bytes, also raw non-ASCII ones, stay as they are.
std::string decodedSharePath(const std::string& path);

// LISTSHARES: the signed-in user's share links.
class ClientLISTSHARES : public Net::HttpClientFunction
{
public:
    ClientLISTSHARES();

    // Blocks; lets every error of the exchange through.
    static ShareList send(const std::shared_ptr<Net::HttpClientConnection>& connection);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    ShareList m_items;
};

// SETSHARE: creates or stores one share link; the answer overwrites the fields it carries.
class ClientSETSHARE : public Net::HttpClientFunction
{
public:
    explicit ClientSETSHARE(const WebDAV::VelloxShare& share);

    static WebDAV::VelloxShare send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                    const WebDAV::VelloxShare& share);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    WebDAV::VelloxShare m_share;
};

// DELETESHARE: removes one share link; the answer's body is not read.
class ClientDELETESHARE : public Net::HttpClientFunction
{
public:
    explicit ClientDELETESHARE(const WebDAV::VelloxShare& share);

    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                     const WebDAV::VelloxShare& share);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    WebDAV::VelloxShare m_share;
};

// Reads the user's share links, fills in missing object ids from the shared objects' properties and drops
// links whose object the server no longer reports. The shared objects end up in the client's cache.
class ListSharesTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<ListSharesTask> create(const std::shared_ptr<WebDavClient>& client);

    void run() override;
    std::string toString() const override;
    // Read after completion.
    const ShareList& getShares() const { return m_shares; }

private:
    explicit ListSharesTask(const std::shared_ptr<WebDavClient>& client);

    void cleanShares();
    void checkWithBatchRead(std::list<bool>& missing);
    void checkEachShare(std::list<bool>& missing);

    ShareList m_shares;
    std::shared_ptr<WebDavClient> m_client;
};

class SetShareTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<SetShareTask> create(const std::shared_ptr<WebDavClient>& client,
                                                const WebDAV::VelloxShare& share);

    void run() override;
    std::string toString() const override;
    // The record as the server answered it, after completion; as given until then or after a failure.
    const WebDAV::VelloxShare& getShare() const { return m_share; }

private:
    SetShareTask(const std::shared_ptr<WebDavClient>& client, const WebDAV::VelloxShare& share);

    WebDAV::VelloxShare m_share;
    std::shared_ptr<WebDavClient> m_client;
};

// Only the changed record is sent; the unchanged one stays with the task for its creator.
class UpdateShareTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<UpdateShareTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const WebDAV::VelloxShare& unchanged,
                                                   const WebDAV::VelloxShare& changed);

    void run() override;
    std::string toString() const override;
    const WebDAV::VelloxShare& getShare() const { return m_changed; }
    const WebDAV::VelloxShare& getUnchangedShare() const { return m_unchanged; }

private:
    UpdateShareTask(const std::shared_ptr<WebDavClient>& client, const WebDAV::VelloxShare& unchanged,
                    const WebDAV::VelloxShare& changed);

    WebDAV::VelloxShare m_unchanged;
    WebDAV::VelloxShare m_changed;
    std::shared_ptr<WebDavClient> m_client;
};

class DeleteShareTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<DeleteShareTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const WebDAV::VelloxShare& share);

    void run() override;
    std::string toString() const override;

private:
    DeleteShareTask(const std::shared_ptr<WebDavClient>& client, const WebDAV::VelloxShare& share);

    WebDAV::VelloxShare m_share;
    std::shared_ptr<WebDavClient> m_client;
};

} // namespace VelLox::DavClient
