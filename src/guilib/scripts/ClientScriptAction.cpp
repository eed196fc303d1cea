/*
 * Reads an action element into a result, a message, alert buttons and tag steps, and tells whether
 * the action fits an exit status. A fresh object is expected by parse, since it appends to both
 * lists without clearing them.
 */
#include "guilib/scripts/ClientScriptAction.h"

#include "common/XML_Document.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/scripts/ClientScriptResult.h"

#include <xercesc/dom/DOMElement.hpp>

#include <algorithm>

namespace VelLox::Gui {

namespace {

// The file writes a line break as a backslash and "n".
QString messageText(const xercesc::DOMElement* element)
{
    return QString::fromStdString(XML_Document::attribute(element, "message"))
        .replace(QLatin1String("\\n"), QLatin1String("\n"));
}

} // namespace

void ClientScriptAction::parse(const xercesc::DOMElement* element)
{
    m_returnedFromScript = QString::fromStdString(XML_Document::attribute(element, "scriptreturns"));
    m_message = messageText(element);
    const QString result = QString::fromStdString(XML_Document::attribute(element, "return"));
    // An unknown text must not leave an undefined result behind, so OK is set explicitly.
    if (!clientScriptResultFromText(result, m_returnsToVellox)) {
        m_returnsToVellox = ClientScriptResultOK;
        NorvikLog(7, "invalid return:{}", result);
    }
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        if (XML_Document::qualifiedName(child) == "alerts") {
            // A non-empty message on the "alerts" child replaces the one on the action element; an
            // empty one leaves it.
            if (const QString message = messageText(child); !message.isEmpty())
                m_message = message;
            for (const xercesc::DOMElement* button : XML_Document::childElements(child)) {
                auto option = std::make_shared<ClientScriptActionOption>();
                option->parse(button);
                m_actionOptions << option;
            }
        } else {
            // Whatever child is not "alerts" counts as a tag step, whatever its name.
            auto step = std::make_shared<ClientScriptActionStep>();
            step->parse(child);
            m_actionSteps << step;
        }
    }
}

std::int32_t ClientScriptAction::leadingInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-')))
        negative = trimmed[i++] == QLatin1Char('-');
    long long value = 0;
    // Clamping after each digit keeps the product within long long: "3000000000" gives 2147483647,
    // and with a minus sign -2147483647. The first non-digit ends the number, so "-5abc" gives -5.
    for (; i < trimmed.size() && trimmed[i] >= QLatin1Char('0') && trimmed[i] <= QLatin1Char('9'); ++i)
        value = std::min<long long>(value * 10 + (trimmed[i].unicode() - '0'), INT32_MAX);
    return static_cast<std::int32_t>(negative ? -value : value);
}

bool ClientScriptAction::answers(int exitStatus) const
{
    // Text of blanks only is not empty: it reads as 0 and answers status 0 alone.
    return m_returnedFromScript.isEmpty() || leadingInteger(m_returnedFromScript) == exitStatus;
}

} // namespace VelLox::Gui
