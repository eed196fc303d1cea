#include "guilib/bridge/GotoHelpPage.h"

#include "guilib/bridge/NorvikLog.h"
#include "platform/Help.h"
#include "platform/Services.h"

#include <atomic>

namespace VelLox::Gui {

int GotoHelpPage::withPath(const Platform::Services& services, const QString& path, const QString& anchor)
{
    if (!services.help) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            NorvikLog(9, "GotoHelpPage failed: {}", QStringLiteral("no help book (error -43)"));
        return Platform::Help::FileNotFound;
    }
    return services.help->gotoPage(path, anchor);
}

} // namespace VelLox::Gui
