/*
 * Declares the messages that carry an event-log record one way and a short answer the other.
 * LogInfo and SimpleInfo are plain pairs of strings, and the request and response each hold one by
 * value on top of the common message base. A sender fills the held record through the pointer
 * getter and then calls save; a receiver calls load and reads the record afterwards.
 */
#pragma once

#include "davlib/adminInterface/AdminMessage.h"

#include <memory>
#include <string>

namespace VelLox::AdminHttpInterface {

extern const std::string RECORDTYPE;
extern const std::string DATA;
extern const std::string LOGINFO;
extern const std::string SIMPLEINFO;
extern const std::string SI_REPLY;
extern const std::string SI_MESSAGE;

// One record of the server's event log; the data is an XML fragment carried as attribute text.
class LogInfo : public virtual IStructuredDeserializable
{
public:
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    // The getters of this class return copies, so editing a result does not change the record; use
    // the setters for that.
    std::string getRecordType() const { return m_recordType; }
    void setRecordType(const std::string& value) { m_recordType = value; }
    std::string getData() const { return m_data; }
    void setData(const std::string& value) { m_data = value; }

private:
    std::string m_recordType;
    std::string m_data;
};

// Both fields are free text; neither the setters nor load check them against a list of accepted
// values.
class SimpleInfo : public virtual IStructuredDeserializable
{
public:
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;

    std::string getReply() const { return m_reply; }
    void setReply(const std::string& value) { m_reply = value; }
    std::string getMessage() const { return m_message; }
    void setMessage(const std::string& value) { m_message = value; }

private:
    std::string m_reply;
    std::string m_message;
};

class LogEventRequest : public virtual IStructuredDeserializable, public virtual BaseMessage
{
public:
    void save(IStructuredWriter* writer) const override;
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    // The pointer refers to a member, so it is valid only while the request lives and must not be
    // deleted.
    LogInfo* getLogInfoPtr() { return &m_logInfo; }

private:
    LogInfo m_logInfo;
};

class LogEventResponse : public virtual IStructuredDeserializable, public virtual BaseResponse
{
public:
    void save(IStructuredWriter* writer) const override;
    // The record stays as it was when there is no "SimpleInfo" child.
    bool load(const std::shared_ptr<const IStructuredReader>& reader) override;
    const SimpleInfo& getSimpleInfo() const { return m_simpleInfo; }
    SimpleInfo* getSimpleInfoPtr() { return &m_simpleInfo; }

private:
    SimpleInfo m_simpleInfo;
};

} // namespace VelLox::AdminHttpInterface
