#pragma once

#include "platform/Services.h"

#include <functional>

namespace VelLox::App {

// The question whether to send the report of the last crash.
class CrashAlertPresenter
{
public:
    // Queues the modal question on the main thread and returns; `completion` gets true exactly when the
    // user chose "Send". Needs the main thread and the alerts of the services.
    static void presentSendPrompt(const Platform::Services& services,
                                  std::function<void(bool send)> completion);
};

} // namespace VelLox::App
