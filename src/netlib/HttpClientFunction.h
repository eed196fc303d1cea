#pragma once

#include <string>

namespace VelLox::Net {

class HttpClientRequest;
class HttpClientResponse;
class URL;

// One kind of request: fills in the request it is handed and reads the response. Both calls may come
// several times for one request (after a challenge or a reconnect), each time with a fresh object.
class HttpClientFunction
{
public:
    HttpClientFunction(std::string method, std::string target);
    // The target is the URL's path with its query parameters.
    HttpClientFunction(std::string method, const URL& url);
    virtual ~HttpClientFunction();

    // Sets the request's headers and body.
    virtual void setRequestInformation(HttpClientRequest* request) = 0;
    // Called on the connection's I/O thread for every reply except a 401 that is answered, error statuses
    // included; reads what it needs. A body left unread closes the connection after this request.
    virtual void processResponse(HttpClientResponse* response) = 0;

    void setRequest(HttpClientRequest* request);
    std::string toString() const;

    const std::string& getMethod() const { return m_method; }
    const std::string& getTarget() const { return m_target; }

protected:
    std::string m_method;
    std::string m_target;
};

} // namespace VelLox::Net
