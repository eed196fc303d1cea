#pragma once

#include "davlib/PropPatchProperties.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/URL.h"

#include <memory>
#include <string>

namespace VelLox {
class IStructuredSerializable;
}

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

// A property change on one object. The server answers 207 with a status per property: a property that
// could not be set fails the call with HttpResponseException naming it; a failed removal is logged.
class ClientPROPPATCH : public Net::HttpClientFunction
{
public:
    ClientPROPPATCH(std::shared_ptr<Net::HttpClientConnection> connection, const Net::URL& url);

    void setString(const std::string& name, const std::string& text);
    void setXml(const std::string& name, const std::shared_ptr<IStructuredSerializable>& value);
    void setProperties(const Properties::PropPatchProperties& properties) { m_properties = properties; }
    bool isEmpty() const { return m_properties.isEmpty(); }
    // Blocks until the answer is read.
    void send();

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    void checkPropertyStatus(const std::string& body);

    std::shared_ptr<Net::HttpClientConnection> m_connection;
    Properties::PropPatchProperties m_properties;
};

} // namespace VelLox::DavClient
