/*
 * Tests a registry that maps command identifiers to factories or to plain functions and asks the
 * controller afresh on each call. The fixture registers one command, onView, whose action reads
 * the selection of a RecordingController and appends to its call list, so a test sets the
 * selection, asks can, title or perform, and then reads calls. A precondition can switch commands
 * off, and failures surface as scripted alerts.
 */
#include "guilib/commands/CommandRegistry.h"
#include "guilib/commands/DavGuiAction.h"

#include "RecordingController.h"
#include "common/Exception.h"
#include "davclient/client/DavDocument.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

using Test::RecordingController;

// Applies to a selection of one; its title names the selected document; counts runs in the controller's
// call list; a selection named "broken.txt" makes every call fail.
class SingleObjectAction : public DavGuiAction
{
public:
    explicit SingleObjectAction(GuiActionController* controller) : DavGuiAction("View", controller) {}
    // The comma operator runs fail() for its exception and discards its void result; the answer
    // comes from the right-hand side.
    bool can() override { return fail(), controller() && controller()->singleSelectedObjectOnly(); }
    // Has no selection check of its own, so an empty call list after a refused perform() shows
    // that the registry asked can() first. The cast relies on the controller being the fixture's
    // RecordingController.
    void invoke() override
    {
        fail();
        static_cast<RecordingController*>(controller())->calls << "invoked";
    }
    // Returns an empty string when there is no single object; the registry then shows the title
    // from the Command instead.
    QString title() override
    {
        fail();
        const auto object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
        return object ? "View " + object->displayName() : QString();
    }

private:
    void fail() const
    {
        const auto object = controller() ? controller()->singleSelectedObjectOnly() : nullptr;
        if (object && object->displayName() == "broken.txt")
            throw VelLox::Exception("The server went away");
    }
};

class CommandRegistryTest : public ::testing::Test
{
protected:
    CommandRegistryTest()
    {
        registry.add(Command{"onView", "View", QKeySequence("Ctrl+D"), [](GuiActionController* controller) {
                                 return std::make_shared<SingleObjectAction>(controller);
                             }});
    }

    // Names are relative to /Contents/ and must be among the documents added to tree below; the
    // old selection is replaced.
    void select(const QStringList& names)
    {
        content.selection.clear();
        for (const QString& name : names)
            content.selection << GuiDavObject::createWithObject(
                tree->findKnownDocument("/Contents/" + name.toStdString()));
    }

    std::shared_ptr<DavClient::WebDavClient> tree = VelLox::Test::CachedTreeBuilder()
                                                        .add({{.path = "/Contents/plan.txt"},
                                                              {.path = "/Contents/budget.csv"},
                                                              {.path = "/Contents/broken.txt"}})
                                                        .build();
    VelLox::Test::TestServices services;
    CommandRegistry registry{services.services()};
    RecordingController content;
};

TEST_F(CommandRegistryTest, AnswersFollowTheSelectionAskedAfresh)
{
    struct Case
    {
        QStringList selection;
        bool enabled;
        QString title;
    };
    for (const Case& row :
         {Case{{}, false, "View"}, Case{{"plan.txt"}, true, "View plan.txt"},
          Case{{"plan.txt", "budget.csv"}, false, "View"}, Case{{"budget.csv"}, true, "View budget.csv"}}) {
        select(row.selection);
        EXPECT_EQ(registry.can("onView", &content), row.enabled) << row.selection.join(',').toStdString();
        EXPECT_EQ(registry.title("onView", &content), row.title);
        content.calls.clear();
        EXPECT_EQ(registry.perform("onView", &content), row.enabled);
        EXPECT_EQ(content.calls, row.enabled ? QStringList{"invoked"} : QStringList{});
    }
    const Command* view = registry.find("onView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shortcut, QKeySequence("Ctrl+D"));
}

TEST_F(CommandRegistryTest, UnknownCommandsAreDisabledAndDoNothing)
{
    select({"plan.txt"});
    EXPECT_FALSE(registry.contains("onCheckin"));
    EXPECT_EQ(registry.find("onCheckin"), nullptr);
    EXPECT_FALSE(registry.can("onCheckin", &content));
    EXPECT_FALSE(registry.perform("onCheckin", &content));
    EXPECT_EQ(registry.title("onCheckin", &content), "");
    // A command without a factory is known but cannot run: can() is false, while the title still
    // comes from the Command.
    registry.add(Command{"onEmpty", "Empty", {}, {}});
    EXPECT_FALSE(registry.can("onEmpty", &content));
    EXPECT_EQ(registry.title("onEmpty", &content), "Empty");
    EXPECT_TRUE(services.alerts().requests().empty());
}

TEST_F(CommandRegistryTest, PreconditionIsAskedFirstAndNamesTheCommand)
{
    select({"plan.txt"});
    QStringList asked;
    bool open = false;
    // asked and open are captured by reference and registry outlives them, so the precondition may
    // be called only inside this test body.
    registry.setPrecondition([&](const QString& identifier) {
        asked << identifier;
        return open;
    });
    EXPECT_FALSE(registry.can("onView", &content));
    EXPECT_FALSE(registry.perform("onView", &content));
    EXPECT_TRUE(content.calls.isEmpty());
    open = true;
    EXPECT_TRUE(registry.perform("onView", &content));
    // One question for each of the three calls: perform() asks once, whether it goes on to run or
    // not.
    EXPECT_EQ(asked, QStringList({"onView", "onView", "onView"}));
    // The title does not depend on the switch: a disabled item still reads right.
    open = false;
    EXPECT_EQ(registry.title("onView", &content), "View plan.txt");
}

TEST_F(CommandRegistryTest, FailingCommandAnswersNoKeepsItsTitleAndIsShownOnce)
{
    select({"broken.txt"});
    // One answer each for can, title and perform. perform() adds a single alert, so it does not
    // report both the check and the run.
    for (int i = 0; i < 3; ++i)
        services.alerts().answer({});
    EXPECT_FALSE(registry.can("onView", &content));
    EXPECT_EQ(registry.title("onView", &content), "View");
    EXPECT_FALSE(registry.perform("onView", &content));
    EXPECT_TRUE(content.calls.isEmpty());
    ASSERT_EQ(services.alerts().requests().size(), 3u);
    EXPECT_EQ(services.alerts().requests().back().message, "The server went away");
}

TEST_F(CommandRegistryTest, FunctionCommandsAndReplacement)
{
    int runs = 0;
    GuiActionController* seen = nullptr;
    registry.add(
        "onRefresh", "Refresh", QKeySequence::Refresh, [](GuiActionController* c) { return c != nullptr; },
        [&](GuiActionController* c) {
            seen = c;
            ++runs;
        });
    EXPECT_FALSE(registry.can("onRefresh", nullptr));
    EXPECT_FALSE(registry.perform("onRefresh", nullptr));
    EXPECT_TRUE(registry.perform("onRefresh", &content));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, &content);
    EXPECT_EQ(registry.title("onRefresh", &content), "Refresh");

    // Adding an identifier again replaces its command: the title becomes Look, and can() no longer
    // depends on what is selected.
    registry.add("onView", "Look", {}, [](GuiActionController*) { return true; }, {});
    EXPECT_EQ(registry.title("onView", &content), "Look");
    EXPECT_TRUE(registry.can("onView", &content));
    // onView is listed once, and after onRefresh although the fixture added it first.
    EXPECT_EQ(registry.identifiers(), QStringList({"onRefresh", "onView"}));
}

} // namespace
} // namespace VelLox::Gui
