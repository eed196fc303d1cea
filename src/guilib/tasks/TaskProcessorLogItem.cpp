/*
 * Stores the three texts of one log entry and joins them on request.
 */
#include "guilib/tasks/TaskProcessorLogItem.h"

namespace VelLox::Gui {

TaskProcessorLogItem::TaskProcessorLogItem(QString task, QString errorMessage, QString messageType)
    : m_task(std::move(task)), m_errorMessage(std::move(errorMessage)), m_messageType(std::move(messageType))
{
}

QString TaskProcessorLogItem::csvString() const
{
    // Message and task are filled in together, so a "%3" inside the message stays plain text.
    return QStringLiteral("%1: %2, %3\n").arg(m_messageType, 8).arg(m_errorMessage, m_task);
}

} // namespace VelLox::Gui
