/*
 * Converts log-event requests and responses, and the records inside them, to and from attributes
 * and child elements. A request nests one LogInfo and a response one SimpleInfo, each handled
 * after the fields of the base class. Save and load have to use the same constants, or a value
 * written by one is not found by the other.
 */
#include "davlib/adminInterface/LogEventMessages.h"

namespace VelLox::AdminHttpInterface {

const std::string RECORDTYPE = "recordtype";
// The attribute is called "xmldata" in the document, unlike the constant.
const std::string DATA = "xmldata";
const std::string LOGINFO = "LogInfo";
const std::string SIMPLEINFO = "SimpleInfo";
const std::string SI_REPLY = "Reply";
const std::string SI_MESSAGE = "Message";

void LogInfo::save(IStructuredWriter* writer) const
{
    writer->addAttribute(RECORDTYPE, m_recordType);
    writer->addAttribute(DATA, m_data);
}

bool LogInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(RECORDTYPE, m_recordType);
    reader->getAttribute(DATA, m_data);
    return true;
}

void SimpleInfo::save(IStructuredWriter* writer) const
{
    writer->addAttribute(SI_REPLY, m_reply);
    writer->addAttribute(SI_MESSAGE, m_message);
}

bool SimpleInfo::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    reader->getAttribute(SI_REPLY, m_reply);
    reader->getAttribute(SI_MESSAGE, m_message);
    return true;
}

void LogEventRequest::save(IStructuredWriter* writer) const
{
    BaseMessage::save(writer);
    writer->serializeElementStructuredSerializable(LOGINFO, &m_logInfo);
}

bool LogEventRequest::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseMessage::load(reader);
    // The record is filled in place, so a pointer taken earlier from getLogInfoPtr sees the loaded
    // values.
    reader->load(LOGINFO, &m_logInfo);
    return true;
}

void LogEventResponse::save(IStructuredWriter* writer) const
{
    BaseResponse::save(writer);
    writer->serializeElementStructuredSerializable(SIMPLEINFO, &m_simpleInfo);
}

bool LogEventResponse::load(const std::shared_ptr<const IStructuredReader>& reader)
{
    BaseResponse::load(reader);
    reader->load(SIMPLEINFO, &m_simpleInfo);
    return true;
}

} // namespace VelLox::AdminHttpInterface
