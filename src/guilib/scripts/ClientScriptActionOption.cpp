/*
 * Reads one alert button's text and the result that pressing it stands for. The result is
 * converted by the same function as an action's own, so both accept the same words.
 */
#include "guilib/scripts/ClientScriptActionOption.h"

#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/scripts/ClientScriptResult.h"

#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::Gui {

void ClientScriptActionOption::parse(const xercesc::DOMElement* element)
{
    m_prompt = QString::fromStdString(XML_Document::attribute(element, "prompt"));
    const QString result = QString::fromStdString(XML_Document::attribute(element, "return"));
    if (!clientScriptResultFromText(result, m_returns)) {
        m_returns = ClientScriptResultOK;
        NorvikLog(7, "invalid action return:{}", result);
    }
}

} // namespace VelLox::Gui
