#pragma once

#include "guilib/scripts/ClientScriptAction.h"
#include "guilib/scripts/ClientScriptRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace VelLox::Gui {

class ClientScriptDefinition;
using ClientScriptDefinitionPtr = std::shared_ptr<ClientScriptDefinition>;

// One client-script definition file: when it applies, what it runs and what the outcome does. Read on
// first use and never again.
class ClientScriptDefinition
{
public:
    enum Parsed : int { NotRead = 0, Read = 1, Failed = 2 };

    static ClientScriptDefinitionPtr createWithFileName(const QString& fileName);
    explicit ClientScriptDefinition(const QString& fileName);

    // Reads the file on the first call (through the project's XML document class, which refuses a
    // DOCTYPE); later calls answer the remembered state.
    int getParsed();

    int parsed() const { return m_parsed; }
    void setParsed(int value) { m_parsed = value; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& value) { m_fileName = value; }
    const ClientScriptRulesPtr& rules() const { return m_rules; }
    void setRules(const ClientScriptRulesPtr& value) { m_rules = value; }
    const QString& scriptName() const { return m_scriptName; }
    void setScriptName(const QString& value) { m_scriptName = value; }
    const QStringList& scriptParameters() const { return m_scriptParameters; }
    void setScriptParameters(const QStringList& value) { m_scriptParameters = value; }
    const QList<ClientScriptActionPtr>& actions() const { return m_actions; }
    void setActions(const QList<ClientScriptActionPtr>& value) { m_actions = value; }

private:
    int m_parsed = NotRead;
    QString m_fileName;
    ClientScriptRulesPtr m_rules;
    QString m_scriptName;
    QStringList m_scriptParameters;
    QList<ClientScriptActionPtr> m_actions;
};

} // namespace VelLox::Gui
