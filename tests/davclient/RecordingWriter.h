/*
 * Turns the calls made to a structured writer into one markup string that a test can compare. A
 * start tag is left without its closing bracket until the next call shows whether the element has
 * content, and a stack of open names supplies the end tags. Each endTag needs a startTag before
 * it, attributes must come before the content, and text is added without escaping.
 */
#pragma once

#include "common/IStructuredWriter.h"

#include <string>
#include <vector>

namespace VelLox::DavClient::Test {

// Writes what it is told as compact markup with the qualified names as they are given:
// <DAV:/like caseless="yes"><DAV:/prop><DAV:/displayname/></DAV:/prop>...</DAV:/like>
class RecordingWriter : public IStructuredWriter
{
public:
    void startTag(const std::string& name) override
    {
        closeStart();
        m_text += "<" + name;
        m_open.push_back(name);
        m_startOpen = true;
    }
    void endTag() override
    {
        if (m_startOpen)
            m_text += "/>";
        else
            m_text += "</" + m_open.back() + ">";
        m_startOpen = false;
        m_open.pop_back();
    }
    void addAttributeString(const std::string& name, const std::string& value) override
    {
        m_text += " " + name + "=\"" + value + "\"";
    }
    void addString(const std::string& text) override
    {
        // Empty text does not count as content, so the element can still end with "/>".
        if (text.empty())
            return;
        closeStart();
        m_text += text;
    }
    void addStringView(std::string_view text) override { addString(std::string(text)); }
    void addXML(const std::string& xml) override { addString(xml); }

    const std::string& text() const { return m_text; }

private:
    void closeStart()
    {
        if (m_startOpen)
            m_text += ">";
        m_startOpen = false;
    }

    std::string m_text;
    std::vector<std::string> m_open;
    bool m_startOpen = false;
};

} // namespace VelLox::DavClient::Test
