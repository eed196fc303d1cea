/*
 * Exercises the layers between a menu item and a command: a proxy controller that answers for a
 * fixed set of objects, a retaining wrapper that keeps such a proxy alive, and guarded calls that
 * turn exceptions into log entries and alerts. CountingAction plays the command and reads its
 * selection from whichever controller it was built on. The fixture's RecordingController is both
 * the source of a selection and the log of forwarded calls. Cases that provoke a failure queue
 * alert answers before the failing call.
 */
#include "guilib/commands/DavGuiAction.h"
#include "guilib/commands/GuardedGuiAction.h"
#include "guilib/commands/ProxyGuiActionController.h"
#include "guilib/commands/RetainedGuiAction.h"

#include "../bridge/LogCapture.h"
#include "RecordingController.h"
#include "common/Exception.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/client/CachedTreeBuilder.h"

#include <QAction>

#include <gtest/gtest.h>

#include <stdexcept>

namespace VelLox::Gui {
namespace {

using Test::RecordingController;

// A command that applies while its controller has a selection; it counts its runs and can be made to fail.
class CountingAction : public DavGuiAction
{
public:
    enum class Failure { None, Core, Other };

    CountingAction(GuiActionController* controller, Failure failure = Failure::None)
        : DavGuiAction(localized("Refresh"), controller), m_failure(failure)
    {
    }
    // Throws before it looks at the selection, so a failing action gives no answer at all;
    // otherwise a missing controller and an empty selection both give false.
    bool can() override
    {
        fail();
        return controller() && !controller()->selectedObjects().isEmpty();
    }
    void invoke() override
    {
        fail();
        if (controller())
            ++invocations;
    }
    QString title() override
    {
        fail();
        return DavGuiAction::title();
    }

    int invocations = 0;

private:
    // Called first by can(), invoke() and title(), so one Failure value makes all three throw;
    // with None it returns and they run normally.
    void fail() const
    {
        if (m_failure == Failure::Core)
            throw VelLox::Exception("The server went away");
        if (m_failure == Failure::Other)
            throw std::runtime_error("bad state");
    }
    Failure m_failure;
};

class CommandFrameworkTest : public ::testing::Test
{
protected:
    // A trailing slash selects the collection lookup, anything else the document lookup. The path
    // must not be empty, because back() on an empty string is undefined.
    GuiDavObjectPtr wrap(const std::string& path)
    {
        if (path.back() == '/')
            return GuiDavObject::createWithObject(tree->findKnownCollection(path));
        return GuiDavObject::createWithObject(tree->findKnownDocument(path));
    }

