#include "guilib/bridge/GotoHelpPage.h"

#include "guilib/bridge/ErrorAlert.h"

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
    const int result = services.help->gotoPage(path, anchor);
    // Without a browser for the book's pages the button did nothing at all: the user is told, as the mail
    // commands tell of a missing mail program.
    if (result == Platform::Help::OpenFailed)
        ErrorAlert::okMessageWithTitle(
            services, QObject::tr("The help page could not be opened"),
            QObject::tr("No web browser is set up to show the help: choose one as the desktop's program for web "
                        "pages.\n\nThe page is %1 in the help book.")
                .arg(path));
    return result;
}

} // namespace VelLox::Gui
