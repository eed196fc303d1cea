/*
 * Drives the check-in dialog through a document refresh that fails and is then retried, against
 * the emulator server. For each fault the test marks a document stale, makes its PROPFIND fail and
 * opens the dialog modally; a zero-delay timer queued beforehand plays the user inside the
 * dialog's event loop. That callback leaves its findings in local flags, which are asserted once
 * the modal call has returned.
 */
#include "guilib/transfer/CheckinDialog.h"

#include "davclient/client/DavObject.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/tags/TagEditController.h"
#include "guilib/tags/TagEditRow.h"
#include "guilib/transfer/TransferSuite.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace VelLox::Gui {
namespace {

class CheckinRefreshFailureTest : public VelLox::Test::TransferSuite
{
protected:
    void SetUp() override
    {
        TransferSuite::SetUp();
        connection->runServingEvents([this] { connection->client()->retrieveMetaTags(); }, false);
        connection->unsetTags();
    }
    QWidget window;
};

struct RefreshFault
{
    const char* name;
    std::string action;
    // Zero in the reset case, where the connection drops and no HTTP status is involved.
    int status;
};

// The refresh of a stale document fails: the dialog stops waiting and says so, OK stays off, the comment
// typed meanwhile survives "Try Again", and the second refresh fills the tags and turns OK on.
TEST_F(CheckinRefreshFailureTest, AFailedRefreshIsReportedAndCanBeTriedAgain)
{
    const RefreshFault faults[] = {
        {"connection reset", "reset", 0},
        {"server error", "status", 503},
    };
    window.resize(800, 600);
    window.show();
    for (const RefreshFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const auto document = object("/Contents/Projects/plan.txt");
        ASSERT_TRUE(document);
        document->davObject()->setNeedUpdate(DavClient::Recursive);
        VelLox::Test::Emulator::Fault refusal;
        refusal.action = fault.action;
        refusal.method = "PROPFIND";
        refusal.path = "/Contents/Projects/plan.txt";
        refusal.status = fault.status;
        refusal.times = 0;
        s_emulator->addFault(refusal);
        CheckinDialog dialog(services.services());
        dialog.setFileText("plan.txt");
        bool reported = false;
        bool okOffAfterFailure = false;
        bool typed = false;
        bool okOnAfterRetry = false;
        QString statusAfterRetry;
        QStringList rows;
        // Queued before runModalWithWindow(), which blocks, so this runs once the dialog's event
        // loop turns. Capturing locals by reference works because the modal call returns before
        // they go out of scope.
        QTimer::singleShot(0, &dialog, [&] {
            auto* status = dialog.findChild<QLabel*>("refreshStatusText");
            auto* tryAgain = dialog.findChild<QPushButton*>("tryAgainButton");
            // The null checks come before the visibility waits, so a missing widget makes this
            // false instead of being dereferenced.
            reported = VelLox::Test::waitUntil([&] { return !dialog.isWaitingForRefresh(); }) && status &&
                       tryAgain && VelLox::Test::waitUntil([&] { return status->isVisible(); }) &&
                       tryAgain->isVisible();
            okOffAfterFailure = !dialog.okButton()->isEnabled();
            if (reported) {
                EXPECT_FALSE(status->text().isEmpty());
                EXPECT_FALSE(VelLox::Test::grabToPng(&dialog, "checkin-dialog-refresh-failed").isEmpty());
                for (auto* edit : dialog.tagsController()->findChildren<QPlainTextEdit*>())
                    if (edit->isVisible() && !typed) {
                        QTest::keyClicks(edit, "Typed while the server was away");
                        typed = true;
                    }
                // The fault must go before the click, or the second PROPFIND would fail like the
                // first.
                s_emulator->clearFaults();
                tryAgain->click();
                okOnAfterRetry = VelLox::Test::waitUntil([&] { return dialog.okButton()->isEnabled(); });
                // A hidden label counts as an empty status, so leftover text in it does not fail
                // the later check.
                statusAfterRetry = status->isVisible() ? status->text() : QString();
                EXPECT_TRUE(tryAgain->isHidden());
                for (const auto& row : dialog.tagsController()->tagRows())
                    rows << TagEditController::propNameForRow(*row) + "=" + row->tagValue();
            }
            // One button is clicked on either path, since the modal call would otherwise keep the
            // test waiting; Cancel also covers a failure that was never reported.
            if (okOnAfterRetry)
                dialog.okButton()->click();
            else
                dialog.findChild<QPushButton*>("cancelButton")->click();
        });
        EXPECT_TRUE(dialog.runModalWithWindow(&window, connection.get(), document->parent(), document));
        // Checked out here because a fatal assertion inside the callback would leave only the
        // callback, with the dialog still open.
        ASSERT_TRUE(reported);
        EXPECT_TRUE(okOffAfterFailure);
        EXPECT_TRUE(typed);
        EXPECT_TRUE(okOnAfterRetry);
        EXPECT_TRUE(statusAfterRetry.isEmpty()) << statusAfterRetry.toStdString();
        EXPECT_TRUE(rows.contains("VELLOX:/Customer=Acme")) << rows.join(", ").toStdString();
        const auto& properties = dialog.getProperties();
        ASSERT_TRUE(properties.hasString(WebDAV::PropertyNames::Comment));
        EXPECT_EQ(properties.getString(WebDAV::PropertyNames::Comment), "Typed while the server was away");
        s_emulator->clearFaults();
    }
}

} // namespace
} // namespace VelLox::Gui
