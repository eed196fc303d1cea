/*
 * Copies a step's tag name and value as written; the word "return" is resolved when the step is
 * applied.
 */
#include "guilib/scripts/ClientScriptActionStep.h"

#include "common/XML_Document.h"

#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::Gui {

void ClientScriptActionStep::parse(const xercesc::DOMElement* element)
{
    m_tagName = QString::fromStdString(XML_Document::attribute(element, "tag"));
    m_tagValue = QString::fromStdString(XML_Document::attribute(element, "value"));
}

} // namespace VelLox::Gui
