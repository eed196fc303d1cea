/*
 * Loads a client-script definition from its XML file the first time its state is asked for.
 * getParsed reads the file, checks the root element, hands rules and actions to their own parse
 * methods and keeps the script's name and parameter names itself. The plain getters don't trigger
 * the read, so getParsed has to run before they reflect the file.
 */
#include "guilib/scripts/ClientScriptDefinition.h"

#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"

#include <QFile>

#include <xercesc/dom/DOMElement.hpp>

#include <exception>

namespace VelLox::Gui {

ClientScriptDefinitionPtr ClientScriptDefinition::createWithFileName(const QString& fileName)
{
    return std::make_shared<ClientScriptDefinition>(fileName);
}

ClientScriptDefinition::ClientScriptDefinition(const QString& fileName) : m_fileName(fileName) {}

int ClientScriptDefinition::getParsed()
{
    if (m_parsed != NotRead)
        return m_parsed;
    // This answer is not stored, so a call after setFileName can still read the file.
    if (m_fileName.isEmpty()) {
        NorvikLog(9, "unable to create fileURLWithPath");
        return Failed;
    }
    XML_Document document;
    try {
        QFile file(m_fileName);
        // Thrown so that an unreadable file ends in the same catch as malformed XML: logged and
        // remembered as Failed.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        document.fromBytes(file.readAll().toStdString());
    } catch (const std::exception& e) {
        NorvikLog(9, "unable to parse {} error:{}", m_fileName, e.what());
        return m_parsed = Failed;
    }
    const xercesc::DOMElement* root = document.documentElement();
    const std::string rootName = XML_Document::qualifiedName(root);
    if (rootName != "vellox_script") {
        NorvikLog(9, "invalid root element {} in file:{}", rootName, m_fileName);
        return m_parsed = Failed;
    }
    m_scriptName.clear();
    // Made only once the root is accepted; after a failed first read the pointer is still null
    // unless setRules filled it.
    m_rules = std::make_shared<ClientScriptRules>();
    for (const xercesc::DOMElement* child : XML_Document::childElements(root)) {
        const std::string name = XML_Document::qualifiedName(child);
        if (name == "rules" && child->hasChildNodes()) {
            m_rules->parse(child);
        } else if (name == "script") {
            m_scriptName = QString::fromStdString(XML_Document::attribute(child, "name"));
            m_scriptParameters.clear();
            // The order of the child elements is kept, and their tag names are not checked.
            for (const xercesc::DOMElement* parameter : XML_Document::childElements(child))
                m_scriptParameters << QString::fromStdString(XML_Document::attribute(parameter, "name"));
        } else if (name == "actions" && child->hasChildNodes()) {
            for (const xercesc::DOMElement* element : XML_Document::childElements(child)) {
                auto action = std::make_shared<ClientScriptAction>();
                action->parse(element);
                m_actions << action;
            }
        }
    }
    return m_parsed = Read;
}

} // namespace VelLox::Gui
