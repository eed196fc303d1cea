// The main of every Qt test executable: the isolated home of the core tests, plus private runtime and cache
// folders, no session bus (no test reaches a real keyring), the offscreen platform unless the caller chose
// one, and a QApplication. A real application-modal window fails its test at once instead of at the
// time-out, and model-tester messages are failures. VELLOX_TEST_PALETTE=dark shows every window in the
// Fusion style's dark colours (scripts/look), so that colours fixed in code show up against it.
#include "qtsupport/ModalWindowGuard.h"
#include "support/Isolation.h"
#include "support/Watchdog.h"

#include <QtCore/QMessageLogContext>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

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

QPalette darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor base(42, 42, 42);
    const QColor text(230, 230, 230);
    const QColor disabledText(127, 127, 127);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Light, QColor(80, 80, 80));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(QPalette::Dark, QColor(35, 35, 35));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::LinkVisited, QColor(130, 100, 218));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return palette;
}

void applyChosenPalette()
{
    if (qEnvironmentVariable("VELLOX_TEST_PALETTE") != QLatin1String("dark"))
        return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
}

// A key click with modifiers can leave the application's modifier state behind it (a test's last
// Ctrl+Shift+A left Shift "held"), and the next test's selections then extend from an anchor instead of
// selecting. Every test starts with no key held, as a person's next action would.
class ReleaseHeldModifiers : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        QWidget receiver;
        QTest::keyRelease(&receiver, Qt::Key_Shift, Qt::NoModifier);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    isolateDesktop();
    testing::InitGoogleTest(&argc, argv);
    VelLox::Test::installTestWatchdog();
    previousHandler = qInstallMessageHandler(failModelTesterMessages);
    QApplication application(argc, argv);
    applyChosenPalette();
    VelLox::Test::ModalWindowGuard guard;
    application.installEventFilter(&guard);
    testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldModifiers);
    return RUN_ALL_TESTS();
}
