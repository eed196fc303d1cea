#pragma once

#include "guilib/scripts/ClientScriptActionOption.h"
#include "guilib/scripts/ClientScriptActionStep.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace VelLox::Gui {

// What a client script's exit status leads to: tag changes, an optional alert, a result.
class ClientScriptAction
{
public:
    void parse(const xercesc::DOMElement* element);

    // Whether the action answers this exit status: an empty "scriptreturns" answers any; else its leading
    // integer (blanks and a sign allowed, no digits read as 0).
    bool answers(int exitStatus) const;
    // The leading decimal integer after blanks and a sign, clamped to 32 bits; 0 when there is none.
    static std::int32_t leadingInteger(const QString& text);

    int returnsToVellox() const { return m_returnsToVellox; }
    void setReturnsToVellox(int value) { m_returnsToVellox = value; }
    const QString& returnedFromScript() const { return m_returnedFromScript; }
    void setReturnedFromScript(const QString& value) { m_returnedFromScript = value; }
    const QList<ClientScriptActionOptionPtr>& actionOptions() const { return m_actionOptions; }
    void setActionOptions(const QList<ClientScriptActionOptionPtr>& value) { m_actionOptions = value; }
    const QList<ClientScriptActionStepPtr>& actionSteps() const { return m_actionSteps; }
    void setActionSteps(const QList<ClientScriptActionStepPtr>& value) { m_actionSteps = value; }
    const QString& message() const { return m_message; }
    void setMessage(const QString& value) { m_message = value; }

private:
    int m_returnsToVellox = 0;
    QString m_returnedFromScript;
    QList<ClientScriptActionOptionPtr> m_actionOptions;
    QList<ClientScriptActionStepPtr> m_actionSteps;
    QString m_message;
};

using ClientScriptActionPtr = std::shared_ptr<ClientScriptAction>;

} // namespace VelLox::Gui
