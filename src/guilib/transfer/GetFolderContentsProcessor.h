#pragma once

#include "guilib/tasks/TaskRunner.h"

#include <QString>

namespace VelLox::Gui {

class GuiDavClient;

// Mirrors one server folder into its place in the local working area, with a completion on the main
// thread (the runner and whether it failed).
class GetFolderContentsProcessor
{
public:
    static constexpr int s_defaultTimeoutSeconds = 300;

    static std::shared_ptr<TaskRunner> runWithURL(const QString& path, GuiDavClient& client,
                                                  TaskRunner::Handler onCompletion,
                                                  int timeout = s_defaultTimeoutSeconds);
};

} // namespace VelLox::Gui
