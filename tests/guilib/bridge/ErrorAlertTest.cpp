/*
 * Tests the error alerts by scripting the user's answers and inspecting the requests that the code
 * under test makes. An answer is queued first, the alert call consumes it, and the recorded
 * request then shows style, texts and buttons. Two tests go further and turn recorded requests
 * into real message boxes, to check keyboard, closing and layout. The fixture verifies at the end
 * that no scripted answer was left over.
 */
#include "guilib/bridge/ErrorAlert.h"

#include "platform/AlertBuilder.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using Platform::AlertRequest;
using Platform::AlertStyle;

// The number is the position in the request's button list: 0 is OK and 1 is Details.
Platform::AlertAnswer pressed(int button)
{
    Platform::AlertAnswer answer;
    answer.button = button;
    return answer;
}

class ErrorAlertTest : public testing::Test
{
protected:
    // A leftover answer means that an expected alert never appeared, so this catches missing
    // alerts even where a test doesn't count them.
    void TearDown() override { EXPECT_TRUE(services.alerts().allAnswered()); }

    const std::vector<AlertRequest>& asked() { return services.alerts().requests(); }

    VelLox::Test::TestServices services;
};

TEST_F(ErrorAlertTest, ExtraTextAddsADetailsButton)
{
    // A null string and an empty one must behave alike: neither has details to show, so neither
    // gets the second button.
    const struct
    {
        QString extra;
        QStringList buttons;
    } cases[] = {
        {QString(), {"OK"}},
        {QStringLiteral(""), {"OK"}},
        {QStringLiteral("HTTP 500"), {"OK", "Details"}},
    };
    for (const auto& c : cases) {
        // Queued before the call, because the answer is taken while the call runs.
        services.alerts().answer(pressed(0));
        ErrorAlert::runErrorAlertWithTitle(services.services(), QStringLiteral("Upload failed"),
                                           QStringLiteral("The server refused the document."), c.extra);
        // The recorded requests pile up over the loop, so the newest one belongs to this case. The
        // count after the loop confirms one alert per case.
        const AlertRequest& request = asked().back();
        EXPECT_EQ(request.style, AlertStyle::Critical);
        EXPECT_EQ(request.title, QStringLiteral("Upload failed"));
        EXPECT_EQ(request.message, QStringLiteral("The server refused the document."));
        EXPECT_EQ(request.buttons, c.buttons);
    }
    EXPECT_EQ(asked().size(), std::size(cases));
}

TEST_F(ErrorAlertTest, DetailsShowTheExtraTextOnceAndEndTheCall)
{
    // Answers are used up in order: Details on the first alert, then the default button on the one
    // showing the details.
    services.alerts().answer(pressed(1));
    services.alerts().answer(pressed(0));
    ErrorAlert::runErrorAlertWithTitle(services.services(), QStringLiteral("Upload failed"),
                                       QStringLiteral("The server refused the document."),
                                       QStringLiteral("HTTP/1.1 507 Insufficient Storage"));
    // Two requests and no third: closing the details does not bring the first alert back.
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1].style, AlertStyle::Critical);
    EXPECT_EQ(asked()[1].title, QStringLiteral("The system has returned the following details"));
    EXPECT_EQ(asked()[1].message, QStringLiteral("HTTP/1.1 507 Insufficient Storage"));
    EXPECT_TRUE(asked()[1].buttons.isEmpty()) << "only the platform's default button";
}

TEST_F(ErrorAlertTest, OkMessageIsACriticalAlertWithOk)
{
    services.alerts().answer(pressed(0));
    ErrorAlert::okMessageWithTitle(services.services(), QStringLiteral("Title"), QStringLiteral("Message"));
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].style, AlertStyle::Critical);
    EXPECT_EQ(asked()[0].buttons, QStringList({"OK"}));
}

// The error alert with its Details button ends with OK by Escape and by the window's close button, as
// the one-button alerts do: neither button is a Cancel the window would find by itself.
TEST_F(ErrorAlertTest, EscapeAndTheCloseButtonAnswerOkBesideDetails)
{
    // This call only serves to record a request with both buttons; the boxes below are built from
    // it.
    services.alerts().answer(pressed(0));
    ErrorAlert::runErrorAlertWithTitle(services.services(), QStringLiteral("Upload failed"),
                                       QStringLiteral("The server refused the document."),
                                       QStringLiteral("HTTP 500"));
    ASSERT_EQ(asked().size(), 1u);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        const auto box = Platform::AlertBuilder::build(asked()[0], nullptr);
        // Non-modal, so that the test keeps control and can send the key or close the box itself.
        box->setWindowModality(Qt::NonModal);
        box->show();
        // The key press is sent once the window is really on screen, since one that isn't shown
        // yet may not handle it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        if (escape)
            QTest::keyClick(box.get(), Qt::Key_Escape);
        else
            box->close();
        EXPECT_TRUE(box->isHidden());
        // Both ways out must report button 0, so dismissing the box never counts as asking for the
        // details.
        EXPECT_EQ(Platform::AlertBuilder::answer(*box).button, 0);
    }
}

TEST(ErrorAlertWithoutAlerts, ShowsNothing)
{
    // Default services have no alert service. Both calls must then return quietly, and getting to
    // the end of the test is the whole check.
    ErrorAlert::runErrorAlertWithTitle(Platform::Services{}, QStringLiteral("t"), QStringLiteral("m"),
                                       QStringLiteral("x"));
    ErrorAlert::okMessageWithTitle(Platform::Services{}, QStringLiteral("t"), QStringLiteral("m"));
}

// Uses long texts, typographic quotes and a line break to exercise the layout as well as the
// wording. Details is pressed first so that both alerts are recorded.
TEST_F(ErrorAlertTest, ErrorAndDetailsAlertsAsTheUserSeesThem)
{
    services.alerts().answer(pressed(1));
    services.alerts().answer(pressed(0));
    ErrorAlert::runErrorAlertWithTitle(
        services.services(),
        QStringLiteral("The document \u201CQuarterly report.docx\u201D could not be checked in"),
        QStringLiteral(
            "The server refused the new version. Your working copy is unchanged and stays checked out."),
        QStringLiteral(
            "HTTP/1.1 507 Insufficient Storage\nx-vellox-error: quota exceeded for user \u201Cjdoe\u201D "
            "on volume \u201Cdocuments\u201D (used 10.0 GB of 10.0 GB)"));
    ASSERT_EQ(asked().size(), 2u);
    // Each request is copied into a pair with the name for its picture.
    for (const auto& [request, name] : {std::pair{asked()[0], QStringLiteral("ErrorAlert")},
                                        std::pair{asked()[1], QStringLiteral("ErrorAlertDetails")}}) {
        const auto box = Platform::AlertBuilder::build(request, nullptr);
        box->setWindowModality(Qt::NonModal);
        EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), name).isEmpty());
        // The request's title is the box's main text and its message the smaller informative text;
        // neither goes into the window title here.
        EXPECT_EQ(box->text(), request.title);
        EXPECT_EQ(box->informativeText(), request.message);
        box->close();
    }
}

} // namespace
} // namespace VelLox::Gui
