#include "CommandSession.h"

#include "app/commands/GuiAction_cancelCheckout.h"
#include "app/commands/GuiAction_checkout.h"
#include "app/commands/GuiAction_get.h"
#include "app/commands/GuiAction_remove.h"
#include "app/commands/GuiAction_restore.h"
#include "app/history/GuiAction_createEmail.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/DavCollection.h"
#include "guilib/model/GuiDavFolder.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace VelLox::Gui {
namespace {

using Test::CommandSession;

// "No" to "taking a long time to respond" while a command reads a folder on its way: the command stops
// there, says what it did not do, and sends nothing of its work later.
class StoppedWaitingTest : public CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        services.userDefaults().setValue(VelLoxKey_SupportDownload, true);
        own = base.substr(10, base.size() - 11);
    }
    void TearDown() override
    {
        s_emulator->clearFaults();
        gui->setWaitSlice(std::chrono::milliseconds(100));
        alerts().scriptLoadWarnings(false);
        CommandSession::TearDown();
    }
    // A folder of the test's own folder holding a document and a sub-folder Sub with a document, the
    // folder read into the cache (Sub's children not).
    void makeTree(const std::string& folder)
    {
        mkcol(base + folder);
        upload(base + folder + "top.txt", "top");
        mkcol(base + folder + "Sub/");
        upload(base + folder + "Sub/doc.txt", "doc");
        read(base + folder);
    }
    // Runs the command while the read of `path` stalls; the question is answered "No", the alert that follows
    // OK. Then waits for the stalled read and whatever the command would still send.
    void runStoppingAt(const std::string& path, GuiAction& command)
    {
        s_emulator->addFault(fault("stall", "", path, 0, 3));
        gui->setWaitSlice(std::chrono::milliseconds(1));
        alerts().scriptLoadWarnings(true);
        alerts().answer(press(1));
        alerts().answer({});
        s_emulator->clearRequests();
        command.invoke();
        alerts().scriptLoadWarnings(false);
        gui->setWaitSlice(std::chrono::milliseconds(100));
        ASSERT_TRUE(settle());
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        ASSERT_TRUE(settle());
    }
    // The alert after the question, from the `from`th alert on, as the user reads it.
    std::optional<Platform::AlertRequest> toldAfterTheQuestion(std::size_t from)
    {
        const auto& asked = alerts().requests();
        const auto question = std::find_if(asked.begin() + std::ptrdiff_t(from), asked.end(),
                                           [](const Platform::AlertRequest& request) {
                                               return request.title == "VelLox warning...";
                                           });
        if (question == asked.end() || question + 1 == asked.end())
            return std::nullopt;
        return *(question + 1);
    }
    // Whether a request of one of the methods went out since the command began.
    static bool anySent(const std::vector<std::string>& methods)
    {
        const auto requests = s_emulator->requests();
        return std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
            return std::find(methods.begin(), methods.end(), request.method) != methods.end();
        });
    }
    bool local(const std::string& path) { return QFileInfo::exists(gui->localPathOfDavObject(object(path))); }

    std::string own;
};

