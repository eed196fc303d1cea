/*
 * Follows a help request from page path and anchor to the URL that is opened, first with a
 * recording help service and then with the real bundled book over a recording workspace. Return
 * codes tell the outcomes apart: 0 for opened, -1 when no viewer took the page and -43 when the
 * page or the whole book is not there. The last test checks the book's files against the list of
 * pages in the code.
 */
#include "guilib/bridge/GotoHelpPage.h"

#include "platform/BundledHelp.h"
#include "qtsupport/RecordingHelp.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// Ends in a slash because page paths are appended to it directly.
const QString kBook = QString::fromStdString(VelLox::Test::sourceDir() + "/src/guilib/help/");

TEST(GotoHelpPage, OpensThePageAtItsAnchorThroughTheHelpService)
{
    VelLox::Test::TestServices services;
    EXPECT_EQ(GotoHelpPage::withPath(services.services(), QStringLiteral("pgs/panelPreferences.html"),
                                     QStringLiteral("logging")),
              0);
    EXPECT_EQ(GotoHelpPage::withPath(services.services(), QStringLiteral("pgs/taskAddFile.html"), QString()),
              0);
    EXPECT_TRUE(services.alerts().requests().empty());
    // No viewer took the page (no browser set up): the user is told so, naming the page.
    services.help().result = -1;
    // The failure raises an alert, so an answer has to be waiting for it.
    services.alerts().answer({});
    EXPECT_EQ(GotoHelpPage::withPath(services.services(), QStringLiteral("pgs/missing.html"), QString()), -1);
    // The anchor is joined with "#", and an empty anchor adds nothing. The failed page is recorded
    // too, as the service was asked before it refused.
    EXPECT_EQ(services.help().calls,
              QStringList({"pgs/panelPreferences.html#logging", "pgs/taskAddFile.html", "pgs/missing.html"}));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& told = services.alerts().requests().front();
    EXPECT_EQ(told.title, "The help page could not be opened");
    EXPECT_TRUE(told.message.contains("No web browser")) << told.message.toStdString();
    EXPECT_TRUE(told.message.contains("pgs/missing.html")) << told.message.toStdString();
}

TEST(GotoHelpPage, WithoutAHelpBookAnswersFileNotFound)
{
    EXPECT_EQ(GotoHelpPage::withPath(Platform::Services{}, QStringLiteral("pgs/taskAddFile.html"), QString()),
              -43);
}

TEST(GotoHelpPage, TheShippedBookOpensThroughTheWorkspaceAtTheAnchor)
{
    VelLox::Test::RecordingWorkspace workspace;
    Platform::BundledHelp help(workspace, kBook);
    // Only the help service is filled in, so the lookup of a missing page below also has to cope
    // without alerts.
    Platform::Services services;
    services.help = &help;
    EXPECT_EQ(GotoHelpPage::withPath(services, QString::fromUtf8(GotoHelpPage::Preferences.data()),
                                     QStringLiteral("logging")),
              0);
    EXPECT_EQ(GotoHelpPage::withPath(services, QStringLiteral("pgs/notInTheBook.html"), QString()), -43);
    const QUrl page =
        QUrl::fromLocalFile(QDir::cleanPath(kBook + QStringLiteral("pgs/panelPreferences.html")));
    // A single call is recorded, which shows that the missing page never reached the workspace.
    EXPECT_EQ(workspace.calls,
              QStringList({QStringLiteral("openUrl ") + page.toString() + QStringLiteral("#logging")}));
    QFile file(page.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The anchor has to exist in the page itself; a browser given an unknown one would still open
    // the page, just not at the right place.
    EXPECT_TRUE(file.readAll().contains("id=\"logging\""));
}

TEST(GotoHelpPage, TheBookHoldsEveryPageAndItsIndexLinksThemAll)
{
    QFile index(kBook + QStringLiteral("index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray indexText = index.readAll();
    // A page added to this list needs three things to pass: a file with the "top" heading, a link
    // back to the index, and an entry in the index under the same path.
    for (const std::string_view page : GotoHelpPage::pages) {
        const QString path = QString::fromUtf8(page.data(), qsizetype(page.size()));
        QFile file(kBook + path);
        // Asserts instead of expecting, since the text checks below mean nothing for a file that
        // didn't open.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("<h1 id=\"top\">")) << page;
        EXPECT_TRUE(text.contains("href=\"../index.html\"")) << page;
        EXPECT_TRUE(indexText.contains("href=\"" + path.toUtf8() + '"')) << page;
    }
}

} // namespace
} // namespace VelLox::Gui
