/*
 * Collects property changes, sends them as one PROPPATCH request and checks the answer property by
 * property. Callers fill m_properties through the setters first; send() then hands this object to
 * the connection, which uses setRequestInformation for the XML body and processResponse for the
 * answer. The same m_properties is read again during the check, to tell a failed removal from a
 * failed set, so it must stay unchanged until send() returns.
 */
#include "davclient/client/ClientPROPPATCH.h"

#include "common/IStructuredReader.h"
#include "common/IStructuredSerializable.h"
#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"

namespace VelLox::DavClient {

namespace Elements = WebDAV::Elements;
namespace http = boost::beast::http;

ClientPROPPATCH::ClientPROPPATCH(std::shared_ptr<Net::HttpClientConnection> connection, const Net::URL& url)
    : Net::HttpClientFunction("PROPPATCH", url), m_connection(std::move(connection))
{
}

void ClientPROPPATCH::setString(const std::string& name, const std::string& text)
{
    m_properties.setString(name, text);
}

void ClientPROPPATCH::setXml(const std::string& name, const std::shared_ptr<IStructuredSerializable>& value)
{
    m_properties.setXml(name, value);
}

void ClientPROPPATCH::send()
{
    m_connection->doRequest(this);
}

void ClientPROPPATCH::setRequestInformation(Net::HttpClientRequest* request)
{
    XML_Writer writer(XML::UTF8);
    {
        // The tags close their elements when they go out of scope, so this block has to end before
        // the writer's text is taken below.
        IStructuredWriter::Tag update(writer, Elements::PropertyUpdate);
        // Removals come before sets because the server works through them in document order: a
        // name in both lists ends up set.
        if (!m_properties.get_removeProps().empty()) {
            IStructuredWriter::Tag remove(writer, Elements::Remove);
            IStructuredWriter::Tag prop(writer, Elements::Prop);
            for (const std::string& name : m_properties.get_removeProps())
                IStructuredWriter::Tag property(writer, name);
        }
        if (!m_properties.get_stringProps().empty() || !m_properties.get_xmlProps().empty()) {
            IStructuredWriter::Tag set(writer, Elements::Set);
            IStructuredWriter::Tag prop(writer, Elements::Prop);
            for (const auto& [name, text] : m_properties.get_stringProps()) {
                IStructuredWriter::Tag property(writer, name);
                writer.addString(text);
            }
            for (const auto& [name, value] : m_properties.get_xmlProps()) {
                IStructuredWriter::Tag property(writer, name);
                // A null value still leaves its empty element, so the property is sent as empty
                // rather than left out.
                if (value)
                    value->save(&writer);
            }
        }
    }
    request->addContent(writer.toStringUtf8());
}

void ClientPROPPATCH::processResponse(Net::HttpClientResponse* response)
{
    const http::status status = response->getResponseCode();
    // Only 207 carries a status per property, so any other code, even 200, is raised as an error.
    if (status != http::status::multi_status) {
        Net::HttpResponseException error(*response);
        error.setWhat(Net::HTTPError::refusal("change the tags", status));
        throw error;
    }
    checkPropertyStatus(response->getBodyString());
}

// An empty body counts as success. With A to be removed, B and C to be set and all three answered
// 403, A is logged and the exception reads "Could not set property B, C".
void ClientPROPPATCH::checkPropertyStatus(const std::string& body)
{
    if (body.empty())
        return;
    XML_Reader document;
    document.fromStringUtf8(body);
    std::string failedSets;
    http::status failedStatus = http::status::unknown;
    const auto& removed = m_properties.get_removeProps();
    for (auto responses = document.getReader()->getTagList(Elements::Response); responses->hasItems();
         responses->next())
        for (auto propstats = responses->get()->getTagList(Elements::Propstat); propstats->hasItems();
             propstats->next()) {
            const auto propstat = propstats->get();
            const Net::HttpStatusLine line(propstat->getUtf8String(Elements::Status));
            const auto prop = propstat->openTag(Elements::Prop);
            if (line.isSuccessful() || !prop)
                continue;
            for (auto names = prop->getTagList(); names->hasItems(); names->next()) {
                const std::string name = names->get()->getName();
                // A name that is also being set counts as a set, so its failure reaches the
                // caller.
                if (removed.count(name) && !m_properties.hasString(name) &&
                    !m_properties.get_xmlProps().count(name)) {
                    LogServerFmtWarning("PROPPATCH {}: could not remove {}: {}", m_target, name,
                                        line.getReason());
                    continue;
                }
                failedSets += (failedSets.empty() ? "" : ", ") + name;
                // When several properties fail with different codes, the exception carries the
                // last one.
                failedStatus = line.getStatus();
            }
        }
    if (!failedSets.empty())
        throw Net::HttpResponseException(failedStatus, "Could not set property " + failedSets);
}

} // namespace VelLox::DavClient
