#pragma once

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox::Gui {

// One tag change of a client-script action; the value "return" (any case) stands for the script's output.
class ClientScriptActionStep
{
public:
    void parse(const xercesc::DOMElement* element);

    const QString& tagName() const { return m_tagName; }
    void setTagName(const QString& value) { m_tagName = value; }
    const QString& tagValue() const { return m_tagValue; }
    void setTagValue(const QString& value) { m_tagValue = value; }

private:
    QString m_tagName;
    QString m_tagValue;
};

using ClientScriptActionStepPtr = std::shared_ptr<ClientScriptActionStep>;

} // namespace VelLox::Gui
