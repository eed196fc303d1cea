/*
 * Checks how the outcome of a script run reaches the caller and the user. Each test passes
 * executeAppleScript a work function that returns a prepared Outcome, so no script is run. The
 * work runs off the main thread, a failure raises an alert, and the completion, if there is one,
 * is then called on the main thread.
 */
#include "app/history/AppleScriptHelpers.h"

#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

namespace VelLox::App {
namespace {

using Outcome = AppleScriptHelpers::Outcome;

TEST(AppleScriptHelpersTest, ReportsOnceOnTheMainThreadAfterTheAlert)
{
    struct Case
    {
        const char* name;
        Outcome outcome;
        bool alerted;
        QString alertText;
    };
    // The brief message wins over the full one ("Word is busy", not "long"), the full one is used
    // when it stands alone, and a general text covers a failure with neither.
    const Case cases[] = {
        {"a number", Outcome{true, QString("42"), {}, {}}, false, {}},
        {"nothing", Outcome{true, std::nullopt, {}, {}}, false, {}},
        {"brief message", Outcome{false, std::nullopt, "Word is busy", "long"}, true, "Word is busy"},
        {"full message only", Outcome{false, std::nullopt, {}, "The document is locked"}, true,
         "The document is locked"},
        {"no message", Outcome{false, std::nullopt, {}, {}}, true,
         "An unknown error occurred while running the script."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelLox::Test::TestServices services;
        if (c.alerted)
            services.alerts().answer({});
        int calls = 0;
        bool onMain = false;
        // Starts as the opposite of the expected value, and the result as "unset", so a completion
        // that passes on nothing useful cannot pass by chance.
        bool succeeded = !c.outcome.succeeded;
        std::optional<QString> result = QString("unset");
        bool workOffMain = false;
        AppleScriptHelpers::executeAppleScript(
            services.services(), "stamp",
            [&] {
                workOffMain = QThread::currentThread() != qApp->thread();
                return c.outcome;
            },
            [&](bool ok, const std::optional<QString>& text) {
                ++calls;
                onMain = QThread::currentThread() == qApp->thread();
                succeeded = ok;
                result = text;
            });
        EXPECT_EQ(calls, 0); // never before the call returns
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return calls > 0; }));
        // The condition is never true, so this simply waits 30 milliseconds, giving a second
        // completion time to arrive and be counted.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(30));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(workOffMain);
        EXPECT_EQ(succeeded, c.outcome.succeeded);
        EXPECT_EQ(result, c.outcome.succeeded ? c.outcome.result : std::nullopt);
        ASSERT_EQ(services.alerts().requests().size(), c.alerted ? 1u : 0u);
        if (c.alerted) {
            EXPECT_EQ(services.alerts().requests()[0].title, "Script Execution Error");
            EXPECT_EQ(services.alerts().requests()[0].message, c.alertText);
            EXPECT_EQ(services.alerts().requests()[0].buttons, QStringList{"OK"});
        }
    }
}

TEST(AppleScriptHelpersTest, WithoutCompletionAFailureIsStillShown)
{
    VelLox::Test::TestServices services;
    services.alerts().answer({});
    // A default Outcome counts as a failure, and with a null completion the alert is the only sign
    // of it.
    AppleScriptHelpers::executeAppleScript(services.services(), "stamp", [] { return Outcome{}; }, nullptr);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.alerts().requests().empty(); }));
}

} // namespace
} // namespace VelLox::App
