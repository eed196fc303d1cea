#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/tasks/TaskProcessor.h"

#include <QList>
#include <QString>

namespace VelLox::Gui {

// Deletes server objects permanently, one delete task each, on the connection's job queue. Made with
// std::make_shared.
class RemoveProcessor : public TaskProcessor
{
public:
    using TaskProcessor::TaskProcessor;
    void startWithObjects(const QList<GuiDavObjectPtr>& objects);
};

// Empties folders (every child deleted, the folder kept) and deletes other objects. Made with
// std::make_shared.
class RemoveContentsProcessor : public TaskProcessor
{
public:
    using TaskProcessor::TaskProcessor;
    // An empty title is "Removing files".
    void startWithObjects(const QList<GuiDavObjectPtr>& objects, const QString& title);
};

} // namespace VelLox::Gui
