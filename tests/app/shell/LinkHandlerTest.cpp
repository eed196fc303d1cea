/*
 * Drives the link handler with a real browser tab on the session's test server and a fake main
 * window. A test sets the fake window's fields to say which server is selected, connecting or
 * busy, hands links to openLinks, and reads the outcome from the pending queue, the recorded
 * server selections, the alerts and what the tab shows. Changing a field triggers nothing by
 * itself, so a test that lets waiting links go on must then call processGURLrequests. Alert
 * answers are scripted before the call that raises the alert.
 */
#include "app/shell/LinkHandler.h"

#include "../browser/FakeWindow.h"
#include "GuiSession.h"
#include "app/browser/SidebarNavigationViewController.h"
#include "app/shell/LinkWindow.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QMap>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

// The main window as links see it: its fields are what it answers, and it records server changes.
class FakeLinkWindow : public LinkWindow
{
public:
    QString connectingTo() const override { return connecting; }
    GuiDavClient* selectedServer() const override { return selected; }
    // The name is lowered before the lookup, so keys in saved must be lower case: a link to
    // "Other" finds the key "other". An unknown name gives an empty string, which stands for a
    // server that is not saved.
    QString savedServerNamed(const QString& name) const override { return saved.value(name.toLower()); }
    // Only records the request. Neither connecting nor selected changes, so a test plays the login
    // itself by setting them.
    void selectServer(const QString& connectionName) override { selections << connectionName; }
    std::int32_t currentAction() const override { return action; }
    SidebarNavigationViewController* selectedTab() const override { return tab; }
    QWidget* window() const override { return nullptr; }

    QString connecting;
    // Borrowed from the session, not owned; null means no server is selected.
    GuiDavClient* selected = nullptr;
    QMap<QString, QString> saved;
    QStringList selections;
    // Zero lets links run; the tests set 1 for a command in progress.
    std::int32_t action = 0;
    SidebarNavigationViewController* tab = nullptr;
};

// Builds a tab on two folders, A (empty) and B (holding plan.txt), so that the folder shown and
// the item selected tell which link was opened last.
class LinkHandlerTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        // Links select what they name and do nothing more with it.
        PreferenceController::setActionOnOpenLink(0);
        mkcol(base + "A/");
        mkcol(base + "B/");
        upload(base + "B/plan.txt", "plan");
        // A failure here leaves tab and handler null and skips the test body, but TearDown still
        // runs; resetting null pointers is harmless.
        ASSERT_TRUE(settle());
        tab = std::make_unique<SidebarNavigationViewController>(services.services());
        tab->setDelegate(&tabWindow);
        tab->setDavClient(gui.get());
        tab->view();
        window.tab = tab.get();
        // The host and the connection name both lead to "Emulator", so a link by address and a
        // login by name can be matched as one server.
        window.saved = {{"127.0.0.1", "Emulator"}, {"emulator", "Emulator"}, {"other", "Other"}};
        handler = std::make_unique<LinkHandler>(services.services(), window);
    }
    void TearDown() override
    {
        // The handler goes first because it was given the window, whose tab field is a raw pointer
        // to the controller destroyed next.
        handler.reset();
        tab.reset();
        // Clears the pointer set in SetUp so that it does not outlive this test's defaults.
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    static QString link(const std::string& path, const QString& server = QStringLiteral("127.0.0.1"))
    {
        // No slash stands between the markers, so the target has to bring its own. Both are filled
        // in one pass, so an escape such as %20 in the path is not taken for a marker.
        return QStringLiteral("x-vellox://%1%2").arg(server, QString::fromStdString(target(path)));
    }
    QString shown() const
    {
        // Empty when the tab has no data source or no root, which the tests read as "nothing was
        // opened".
        const auto root = tab->dataSource() ? tab->dataSource()->rootDavObject() : nullptr;
        return root ? root->baseName() : QString();
    }
    QString selectedInPane() const
    {
        const auto object = tab->dataSource() ? tab->dataSource()->selectedObject() : nullptr;
        return object ? object->baseName() : QString();
    }
    QStringList alertTexts()
    {
        // Requests pile up over a whole test, so the newest text is the last one.
        QStringList texts;
        for (const auto& request : services.alerts().requests())
            texts << request.title + ": " + request.message;
        return texts;
    }

    static Platform::AlertAnswer answer(int button)
    {
        // The button is an index: in the change-server alert, 0 accepts and 1 cancels.
        Platform::AlertAnswer chosen;
        chosen.button = button;
        return chosen;
    }

    App::Test::FakeWindow tabWindow;
    FakeLinkWindow window;
    std::unique_ptr<SidebarNavigationViewController> tab;
    std::unique_ptr<LinkHandler> handler;
};