    std::shared_ptr<DavClient::WebDavClient> tree =
        VelLox::Test::CachedTreeBuilder()
            .add({{.path = "/Contents/Projects/plan.txt"}, {.path = "/Contents/Projects/budget.csv"}})
            .build();
    VelLox::Test::TestServices services;
    RecordingController content;
};

TEST_F(CommandFrameworkTest, ProxyAnswersItsOwnObjectsAndPassesTheRestOn)
{
    const auto folder = wrap("/Contents/Projects/");
    const auto plan = wrap("/Contents/Projects/plan.txt");
    const auto budget = wrap("/Contents/Projects/budget.csv");
    // The controller beneath gets a different selection and a container, so a proxy that leaked
    // either would show budget or the folder in the answers checked next.
    content.selection = {budget};
    content.containerObject = folder;

    struct Case
    {
        QList<GuiDavObjectPtr> objects;
        GuiDavObjectPtr single;
    };
    // One object is also the single object; two or none give null, and an empty proxy does not
    // fall back to the container of the controller beneath.
    for (const Case& row : {Case{{plan}, plan}, Case{{plan, budget}, nullptr}, Case{{}, nullptr}}) {
        auto proxy = ProxyGuiActionController::create(&content, row.objects);
        EXPECT_EQ(proxy->selectedObjects(), row.objects);
        EXPECT_EQ(proxy->singleSelectedObjectOnly(), row.single);
        EXPECT_EQ(proxy->singleObjectOrContainer(), row.single);
        EXPECT_EQ(proxy->container(), nullptr);
        EXPECT_EQ(proxy->singleCollection(), nullptr);
        EXPECT_EQ(proxy->singleCollectionOrContainer(), nullptr);
    }

    auto proxy = ProxyGuiActionController::create(&content, {plan});
    proxy->showProgress("Working");
    proxy->hideProgress();
    EXPECT_TRUE(proxy->addFolderTab(nullptr));
    proxy->forceRefresh();
    proxy->expandFolder(nullptr);
    proxy->selectDavObject(plan);
    proxy->showDavObject(plan);
    proxy->setCurrentAction(1);
    proxy->onQuicklook(nullptr);
    // The 1 comes back from content, where setCurrentAction stored it. These three queries reach
    // content too but are not recorded there, so the expected list holds just the nine forwarded
    // actions.
    EXPECT_EQ(proxy->currentAction(), 1);
    EXPECT_TRUE(proxy->showingSearchResults());
    EXPECT_TRUE(proxy->canCreateTab());
    EXPECT_EQ(content.calls, QStringList({"showProgress Working", "hideProgress", "addFolderTab",
                                          "forceRefresh", "expandFolder", "selectDavObject", "showDavObject",
                                          "setCurrentAction 1", "onQuicklook"}));
}

TEST_F(CommandFrameworkTest, RetainedActionKeepsItsProxyAliveAndForwards)
{
    std::weak_ptr<ProxyGuiActionController> watched;
    std::shared_ptr<RetainedGuiAction> retained;
    // A plain pointer, valid only while retained holds the action; it must not be used after the
    // reset below.
    CountingAction* command = nullptr;
    {
        auto proxy = ProxyGuiActionController::create(&content, {wrap("/Contents/Projects/plan.txt")});
        watched = proxy;
        auto action = std::make_shared<CountingAction>(proxy.get());
        command = action.get();
        retained = RetainedGuiAction::create(action);
    }
    // Both local shared pointers went with the block, so a live proxy here is owned through
    // retained alone.
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(retained->retainedController().get(), watched.lock().get());
    EXPECT_TRUE(retained->can());
    EXPECT_EQ(retained->title(), "Refresh");
    retained->invoke();
    EXPECT_EQ(command->invocations, 1);

    // Dropping the wrapper must release the proxy as well; a reference cycle between action and
    // proxy would keep watched alive.
    retained.reset();
    EXPECT_TRUE(watched.expired());
}

TEST_F(CommandFrameworkTest, ControllerOwnedByAViewIsNotRetainedAndAVanishedOneDisablesTheCommand)
{
    auto view = std::make_unique<RecordingController>();
    view->selection = {wrap("/Contents/Projects/plan.txt")};
    auto action = std::make_shared<CountingAction>(view.get());
    const auto retained = RetainedGuiAction::create(action);
    EXPECT_EQ(retained->retainedController(), nullptr);
    EXPECT_TRUE(retained->can());

    view.reset();
    EXPECT_EQ(action->controller(), nullptr);
    EXPECT_FALSE(retained->can());
    retained->invoke();
    EXPECT_EQ(action->invocations, 0);

    // A proxy over a vanished controller still has its objects, and nothing to pass calls on to.
    auto inner = std::make_unique<RecordingController>();
    auto proxy = ProxyGuiActionController::create(inner.get(), {wrap("/Contents/Projects/plan.txt")});
    inner.reset();
    // Null, false and 0 are the proxy's defaults once its controller is gone, while the object
    // list is its own and keeps its one entry.
    EXPECT_EQ(proxy->davClient(), nullptr);
    EXPECT_FALSE(proxy->addFolderTab(nullptr));
    EXPECT_EQ(proxy->currentAction(), 0);
    EXPECT_EQ(proxy->selectedObjects().size(), 1);
}

TEST_F(CommandFrameworkTest, GuardedCallsCatchFailuresLogThemAndShowTheErrorAlert)
{
    content.selection = {wrap("/Contents/Projects/plan.txt")};
    const auto platform = services.services();
    struct Case
    {
        CountingAction::Failure failure;
        const char* message;
    };
    for (const Case& row : {Case{CountingAction::Failure::Core, "The server went away"},
                            Case{CountingAction::Failure::Other, "bad state"}}) {
        VelLox::Test::LogCapture log;
        const auto before = services.alerts().requests().size();
        // One scripted answer for each guarded call below: can, title and invoke each show an
        // alert.
        for (int i = 0; i < 3; ++i)
            services.alerts().answer({});
        CountingAction action(&content, row.failure);
        EXPECT_FALSE(GuardedGuiAction::can(action, platform));
        EXPECT_EQ(GuardedGuiAction::title(action, platform, "Fallback"), "Fallback");
        GuardedGuiAction::invoke(action, platform);
        const auto& asked = services.alerts().requests();
        // Requests pile up over both rows: the first goes from 0 to 3, the second from 3 to 6.
        ASSERT_EQ(asked.size(), before + 3);
        EXPECT_EQ(asked.back().message, row.message);
        const auto errors = log.systemLog();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().level, 9);
        EXPECT_NE(errors.back().text.find(row.message), std::string::npos);
    }

    CountingAction working(&content);
    EXPECT_TRUE(GuardedGuiAction::can(working, platform));
    GuardedGuiAction::invoke(working, platform);
    EXPECT_EQ(working.invocations, 1);
}

TEST_F(CommandFrameworkTest, MenuItemsValidateAndRunAFreshCommandEachTime)
{
    const auto platform = services.services();
    int made = 0;
    int runs = 0;
    bool failing = false;
    // Reads failing when it is called, so a later change of the flag reaches commands made
    // afterwards, and counts each command in made.
    const GuardedGuiAction::Factory factory = [&]() -> std::shared_ptr<GuiAction> {
        ++made;
        auto action = std::make_shared<CountingAction>(&content, failing ? CountingAction::Failure::Core
                                                                         : CountingAction::Failure::None);
        // The aliasing constructor gives a GuiAction pointer that shares ownership with the
        // CountingAction, which lives as long as the last copy.
        return std::shared_ptr<GuiAction>(action, action.get());
    };
    QAction item("Refresh");
    GuardedGuiAction::validate(&item, factory, platform, true);
    EXPECT_FALSE(item.isEnabled());
    content.selection = {wrap("/Contents/Projects/plan.txt")};
    GuardedGuiAction::validate(&item, factory, platform, true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.text(), "Refresh");

    GuardedGuiAction::bind(
        &item,
        [&]() -> std::shared_ptr<GuiAction> {
            ++runs;
            return factory();
        },
        platform);
    item.trigger();
    item.trigger();
    EXPECT_EQ(runs, 2);
    // Two validations and two triggers, each with a command of its own: 2 + 2 = 4.
    EXPECT_EQ(made, 4);

    // A trigger whose command fails leaves through the alert, not through the event loop.
    failing = true;
    services.alerts().answer({});
    item.trigger();
    EXPECT_EQ(services.alerts().requests().size(), 1u);
}

} // namespace
} // namespace VelLox::Gui
