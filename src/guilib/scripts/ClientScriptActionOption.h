#pragma once

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox::Gui {

// One alert button of a client-script action.
class ClientScriptActionOption
{
public:
    // Reads "prompt" and "return" (unknown returns are OK, logged).
    void parse(const xercesc::DOMElement* element);

    int returns() const { return m_returns; }
    void setReturns(int value) { m_returns = value; }
    const QString& prompt() const { return m_prompt; }
    void setPrompt(const QString& value) { m_prompt = value; }

private:
    int m_returns = 0;
    QString m_prompt;
};

using ClientScriptActionOptionPtr = std::shared_ptr<ClientScriptActionOption>;

} // namespace VelLox::Gui
