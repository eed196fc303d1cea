// The main of every Qt test executable: the isolated home of the core tests, plus private runtime and cache
// folders, no session bus (no test reaches a real keyring), the offscreen platform unless the caller chose
// one, and a QApplication. A real application-modal window fails its test at once instead of at the
// time-out, and model-tester messages are failures.
#include "qtsupport/ModalWindowGuard.h"
#include "support/Isolation.h"
#include "support/Watchdog.h"

#include <QtCore/QMessageLogContext>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

QtMessageHandler previousHandler = nullptr;

void failModelTesterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, "qt.modeltest") == 0)
        ADD_FAILURE() << "model tester: " << message.toStdString();
    previousHandler(type, context, message);
}

void isolateDesktop()
{
    namespace fs = std::filesystem;
    const fs::path home = VelLox::Test::isolateHome();
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(home / ".cache");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    isolateDesktop();
    testing::InitGoogleTest(&argc, argv);
    VelLox::Test::installTestWatchdog();
    previousHandler = qInstallMessageHandler(failModelTesterMessages);
    QApplication application(argc, argv);
    VelLox::Test::ModalWindowGuard guard;
    application.installEventFilter(&guard);
    return RUN_ALL_TESTS();
}
