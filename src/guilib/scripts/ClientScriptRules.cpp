#include "guilib/scripts/ClientScriptRules.h"

#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/scripts/ClientScriptController.h"

#include <QFileInfo>

#include <xercesc/dom/DOMElement.hpp>

namespace VelLox::Gui {

namespace {

QString resolveSide(const QString& field, const QString& file,
                    const Properties::PropPatchProperties& properties, const ClientScriptValues& dictionary)
{
    if (field == QLatin1String("fullname") || field == QLatin1String("fullpath"))
        return file;
    if (field == QLatin1String("filename"))
        return QFileInfo(file).fileName();
    return ClientScriptController::convertFieldToString(field, properties, dictionary);
}

} // namespace

void ClientScriptRules::parse(const xercesc::DOMElement* element)
{
    const std::string logic = XML_Document::attribute(element, "logic");
    if (logic == "or")
        m_logic = Or;
    else if (logic == "and")
        m_logic = And;
    else
        NorvikLog(7, "Missing or invalid logic setting");
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        const std::string name = XML_Document::qualifiedName(child);
        if (name == "rule") {
            auto rule = std::make_shared<ClientScriptRule>();
            rule->parse(child);
            m_rules << Entry(rule);
        } else if (name == "rules") {
            auto nested = std::make_shared<ClientScriptRules>();
            nested->parse(child);
            m_rules << Entry(nested);
        }
    }
}

bool ClientScriptRules::checkForFile(const QString& file, const Properties::PropPatchProperties& properties,
                                     const ClientScriptValues& dictionary,
                                     const Platform::Services* services) const
{
    for (const Entry& entry : m_rules) {
        bool passed = false;
        QString field1, value1, comparator, field2, value2;
        if (const auto* nested = std::get_if<ClientScriptRulesPtr>(&entry)) {
            passed = (*nested)->checkForFile(file, properties, dictionary, services);
        } else {
            const ClientScriptRule& rule = *std::get<ClientScriptRulePtr>(entry);
            field1 = rule.field1();
            field2 = rule.field2();
            comparator = rule.comparatorAsString();
            value1 = resolveSide(field1, file, properties, dictionary);
            value2 = resolveSide(field2, file, properties, dictionary);
            if (field1.startsWith(QLatin1String("applescript:"))) {
                passed = services && OCUtils::applescriptSupport(*services, value1);
                if (rule.comparator() == ClientScriptRule::NotSupported)
                    passed = !passed;
            } else {
                passed = rule.compare(value1, value2);
            }
        }
        if (m_logic == Or && passed) {
            NorvikLog(3, "Rules Check Passed: {}(='{}') {} {}(='{}')", field1, value1, comparator, field2,
                      value2);
            return true;
        }
        if (m_logic != Or && !passed) {
            NorvikLog(3, "Rules Check Failed: {}(='{}') {} {}(='{}')", field1, value1, comparator, field2,
                      value2);
            return false;
        }
    }
    NorvikLog(3, "Rules Check  {}", m_logic == Or ? "bad" : "good");
    return m_logic != Or;
}

} // namespace VelLox::Gui
