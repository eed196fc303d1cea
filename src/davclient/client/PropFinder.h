#pragma once

#include "davclient/client/PropResults.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox {
class XML_Writer;
}

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

// A property read: the wanted names (none means "allprop"), sent once with send() and read through
// getResults() on the same thread.
class PropFinder : public Net::HttpClientFunction
{
public:
    PropFinder(std::shared_ptr<Net::HttpClientConnection> connection, const std::string& method,
               const Net::URL& url);
    ~PropFinder() override;

    void setRequestInformation(Net::HttpClientRequest* request) override;
    // Runs on the connection's I/O thread.
    void processResponse(Net::HttpClientResponse* response) override;
    virtual void setHeaders(Net::HttpClientRequest* request) = 0;
    virtual std::string getDocumentType() const = 0;
    virtual void addCustomContent(XML_Writer* writer);

    void addWantedProperty(const std::string& name) { m_wanted.insert(name); }
    // Blocks until the reply is parsed; raises what the connection or the parser raises.
    void send();
    // Starts the read and returns; `completion` gets the failure or an empty pointer, on the connection's
    // I/O thread (or this one when the read fails before any network work).
    void sendAsync(std::function<void(std::exception_ptr)> completion);
    void setFirstItemsHandler(std::size_t count, PropResults::FirstItemsHandler handler)
    {
        m_results.setFirstItemsHandler(count, std::move(handler));
    }
    const std::vector<PropResults::Item>& getResults() const { return m_results.getItems(); }
    // The most the reply's items held while it was read (PropResults::getPeakHeld).
    std::uint64_t getPeakHeld() const { return m_results.getPeakHeld(); }

protected:
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::set<std::string> m_wanted;
    PropResults m_results;
};

class ClientPROPFIND : public PropFinder
{
public:
    ClientPROPFIND(std::shared_ptr<Net::HttpClientConnection> connection, const Net::URL& url,
                   WebDAV::Depth depth);

    void setHeaders(Net::HttpClientRequest* request) override;
    std::string getDocumentType() const override;

private:
    WebDAV::Depth m_depth;
};

// The server's batch read: several objects' properties in one request to the connection's URL.
class ClientBPROPFIND : public PropFinder
{
public:
    explicit ClientBPROPFIND(std::shared_ptr<Net::HttpClientConnection> connection);

    void addTarget(const Net::URL& url) { m_targets.push_back(url); }
    void setHeaders(Net::HttpClientRequest* request) override;
    std::string getDocumentType() const override;
    void addCustomContent(XML_Writer* writer) override;

private:
    std::vector<Net::URL> m_targets;
};

class ClientVersionTree : public PropFinder
{
public:
    ClientVersionTree(std::shared_ptr<Net::HttpClientConnection> connection, const Net::URL& url);

    void setHeaders(Net::HttpClientRequest* request) override;
    std::string getDocumentType() const override;
};

} // namespace VelLox::DavClient