TEST_F(StoppedWaitingTest, ACommandThatReadsAFolderOnItsWayStopsThereAndSaysSo)
{
    struct Case
    {
        const char* name;
        // Makes what the command acts on, selects it and queues the answers to its own questions; the
        // server path whose read stalls.
        std::function<std::string()> prepare;
        std::function<std::shared_ptr<GuiAction>(GuiActionController*)> command;
        std::string message;
        // Requests the command's work would send.
        std::vector<std::string> neverSent;
        // Whether it did what it would have done.
        std::function<bool()> done;
    };
    const std::string stopped = "You stopped waiting for the server: ";
    // A folder with a sub-folder, selected; the sub-folder's read stalls.
    const auto tree = [this](const std::string& folder) {
        return [this, folder] {
            makeTree(folder);
            select({base + folder});
            return base + folder + "Sub";
        };
    };
    const Case cases[] = {
        {"Download of a folder", tree("Get/"),
         [](GuiActionController* on) { return App::GuiAction_get::createWithController(on); },
         stopped + "the folder \"Sub\" was not read, so nothing of this run was done.",
         {"GET"},
         [this] { return local(base + "Get/top.txt") || local(base + "Get/Sub/doc.txt"); }},
        {"Check-out of a folder", tree("Out/"),
         [](GuiActionController* on) { return App::GuiAction_checkout::createWithController(on); },
         stopped + "the folder \"Sub\" was not read, so nothing of this run was done.",
         {"CHECKOUT", "LOCK", "GET"},
         [this] { return !checkedOutOnServer(base + "Out/top.txt").empty(); }},
        {"Undo Lock of a folder",
         [this] {
             makeTree("Undo/");
             checkout(base + "Undo/top.txt");
             gui->forceChildUpdate(folder(base + "Undo/"));
             settle();
             select({base + "Undo/"});
             // "Undoing locks can be slow...": Yes.
             alerts().answer(press(0));
             return base + "Undo/Sub";
         },
         [](GuiActionController* on) { return GuiAction_cancelCheckout::createWithController(on); },
         stopped + "the folder \"Sub\" was not read, so no lock was undone.",
         {"UNCHECKOUT", "UNLOCK"},
         [this] { return checkedOutOnServer(base + "Undo/top.txt").empty(); }},
        {"Mail as Attachment of a folder", tree("Mail/"),
         [](GuiActionController* on) { return App::GuiAction_createEmail::createWithController(on); },
         stopped + "the folder \"Sub\" was not read, so no mail was made.",
         {"GET"},
         [this] { return !services.workspace().calls.isEmpty(); }},
        {"Move to Trash",
         [this] {
             upload(base + "doc.txt", "doc");
             if (!exists("/Trash/alice/Contents/"))
                 mkcol("/Trash/alice/Contents/");
             mkcol("/Trash/alice/Contents/" + own + "/");
             select({base + "doc.txt"});
             return "/Trash/alice/Contents/" + own;
         },
         [](GuiActionController* on) { return GuiAction_remove::createWithController(on); },
         stopped + "the folder \"" + own + "\" was not read, so nothing was moved to the trash.",
         {"MOVE", "MKCOL"},
         [this] { return !exists(base + "doc.txt"); }},
        {"Empty Trash",
         [this] {
             mkcol("/Trash/alice/" + own + "/");
             upload("/Trash/alice/" + own + "/gone.txt", "gone");
             // The trash as the server holds it now, its new folder not read yet.
             gui->forceChildUpdate(folder("/Trash/alice/"));
             settle();
             controller.selection.clear();
             return "/Trash/alice/" + own;
         },
         [](GuiActionController* on) { return GuiAction_emptyTrash::createWithController(on); },
         stopped + "the folder \"" + own + "\" was not read, so the trash was not emptied.",
         {"DELETE"},
         [this] { return !exists("/Trash/alice/" + own + "/gone.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = alerts().requests().size();
        const std::string stalled = c.prepare();
        auto command = c.command(&controller);
        ASSERT_TRUE(command->can());
        runStoppingAt(stalled, *command);
        const auto told = toldAfterTheQuestion(before);
        EXPECT_TRUE(told) << "no word after No";
        EXPECT_EQ(told ? told->message.toStdString() : std::string(), c.message);
        EXPECT_TRUE(alerts().allAnswered());
        EXPECT_FALSE(anySent(c.neverSent)) << "its work went on after No";
        EXPECT_FALSE(c.done()) << "done after No";
        EXPECT_EQ(sheet.errors, QStringList()) << "a second alert for the same stop";
    }
    DavClient::ClientDELETE::send(connection, url("/Trash/alice/" + own + "/"));
    DavClient::ClientDELETE::send(connection, url("/Trash/alice/Contents/" + own + "/"));
}

} // namespace
} // namespace VelLox::Gui
