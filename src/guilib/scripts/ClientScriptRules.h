#pragma once

#include "guilib/scripts/ClientScriptResult.h"
#include "guilib/scripts/ClientScriptRule.h"

#include <QList>

#include <memory>
#include <variant>

namespace VelLox::Properties {
class PropPatchProperties;
}
namespace VelLox::Platform {
struct Services;
}

namespace VelLox::Gui {

class ClientScriptRules;
using ClientScriptRulesPtr = std::shared_ptr<ClientScriptRules>;

// A set of rules and nested sets joined by "or" or "and" (unset: "and").
class ClientScriptRules
{
public:
    enum Logic : int { Unset = 0, Or = 1, And = 2 };
    using Entry = std::variant<ClientScriptRulePtr, ClientScriptRulesPtr>;

    // Adds the element's "rule" and "rules" children; a recognised "logic" replaces the set's, anything
    // else is logged and leaves it.
    void parse(const xercesc::DOMElement* element);

    // Whether the set passes for the file. `services` answers "applescript:" fields (none: unsupported).
    bool checkForFile(const QString& file, const Properties::PropPatchProperties& properties,
                      const ClientScriptValues& dictionary, const Platform::Services* services) const;

    int logic() const { return m_logic; }
    void setLogic(int value) { m_logic = value; }
    const QList<Entry>& rules() const { return m_rules; }
    void setRules(const QList<Entry>& value) { m_rules = value; }

private:
    int m_logic = Unset;
    QList<Entry> m_rules;
};

} // namespace VelLox::Gui
