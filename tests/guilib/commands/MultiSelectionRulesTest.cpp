/*
 * Checks which multi-object commands a mixed selection allows, and the per-kind counters behind
 * the answer. SetUp brings objects into known states through the session and files them under
 * short names; each test puts some of them into a RecordingController, whose client is either the
 * session's or null. The counters test calls the processor directly with one counters object to
 * see how single answers add up.
 */
#include "guilib/commands/MultiObjectCanRules.h"

#include "../browser/GuiSession.h"
#include "RecordingController.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"

#include <gtest/gtest.h>

#include <map>

namespace VelLox::Gui {
namespace {

// P a readable folder; D a checked-in document; O a document checked out to the user; V1, V2 two versions.
class MultiSelectionRulesTest : public Test::GuiSession
{
protected:
    // Order matters: o.txt is uploaded before it is checked out, and both files exist before their
    // objects are looked up and refreshed.
    void SetUp() override
    {
        GuiSession::SetUp();
        upload(base + "d.txt", "d");
        upload(base + "o.txt", "o");
        checkout(base + "o.txt");
        objects["P"] = object("/Contents/Projects/");
        objects["D"] = object(base + "d.txt");
        objects["O"] = object(base + "o.txt");
        const auto plan = object("/Contents/Projects/plan.txt");
        for (const auto& [name, read] : objects)
            gui->forceBasicUpdate(read);
        gui->forceVersionsUpdate(plan);
        // The version list and check-out state read below come from the updates requested above,
        // so settle() has to succeed first.
        ASSERT_TRUE(settle());
        const auto document = plan->asDocument();
        ASSERT_GE(document->versionCount(), 2);
        objects["V1"] = document->version(0);
        objects["V2"] = document->version(1);
        ASSERT_TRUE(gui->isObjectCheckedOutToUs(objects["O"]));
    }

    // at() throws for a name that is not in the map, so a typing slip in a table fails the test
    // instead of selecting nothing.
    QList<GuiDavObjectPtr> selection(const QStringList& names)
    {
        QList<GuiDavObjectPtr> list;
        for (const QString& name : names)
            list << objects.at(name.toStdString());
        return list;
    }

    std::map<std::string, GuiDavObjectPtr> objects;
    Gui::Test::RecordingController controller;
};

TEST_F(MultiSelectionRulesTest, SelectionsByRule)
{
    struct Case
    {
        QStringList selection;
        bool connected;
        bool view, checkout, checkin, cancel;
    };
    // A folder counts for check-in and undo check-out only through the connection's own answer.
    const bool folderCheckin = gui->canCheckinObject(objects["P"]);
    const bool folderCancel = gui->canUncheckoutObject(objects["P"]);
    const Case cases[] = {
        {{}, true, false, false, false, false},
        {{"P"}, true, true, true, folderCheckin, folderCancel},
        {{"D"}, true, true, true, false, false},
        {{"V1", "V2"}, true, false, false, false, false},
        {{"V1", "D"}, true, true, true, false, false},
        {{"O"}, true, true, false, true, true},
        {{"O", "D"}, true, true, true, true, true},
        {{"P", "O"}, true, true, true, true, true},
        // Without a connection only the kind rules decide.
        {{"P"}, false, true, true, false, false},
        {{"D", "O"}, false, false, false, false, false},
        {{"V1"}, false, false, false, false, false},
    };
    // Mixed rows show that one fitting object can be enough: O alone refuses check-out but O with
    // D allows it, and D alone refuses check-in but O with D allows that too.
    for (const Case& c : cases) {
        controller.selection = selection(c.selection);
        controller.client = c.connected ? gui.get() : nullptr;
        const std::string label = c.selection.join(",").toStdString() + (c.connected ? "" : " offline");
        EXPECT_EQ(MultiObjectCanView::processWithController(&controller), c.view) << label;
        EXPECT_EQ(MultiObjectCanCheckout::processWithController(&controller), c.checkout) << label;
        EXPECT_EQ(MultiObjectCanCheckin::processWithController(&controller), c.checkin)
            << label << " check-in";
        EXPECT_EQ(MultiObjectCanCancelCheckout::processWithController(&controller), c.cancel) << label;
    }
}

TEST_F(MultiSelectionRulesTest, CountersByKind)
{
    controller.client = gui.get();
    controller.selection = selection({"P", "D", "V1", "V2"});
    MultiObjectCanView view;
    MultiObjectCanCounters counters;
    // All four objects answer yes, yet the verdict is false: two versions in one selection rule
    // out viewing, as in the V1, V2 row above.
    EXPECT_FALSE(MultiObjectCanProcessor::process(view, &controller, counters));
    EXPECT_EQ(counters.yes, 4);
    EXPECT_EQ(counters.no, 0);
    EXPECT_EQ(counters.foldersYes, 1);
    EXPECT_EQ(counters.filesYes, 1);
    EXPECT_EQ(counters.versionsYes, 2);

    MultiObjectCanCheckin checkin;
    controller.selection = selection({"P", "D", "V1", "O"});
    // The counters object still holds the last results; a total of 4 and not 8 shows that
    // process() starts from zero. O is the file that says yes, D the one that says no, and the
    // folder's answer depends on the connection, so only its sum is checked.
    EXPECT_TRUE(MultiObjectCanProcessor::process(checkin, &controller, counters));
    EXPECT_EQ(counters.yes + counters.no, 4);
    EXPECT_EQ(counters.filesYes, 1);
    EXPECT_EQ(counters.filesNo, 1);
    EXPECT_EQ(counters.versionsNo, 1);
    EXPECT_EQ(counters.foldersYes + counters.foldersNo, 1);

    controller.selection.clear();
    // An empty selection gives false and clears the counters too.
    EXPECT_FALSE(MultiObjectCanProcessor::process(checkin, &controller, counters));
    EXPECT_EQ(counters.yes + counters.no + counters.foldersYes + counters.versionsNo, 0);
}

} // namespace
} // namespace VelLox::Gui
