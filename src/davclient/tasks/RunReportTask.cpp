/*
 * Builds the XML request for a named report, sends it and hands the multistatus answer back as
 * text. The task creates a request object when it runs, passes its time-out on, sends, and copies
 * the result out. Within the request, one callback writes the body and the other checks the reply
 * before storing it.
 */
#include "davclient/tasks/RunReportTask.h"

#include "common/IStructuredWriter.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

// The base class is initialised before the members, so getURL is called while the pointer is still
// held; the move into m_connection comes afterwards.
ClientRUNREPORT::ClientRUNREPORT(std::shared_ptr<Net::HttpClientConnection> connection,
                                 const std::string& name, const ReportParameters& parameters)
    : HttpClientFunction("RUNREPORT", connection->getURL()), m_connection(std::move(connection)),
      m_name(name), m_parameters(parameters)
{
}

void ClientRUNREPORT::send()
{
    m_connection->doRequest(this, m_timeoutSeconds);
}

void ClientRUNREPORT::setRequestInformation(Net::HttpClientRequest* request)
{
    // Each Tag closes its element when it goes out of scope. The inner block therefore has to end
    // before toStringUtf8 is called, or the document would be taken with elements still open.
    XML_Writer writer;
    {
        IStructuredWriter::Tag report(&writer, "runreport");
        writer.addAttributeString("name", m_name);
        writer.addAttributeString("nonce", m_connection->getNonce());
        IStructuredWriter::Tag parameters(&writer, "parameters");
        for (const auto& [id, value] : m_parameters) {
            IStructuredWriter::Tag parameter(&writer, "parameter");
            writer.addAttributeString("id", id);
            writer.addAttributeString("value", value);
        }
    }
    request->addContent(writer.toStringUtf8());
}

void ClientRUNREPORT::processResponse(Net::HttpClientResponse* response)
{
    if (!response->isSuccessful())
        return;
    const auto status = response->getResponseCode();
    if (status != boost::beast::http::status::multi_status)
        throw Net::HttpResponseException(status, Net::HTTPError::refusal("run the report", status));
    // Parsed first so that a reply that is no XML document fails the report.
    std::string body = response->getBodyString();
    XML_Reader().fromStringUtf8(body);
    // Stored last, so a wrong status or a failed parse leaves the result empty.
    m_result = std::move(body);
}

// Returns the concrete type, since callers need setTimeoutSeconds before the run and getResult
// after it.
std::shared_ptr<RunReportTask> RunReportTask::create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::string& name,
                                                     const ReportParameters& parameters)
{
    return std::shared_ptr<RunReportTask>(new RunReportTask(client, name, parameters));
}

RunReportTask::RunReportTask(const std::shared_ptr<WebDavClient>& client, const std::string& name,
                             const ReportParameters& parameters)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_name(name), m_parameters(parameters)
{
    setProgressRange(1);
    setDescription("Running Report: " + name);
}

void RunReportTask::run()
{
    ClientRUNREPORT request(getConnection(), m_name, m_parameters);
    // Has to precede send, which hands the value to the connection.
    request.setTimeoutSeconds(m_timeoutSeconds);
    request.send();
    m_result = request.getResult();
}

std::string RunReportTask::toString() const
{
    return "Running report:" + m_name + "...";
}

} // namespace VelLox::DavClient
