/*
 * Reads, stores and tests the server's outgoing-mail settings, with one HTTP request class and one
 * task class for each action. A task's run verifies the connection and calls the static send of
 * its request class, which builds the request on the stack and passes it to the connection. The
 * settings travel as an XML body, written by settingsDocument for storing and testing and read
 * back by processResponse. Answers land in members of the task, and a bad status becomes an
 * HttpResponseException that leaves run.
 */
#include "davclient/tasks/EmailConfigTasks.h"

#include "common/IStructuredWriter.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"

namespace VelLox::DavClient {

namespace {

std::string settingsDocument(const EmailAdmin::EmailConfig& config)
{
    XML_Writer writer;
    {
        // The inner scope ends the life of the root tag before the text is taken, so that the
        // element is closed in the result.
        IStructuredWriter::Tag root(&writer, EmailAdmin::Tags::EmailConfig);
        config.save(&writer);
    }
    return writer.toStringUtf8();
}

} // namespace

ClientGETEMAILCONFIG::ClientGETEMAILCONFIG(EmailAdmin::EmailConfig* config)
    : HttpClientFunction(EmailAdmin::HTTP::ACTION_GET, std::string()), m_config(config)
{
}

void ClientGETEMAILCONFIG::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                EmailAdmin::EmailConfig* config)
{
    // The request holds only a pointer to the caller's record, so the record is filled by the time
    // this returns without an exception.
    ClientGETEMAILCONFIG request(config);
    connection->doRequest(&request);
}

// Reading needs no settings from the client, so nothing is added to the request.
void ClientGETEMAILCONFIG::setRequestInformation(Net::HttpClientRequest*) {}

void ClientGETEMAILCONFIG::processResponse(Net::HttpClientResponse* response)
{
    // The status is tested before the body is touched, so an error page is never parsed as
    // settings. The test is for 200 exactly: another 2xx status such as 204 is refused, since it
    // need not bring a document to load.
    if (response->getResponseCode() != boost::beast::http::status::ok)
        throw Net::HttpResponseException(*response, "Error in GetEmailConfig command");
    auto xml = response->getXmlBody();
    // Parsed whole before anything is loaded, so a broken reply leaves the record as it was.
    auto reader = xml->getReader();
    m_config->load(reader);
}

ClientMODIFYEMAILCONFIG::ClientMODIFYEMAILCONFIG(const EmailAdmin::EmailConfig& config)
    : HttpClientFunction(EmailAdmin::HTTP::ACTION_SET, std::string()), m_config(config)
{
}

void ClientMODIFYEMAILCONFIG::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                   const EmailAdmin::EmailConfig& config)
{
    // The request keeps its own copy of the settings, unlike the reading request, which writes
    // into the caller's record.
    ClientMODIFYEMAILCONFIG request(config);
    connection->doRequest(&request);
}

void ClientMODIFYEMAILCONFIG::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addContent(settingsDocument(m_config));
}

void ClientMODIFYEMAILCONFIG::processResponse(Net::HttpClientResponse* response)
{
    // Success rests on the status alone, so nothing the server may have changed in the settings
    // comes back; reading them again takes a GetEmailConfigTask.
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, "Error in MODIFYEmailConfig command");
}

ClientTESTEMAILCONFIG::ClientTESTEMAILCONFIG(const EmailAdmin::EmailConfig& config,
                                             EmailAdmin::TestEmailConfigResponse* response)
    : HttpClientFunction(EmailAdmin::HTTP::ACTION_TEST, std::string()), m_config(config), m_response(response)
{
}

void ClientTESTEMAILCONFIG::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                 const EmailAdmin::EmailConfig& config,
                                 EmailAdmin::TestEmailConfigResponse* response)
{
    ClientTESTEMAILCONFIG request(config, response);
    connection->doRequest(&request);
}

void ClientTESTEMAILCONFIG::setRequestInformation(Net::HttpClientRequest* request)
{
    // The settings under test go along in full, in the same form as for storing them, so the test
    // does not depend on a store request sent before it.
    request->addContent(settingsDocument(m_config));
}

void ClientTESTEMAILCONFIG::processResponse(Net::HttpClientResponse* response)
{
    // Covers only the exchange itself. The verdict on the test message is in the body loaded
    // below, so a failed test throws nothing here.
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, "Error in TESTEmailConfig command");
    auto xml = response->getXmlBody();
    m_response->load(xml->getReader());
}

std::shared_ptr<GetEmailConfigTask> GetEmailConfigTask::create(const std::shared_ptr<WebDavClient>& client)
{
    return std::shared_ptr<GetEmailConfigTask>(new GetEmailConfigTask(client));
}

GetEmailConfigTask::GetEmailConfigTask(const std::shared_ptr<WebDavClient>& client)
    : MonitoredSocketTask(client->getConnection()), m_client(client)
{
}

void GetEmailConfigTask::run()
{
    m_client->verifyConnected();
    // The target is a member, so it outlives the request. When the server refuses, the exception
    // comes before anything is loaded and m_result keeps its earlier content.
    ClientGETEMAILCONFIG::send(getConnection(), &m_result);
}

std::string GetEmailConfigTask::toString() const
{
    return "Get EmailConfig";
}

std::shared_ptr<ModifyEmailConfigTask>
ModifyEmailConfigTask::create(const std::shared_ptr<WebDavClient>& client,
                              const EmailAdmin::EmailConfig& config)
{
    return std::shared_ptr<ModifyEmailConfigTask>(new ModifyEmailConfigTask(client, config));
}

// Copies the settings, so changes the caller makes after creating the task do not reach the
// request.
ModifyEmailConfigTask::ModifyEmailConfigTask(const std::shared_ptr<WebDavClient>& client,
                                             const EmailAdmin::EmailConfig& config)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_config(config)
{
}

void ModifyEmailConfigTask::run()
{
    m_client->verifyConnected();
    ClientMODIFYEMAILCONFIG::send(getConnection(), m_config);
}

std::string ModifyEmailConfigTask::toString() const
{
    return "Modify Email Configuration";
}

std::shared_ptr<TestEmailConfigTask> TestEmailConfigTask::create(const std::shared_ptr<WebDavClient>& client,
                                                                 const EmailAdmin::EmailConfig& config)
{
    return std::shared_ptr<TestEmailConfigTask>(new TestEmailConfigTask(client, config));
}

TestEmailConfigTask::TestEmailConfigTask(const std::shared_ptr<WebDavClient>& client,
                                         const EmailAdmin::EmailConfig& config)
    : MonitoredSocketTask(client->getConnection()), m_client(client), m_config(config)
{
}

void TestEmailConfigTask::run()
{
    m_client->verifyConnected();
    // When this throws, m_response has received no verdict from this run, so didSucceed and
    // description are meaningful only after the task has completed without an error.
    ClientTESTEMAILCONFIG::send(getConnection(), m_config, &m_response);
}

std::string TestEmailConfigTask::toString() const
{
    return "Test Email Configuration";
}

} // namespace VelLox::DavClient