TEST_F(LinkHandlerTest, LinksWaitForTheLoginOfTheServerTheyNameThenOpenInOrder)
{
    handler->openLinks({link(base + "A/"), link(base + "B/plan.txt")});
    // Two links for one server ask for a single login, under the saved name and not the host in
    // the link.
    EXPECT_EQ(window.selections, QStringList{"Emulator"});
    EXPECT_EQ(handler->pendingGetURLs().size(), 2);
    EXPECT_EQ(shown(), QString());

    // The login sheet is open: still waiting.
    window.selected = gui.get();
    // A server is already selected here, so this shows that an unfinished login alone holds the
    // links back.
    window.connecting = "Emulator";
    handler->processGURLrequests();
    EXPECT_EQ(handler->pendingGetURLs().size(), 2);

    window.connecting.clear();
    handler->processGURLrequests();
    EXPECT_TRUE(handler->pendingGetURLs().isEmpty());
    // B rather than A shows that the second link ran last; a link to a file opens its folder and
    // selects the file.
    EXPECT_EQ(shown(), "B");
    EXPECT_EQ(selectedInPane(), "plan.txt");
    EXPECT_TRUE(services.alerts().requests().empty());
}

// The link names the host; the login sheet open meanwhile names the connection: one server, so the link
// waits for that login instead of being refused or starting another.
TEST_F(LinkHandlerTest, ALinkDuringTheLoginOfItsServerWaitsForIt)
{
    window.connecting = "Emulator";
    handler->openLinks({link(base + "B/plan.txt")});
    EXPECT_TRUE(services.alerts().requests().empty()) << alertTexts().join("\n").toStdString();
    EXPECT_TRUE(window.selections.isEmpty());
    EXPECT_EQ(handler->pendingGetURLs().size(), 1);

    window.connecting.clear();
    window.selected = gui.get();
    handler->processGURLrequests();
    EXPECT_EQ(shown(), "B");
    EXPECT_EQ(selectedInPane(), "plan.txt");

    // A link for another saved server during that login is still refused.
    window.connecting = "Emulator";
    // With no server selected, the refusal can only come from comparing "Other" with the login
    // under way.
    window.selected = nullptr;
    services.alerts().answer(answer(0));
    handler->openLinks({link(base + "A/", "other")});
    EXPECT_EQ(alertTexts(), QStringList{"x-vellox link: Some requests have been rejected as for a different server"});
}

TEST_F(LinkHandlerTest, RequestsThatCannotBeOpenedAreReported)
{
    window.selected = gui.get();
    struct Case
    {
        const char* what;
        // Runs after the shared state is reset, so it states only what differs for its case.
        std::function<void()> setUp;
        QStringList links;
        int answer;
        QString alert;
        QStringList selections;
    };
    const Case cases[] = {
        {"invalid format",
         [] {},
         {"no link at all"},
         0,
         "x-vellox link: Request 'no link at all' in invalid format...\n\nExpected format is \n   "
         "x-vellox://servername/address",
         {}},
        {"server not saved",
         [] {},
         {"x-vellox://elsewhere/Contents/"},
         0,
         "x-vellox link: Server: 'elsewhere' not found... please add a new server",
         {}},
        {"another server while busy",
         [this] { window.action = 1; },
         {"x-vellox://other/Contents/"},
         0,
         "x-vellox link: VelLox client is busy with a different connection...",
         {}},
        {"another server, cancelled",
         [] {},
         {"x-vellox://other/Contents/"},
         1,
         "Launch Request will change Server: Press 'OK' to close your current connection and attempt to "
         "connect "
         "to a new server\n\nor press Cancel to reject the launch request",
         {}},
        {"another server, accepted",
         [] {},
         {"x-vellox://Other/Contents/"},
         0,
         "Launch Request will change Server: Press 'OK' to close your current connection and attempt to "
         "connect "
         "to a new server\n\nor press Cancel to reject the launch request",
         {"Other"}},
    };
    for (const Case& c : cases) {
        services.alerts().answer(answer(c.answer));
        // Undoes the busy case, whose action of 1 would otherwise turn the next case into a busy
        // refusal as well.
        window.action = 0;
        window.selections.clear();
        c.setUp();
        // Alerts from earlier cases are still in the list, so each case is checked for exactly one
        // more.
        const std::size_t before = services.alerts().requests().size();
        handler->openLinks(c.links);
        ASSERT_EQ(services.alerts().requests().size(), before + 1) << c.what;
        EXPECT_EQ(alertTexts().last(), c.alert) << c.what;
        EXPECT_EQ(window.selections, c.selections) << c.what;
        // Drops what a case left waiting, such as the accepted link to "Other", before the next
        // one starts.
        handler->clearPendingGetURLs();
    }
}

