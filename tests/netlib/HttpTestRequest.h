/*
 * Test double for a request: the two callbacks run the optional fill function and record the reply
 * in counters and plain fields, which a test checks once its request has returned.
 */
#pragma once

#include "netlib/HttpClientFunction.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"

#include <functional>
#include <string>

namespace VelLox::Test {

// A request object for the tests: fills the request through a function and keeps what it read.
class HttpTestRequest : public Net::HttpClientFunction
{
public:
    explicit HttpTestRequest(std::string method = "GET", std::string target = "/doc")
        : Net::HttpClientFunction(std::move(method), std::move(target))
    {
    }

    void setRequestInformation(Net::HttpClientRequest* request) override
    {
        ++filled;
        if (fill)
            fill(request);
    }

    void processResponse(Net::HttpClientResponse* response) override
    {
        // Counted and given its status before the body is read, so a read that throws still leaves
        // both behind for the test.
        ++processed;
        status = static_cast<int>(response->getResponseCode());
        if (readBody)
            body = response->getBodyString();
    }

    std::function<void(Net::HttpClientRequest*)> fill;
    bool readBody = true;
    int filled = 0;
    int processed = 0;
    int status = 0;
    std::string body;
};

} // namespace VelLox::Test
