// The tag-definition editor with a large definition file, offscreen and without a server: 2,000 tags in
// 200 groups and one tag with a 5,000-value pick list. Figures: loading the working copy, a rebuild of the
// hierarchy, selecting the pick-list tag, applying it (checks, the document rewritten, read back as the
// server's reader reads it) and one drag in the pick-list table. Each figure is the best of RUNS.
//   vellox_metatag_editor_bench [TAGS] [GROUPS] [VALUES] [RUNS]      (defaults 2000, 200, 5000 and 3)
#include "BenchClock.h"
#include "app/tagdefs/MetatagMaintenanceController.h"
#include "app/tagdefs/MetatagOutlineModel.h"
#include "app/tagdefs/PicklistTableModel.h"
#include "common/XML_Document.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

using namespace VelLox;

// Builds the definition file in memory: the pick list first, then the groups, then the tags that
// refer to both by name.
std::string definitions(int tags, int groups, int values)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vl:metatags xmlns:vl=\"VELLOX:MetaTags\">\n";
    text += "  <vl:picklist name=\"Big\">\n    <vl:type><vl:string/></vl:type>\n";
    // The number is padded to five digits, so sorting the values as text gives the same order as
    // sorting by number up to 99999.
    for (int i = 0; i < values; ++i)
        text += fmt::format("    <vl:value>Value {:05}</vl:value>\n", i);
    text += "  </vl:picklist>\n";
    // Makes two levels: every tenth group is a root and the others hang under the root of their
    // ten. Group 27 gets the parent 27 - 7 = 20, and group 20 gets an empty parent. 200 groups
    // give 20 roots with 9 children each.
    for (int g = 0; g < groups; ++g)
        text += fmt::format(
            "  <vl:group group=\"RAZEZE:/G{0}\" displayname=\"Group {0}\" parentgroups=\"{1}\"/>\n", g,
            g % 10 == 0 ? std::string() : fmt::format("RAZEZE:/G{}", g - g % 10));
    // Tags are dealt out to the groups in turn, 10 to each with the defaults. Only tag 0 uses the
    // pick list, and it lies in group 0; main looks it up by its display name.
    for (int t = 0; t < tags; ++t)
        text += fmt::format("  <vl:metatag tag=\"RAZEZE:/T{0}\" displayname=\"Tag {0}\" type=\"{1}\" "
                            "parentgroups=\"RAZEZE:/G{2}\"/>\n",
                            t, t == 0 ? "Big" : "builtin:string", t % groups);
    return text + "</vl:metatags>\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Set only when the caller has not chosen a platform, so a run can also be watched on a real
    // display. It must come before QApplication, which picks the platform plugin when it is
    // constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int tags = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 200;
    const int values = argc > 3 ? std::atoi(argv[3]) : 5000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    QTemporaryDir folder;
    {
        // The enclosing block closes the stream, so the whole file is on disk before an editor
        // loads it.
        std::ofstream out(folder.filePath("UserTags.xml").toStdString(), std::ios::binary);
        out << definitions(tags, groups, values);
    }
    double load = std::numeric_limits<double>::max();
    double rebuild = load, select = load, apply = load, drag = load;
    // Each run gets a new window and editor, so no run starts from the state the last one left.
    for (int run = 0; run < runs; ++run) {
        QWidget window;
        window.resize(1000, 700);
        auto* editor = new App::MetatagMaintenanceController(Platform::Services{}, &window);
        auto file = App::MetatagFile::create();
        file->fileName = "UserTags.xml";
        // The entry is made by hand, under the name of the file written above, since no server is
        // there to supply one.
        editor->getMetatagFiles()["UserTags.xml"] = file;
        editor->show();

        auto start = Bench::Clock::now();
        editor->loadFromFolder(folder.path());
        load = std::min(load, Bench::secondsSince(start));

        start = Bench::Clock::now();
        editor->buildGroupHierarchy();
        rebuild = std::min(rebuild, Bench::secondsSince(start));

        auto* model = editor->outlineModel();
        // The search is recursive because the tag lies below its group, and exact so that only the
        // full name "Tag 0" matches. It stops at the first hit.
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, "Tag 0", 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return 1;
        // Opened before the clock starts, so expanding the group is not charged to the selection.
        editor->groupNamesTableView()->expand(found.front().parent());
        start = Bench::Clock::now();
        editor->groupNamesTableView()->selectionModel()->select(
            found.front(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Runs inside the timing, so work that the selection only posted to the event loop is
        // counted too.
        application.processEvents();
        select = std::min(select, Bench::secondsSince(start));

        start = Bench::Clock::now();
        // Nothing was edited, so the pending state is set by hand before the changes are copied.
        editor->setChangesPending(true);
        if (!editor->copyChangesToXML())
            return 2;
        const std::string bytes = file->xmlDoc->toBytes(XML_Document::Layout::Pretty);
        // The return codes tell the failures apart: 1 for a tag not found, 2 for changes that
        // could not be copied, 3 when this check yields 0.
        if (App::checkDefinitions(bytes) == 0)
            return 3;
        apply = std::min(apply, Bench::secondsSince(start));

        start = Bench::Clock::now();
        // Comes after the apply step, so the moved row, which goes from the top to position 2500
        // with the defaults, is not in the document measured there.
        editor->picklistModel()->moveRow(0, values / 2);
        application.processEvents();
        drag = std::min(drag, Bench::secondsSince(start));
        // The window is the editor's parent, but deleting the child first is allowed: it removes
        // itself from the parent, so the window does not delete it again.
        delete editor;
    }
    fmt::print("{} tags in {} groups, pick list of {} values, best of {} runs\n", tags, groups, values, runs);
    fmt::print("load {:.3f} s\nhierarchy rebuild {:.3f} s\nselect pick-list tag {:.3f} s\napply {:.3f} s\n"
               "drag {:.3f} s\n",
               load, rebuild, select, apply, drag);
    return 0;
}
