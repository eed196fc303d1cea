#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/adminInterface/EmailConfig.h"
#include "netlib/HttpClientFunction.h"

#include <memory>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

class WebDavClient;

// SMTPADMIN-GET: reads the outgoing-mail settings into the caller's record. Only status 200 is an answer.
class ClientGETEMAILCONFIG : public Net::HttpClientFunction
{
public:
    // The record is borrowed: it must outlive the request.
    explicit ClientGETEMAILCONFIG(EmailAdmin::EmailConfig* config);

    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                     EmailAdmin::EmailConfig* config);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    EmailAdmin::EmailConfig* m_config;
};

// SMTPADMIN-SET: stores the settings; any 2xx status is success, the answer's body is not read.
class ClientMODIFYEMAILCONFIG : public Net::HttpClientFunction
{
public:
    explicit ClientMODIFYEMAILCONFIG(const EmailAdmin::EmailConfig& config);

    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                     const EmailAdmin::EmailConfig& config);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    EmailAdmin::EmailConfig m_config;
};

// SMTPADMIN-TEST: asks the server to send a test message with the settings; the answer tells whether it
// worked and why not.
class ClientTESTEMAILCONFIG : public Net::HttpClientFunction
{
public:
    // The response is borrowed: it must outlive the request.
    ClientTESTEMAILCONFIG(const EmailAdmin::EmailConfig& config,
                          EmailAdmin::TestEmailConfigResponse* response);

    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                     const EmailAdmin::EmailConfig& config, EmailAdmin::TestEmailConfigResponse* response);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    EmailAdmin::EmailConfig m_config;
    EmailAdmin::TestEmailConfigResponse* m_response;
};

class GetEmailConfigTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<GetEmailConfigTask> create(const std::shared_ptr<WebDavClient>& client);

    void run() override;
    std::string toString() const override;
    // Read after completion; default settings until then.
    const EmailAdmin::EmailConfig& getResult() const { return m_result; }

private:
    explicit GetEmailConfigTask(const std::shared_ptr<WebDavClient>& client);

    std::shared_ptr<WebDavClient> m_client;
    EmailAdmin::EmailConfig m_result;
};

class ModifyEmailConfigTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<ModifyEmailConfigTask> create(const std::shared_ptr<WebDavClient>& client,
                                                         const EmailAdmin::EmailConfig& config);

    void run() override;
    std::string toString() const override;

private:
    ModifyEmailConfigTask(const std::shared_ptr<WebDavClient>& client, const EmailAdmin::EmailConfig& config);

    std::shared_ptr<WebDavClient> m_client;
    EmailAdmin::EmailConfig m_config;
};

// A test the server ran but that failed still completes the task: didSucceed() is then false and
// description() holds the server's reason. Only a failed exchange is an error of the task.
class TestEmailConfigTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<TestEmailConfigTask> create(const std::shared_ptr<WebDavClient>& client,
                                                       const EmailAdmin::EmailConfig& config);

    void run() override;
    std::string toString() const override;
    bool didSucceed() const { return m_response.didSucceed(); }
    const std::string& description() const { return m_response.description(); }

private:
    TestEmailConfigTask(const std::shared_ptr<WebDavClient>& client, const EmailAdmin::EmailConfig& config);

    std::shared_ptr<WebDavClient> m_client;
    EmailAdmin::EmailConfig m_config;
    EmailAdmin::TestEmailConfigResponse m_response;
};

} // namespace VelLox::DavClient
