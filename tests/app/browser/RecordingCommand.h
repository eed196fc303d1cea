#pragma once

#include "guilib/commands/GuiAction.h"
#include "guilib/commands/GuiActionController.h"

#include <QStringList>

namespace VelLox::App::Test {

// A command that logs its name and the controller's selection ("get a.txt,b.txt") when invoked; it runs
// where the test says it can.
class RecordingCommand : public Gui::GuiAction
{
public:
    RecordingCommand(QString name, Gui::GuiActionController* controller, QStringList& log, bool canRun)
        : m_name(std::move(name)), m_controller(controller), m_log(log), m_canRun(canRun)
    {
    }
    bool can() override { return m_canRun; }
    void invoke() override
    {
        QStringList names;
        for (const auto& object : m_controller->selectedObjects())
            names << object->baseName();
        m_log << m_name + " " + names.join(',');
    }
    QString title() override { return m_name; }

private:
    QString m_name;
    Gui::GuiActionController* m_controller;
    QStringList& m_log;
    bool m_canRun;
};

} // namespace VelLox::App::Test
