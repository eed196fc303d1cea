#pragma once

#include "common/IStructuredReader.h"
#include "common/IStructuredSerializable.h"
#include "common/Logger.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace VelLox::Test {

// A golden document as the writer serialises it: blanks between elements removed, a line break inside
// a start tag read as one blank, the declaration added.
inline std::string golden(const std::string& text)
{
    static const std::regex betweenTags(R"(>\s+<)");
    static const std::regex edges(R"(^\s+|\s+$)");
    static const std::regex lineBreak(R"(\s*\n\s*)");
    const std::string compact = std::regex_replace(
        std::regex_replace(std::regex_replace(text, betweenTags, "><"), edges, ""), lineBreak, " ");
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)" + compact;
}

// The object written into a root element of its own.
template <typename T> std::string writeDocument(const std::string& root, const T& object)
{
    XML_Writer writer;
    writer.startTag(root);
    object.save(&writer);
    writer.endTag();
    return writer.toStringUtf8();
}

// The document element of the text; the reader keeps its document alive.
inline std::shared_ptr<const IStructuredReader> readDocument(const std::string& text)
{
    XML_Reader xml;
    xml.fromStringUtf8(text);
    return xml.getReader();
}

// Collects what is written to the "default" log key while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<Recorder>(m_lines));
    }
    ~LogCapture()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line
    {
        std::string message;
        ILogger::LogLevel level;
    };
    const std::vector<Line>& lines() const { return m_lines; }

private:
    class Recorder : public ILogImpl
    {
    public:
        explicit Recorder(std::vector<Line>& lines) : ILogImpl(ILogger::DEBUG), m_lines(lines) {}
        void writeMessage(const std::string& message, const std::string&, LogLevel level) override
        {
            m_lines.push_back({message, level});
        }

    private:
        std::vector<Line>& m_lines;
    };

    std::vector<Line> m_lines;
};

} // namespace VelLox::Test
