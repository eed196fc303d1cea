#pragma once

#include <QString>

namespace VelLox::Gui {

// One warning or error of a run as the warning log writes it.
class TaskProcessorLogItem
{
public:
    TaskProcessorLogItem(QString task, QString errorMessage, QString messageType);

    const QString& task() const { return m_task; }
    const QString& errorMessage() const { return m_errorMessage; }
    // "Warning" or "Error".
    const QString& messageType() const { return m_messageType; }
    // The entry's line: the type right-aligned in eight columns, the message, the task, a line feed.
    QString csvString() const;

private:
    QString m_task;
    QString m_errorMessage;
    QString m_messageType;
};

} // namespace VelLox::Gui
