#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

class WebDavClient;

using ReportParameters = std::vector<std::pair<std::string, std::string>>;

// The RUNREPORT request: a named report with its (ID, value) parameters, sent to the server's own URL.
// The answer is the multistatus document as UTF-8 text, not interpreted here.
class ClientRUNREPORT : public Net::HttpClientFunction
{
public:
    ClientRUNREPORT(std::shared_ptr<Net::HttpClientConnection> connection, const std::string& name,
                    const ReportParameters& parameters);

    // 0 leaves the connection's rule for a request without a time-out of its own.
    void setTimeoutSeconds(std::int32_t seconds) { m_timeoutSeconds = seconds; }
    void send();
    const std::string& getResult() const { return m_result; }

    void setRequestInformation(Net::HttpClientRequest* request) override;
    // Any 2xx reply other than 207 raises HttpResponseException.
    void processResponse(Net::HttpClientResponse* response) override;

private:
    std::shared_ptr<Net::HttpClientConnection> m_connection;
    std::string m_name;
    ReportParameters m_parameters;
    std::string m_result;
    std::int32_t m_timeoutSeconds = 0;
};

// Runs one report on the client's job queue; the caller reads the answer with getResult once it ran.
class RunReportTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<RunReportTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::string& name, const ReportParameters& parameters);

    void setTimeoutSeconds(std::int32_t seconds) { m_timeoutSeconds = seconds; }
    void run() override;
    // Empty before the task ran and after a failure.
    std::string getResult() const { return m_result; }
    std::string toString() const override;
    // A running report is not interrupted, a dropped one not told.
    void cancel() override {}

private:
    RunReportTask(const std::shared_ptr<WebDavClient>& client, const std::string& name,
                  const ReportParameters& parameters);

    std::shared_ptr<WebDavClient> m_client;
    std::string m_name;
    ReportParameters m_parameters;
    std::string m_result;
    std::int32_t m_timeoutSeconds = 0;
};

} // namespace VelLox::DavClient
