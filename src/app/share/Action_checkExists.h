#pragma once

#include "davclient/tasks/CheckExistsTask.h"

#include <QString>

class QWidget;

namespace VelLox::Gui {

class GuiDavClient;

// Whether an object still lives at a server path, asked on the connection's job queue while the main
// thread waits in a nested event loop: user input is held (the modal gate closed), everything else is
// served. Main thread.
class Action_checkExists
{
public:
    using Answer = DavClient::CheckExistsTask::Answer;

    struct Result
    {
        Answer answer = Answer::Unknown;
        // The HEAD's status; 0 when none arrived (not connected, network failure).
        unsigned status = 0;
    };

    // Unknown at once, without a request, for a missing or unconnected connection.
    static Result runWithDavClient(GuiDavClient* davClient, const QString& url);
};

} // namespace VelLox::Gui