TEST_F(LinkHandlerTest, DuplicatesAreQueuedOnceAndLinksWaitForARunningCommand)
{
    window.selected = gui.get();
    window.action = 1;
    const QString first = link(base + "A/");
    // The whole link is raised to upper case and then scheme and host are put back, so the two
    // differ only in the case of the path. They count as one, and the first spelling is kept.
    handler->openLinks({first, first.toUpper().replace("X-VELLOX://127.0.0.1", "x-vellox://127.0.0.1")});
    // A separate call, so the duplicate is checked against links already waiting and not just
    // within one list.
    handler->openLinks({first});
    EXPECT_EQ(handler->pendingGetURLs(), QStringList{first});
    EXPECT_EQ(shown(), QString());
    window.action = 0;
    handler->processGURLrequests();
    EXPECT_EQ(shown(), "A");
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(LinkHandlerTest, MissingDocumentStopsTheRunAndLaterLinksStayQueued)
{
    window.selected = gui.get();
    services.alerts().answer(answer(0));
    handler->openLinks({link(base) + "gone%20away.txt", link(base + "A/")});
    ASSERT_EQ(alertTexts().size(), 1);
    // The link carries %20 but the alert shows a space: the path is decoded for the user.
    EXPECT_EQ(alertTexts().first(), "x-vellox link: Unable to find: " +
                                        QUrl::fromPercentEncoding(QByteArray::fromStdString(target(base))) +
                                        "gone away.txt");
    // The link that failed has left the queue; only the one behind it remains.
    EXPECT_EQ(handler->pendingGetURLs(), QStringList{link(base + "A/")});
}

// A link whose object cannot be looked up (the server cut the question off) is not a missing object: the run
// ends with the link error and the links after it are dropped, as the user is told nothing was opened.
TEST_F(LinkHandlerTest, ALinkThatCannotBeLookedUpEndsTheRunAndEmptiesTheQueue)
{
    window.selected = gui.get();
    services.alerts().answer(answer(0));
    upload(base + "B/later.txt", "later");
    // The fault is tied to HEAD on this one file, so A could still be opened; that it is not shows
    // the run ended.
    addFault("close", "HEAD", target(base + "B/later.txt"), 500, 0);
    handler->openLinks({link(base + "B/later.txt"), link(base + "A/")});
    ASSERT_EQ(alertTexts().size(), 1);
    EXPECT_EQ(alertTexts().first(), "x-vellox link error: Unexpected error in processGURLrequests");
    // Unlike after a missing document, the later link is not kept for another run.
    EXPECT_TRUE(handler->pendingGetURLs().isEmpty());
    EXPECT_EQ(shown(), QString()) << "nothing after the failed link was opened";
}

TEST_F(LinkHandlerTest, UnknownIdentifierNamesItInTheErrorAlert)
{
    window.selected = gui.get();
    services.alerts().answer(answer(0));
    services.alerts().answer(answer(0));
    handler->openLinks({"x-vellox://127.0.0.1/?id=NO-SUCH-ID"});
    // The alert may come after openLinks has returned. The assertion also guards the front() calls
    // below, which need a non-empty list.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.alerts().requests().empty(); }));
    EXPECT_EQ(services.alerts().requests().front().title, "x-vellox link");
    EXPECT_TRUE(services.alerts().requests().front().message.contains("Unable to find: NO-SUCH-ID"));
}

TEST_F(LinkHandlerTest, OpenDocumentsAreOnlyReported)
{
    struct Case
    {
        // An item is a type, a text and its children: the "list" item carries the "bmrk" items
        // whose paths are reported.
        QList<LinkHandler::EventItem> items;
        Platform::AlertStyle style;
        QString message;
    };
    const Case cases[] = {
        {{{"list", {}, {{"bmrk", "/tmp/a.txt", {}}, {"bmrk", "/tmp/b.txt", {}}}}},
         Platform::AlertStyle::Informational,
         "VelLoxClient 'open document' event called for 2 items: \n/tmp/a.txt,/tmp/b.txt"},
        {{{"list", {}, {{"bmrk", "/tmp/a.txt", {}}}}},
         Platform::AlertStyle::Informational,
         "VelLoxClient 'open document' event called for 1 item: \n/tmp/a.txt"},
        {{}, Platform::AlertStyle::Warning, "NO ITEMS PASSED TO VelLoxClient"},
        {{{"TEXT", "hello", {}}},
         Platform::AlertStyle::Warning,
         "Expecting a bmrk item instead got:\nTEXT:hello"},
    };
    for (const Case& c : cases) {
        services.alerts().answer(answer(0));
        handler->handleOpenDocumentsEvent(c.items);
        // The newest alert belongs to this case, as earlier ones stay in the list.
        const auto& asked = services.alerts().requests().back();
        EXPECT_EQ(asked.title, "Proof of Concept::Launch Services for odoc");
        EXPECT_EQ(asked.style, c.style);
        EXPECT_EQ(asked.message, c.message);
    }
    // No document event, not even one with valid paths, opened anything in the tab.
    EXPECT_EQ(shown(), QString());
}

} // namespace
} // namespace VelLox::App
