// The tag views with large inputs, offscreen and without a server: the pop-up tag table with 20 pick-list
// rows of 5,000 choices each (refresh, first paint, opening one pop-up, one keystroke's validation), and the
// Details tab of a document carrying 300 tags, one of them with 2,000 values (build, relayout after a width
// change). Each figure is the best of RUNS.
//   vellox_tag_views_bench [RUNS]      (default 3)
#include "BenchClock.h"
#include "BenchSession.h"
#include "app/details/DetailCommonTagViewBase.h"
#include "app/details/DetailGroupedTagView.h"
#include "app/details/DetailTabDetails.h"
#include "app/tags/SetTagsController.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using namespace VelLox;

// Together the pick lists hold 20 * 5,000 = 100,000 choices.
constexpr int PickLists = 20;
constexpr int Choices = 5000;
constexpr int DetailTags = 300;
constexpr int ManyValues = 2000;

// Builds the pick lists first, then the plain text tags, 320 definitions in all. The names are
// zero-padded, and main builds the same names again to address them, so both formats must change
// together.
Properties::PropertyDefList definitions()
{
    Properties::PropertyDefList list;
    for (int i = 0; i < PickLists; ++i) {
        // Each pick list gets a type object of its own, so no list can profit from work done on
        // another's choices.
        auto type = Properties::PickListType::createSingle();
        // Five padded digits give Choice 00000 to Choice 04999, which takes in the 02500 and 01234
        // that main uses.
        for (int c = 0; c < Choices; ++c)
            type->addValue("", fmt::format("Choice {:05}", c), "", true);
        list.push_back(std::make_shared<Properties::PropertyDef>(fmt::format("VELLOX:/Pick{:02}", i),
                                                                 fmt::format("Pick list {:02}", i), type, true, true,
                                                                 true, true, true, "", "", "", 1, 1, 0, "", false));
    }
    // Tag000, which main gives its many values, differs from the other tags by the -1 where they
    // have 1.
    for (int i = 0; i < DetailTags; ++i)
        list.push_back(std::make_shared<Properties::PropertyDef>(
            fmt::format("VELLOX:/Tag{:03}", i), fmt::format("Tag {:03}", i), Properties::StringPropertyType::create(),
            true, true, true, true, true, "", "", "", i == 0 ? -1 : 1, 1, 0, "", false));
    return list;
}

// Runs prepare off the clock before each timed call and returns the shortest time in seconds. What
// the two callables capture by reference lives on between runs and after the last one, and main
// builds on that.
double best(int runs, const std::function<void()>& prepare, const std::function<void()>& measured)
{
    double result = 1e9;
    for (int run = 0; run < runs; ++run) {
        prepare();
        const auto start = Bench::Clock::now();
        measured();
        result = std::min(result, Bench::secondsSince(start));
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const int runs = argc > 1 ? std::stoi(argv[1]) : 3;
    const fs::path work = fs::temp_directory_path() / fmt::format("vellox-tagviews-bench-{}", ::getpid());
    Bench::isolateHome(work);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Bench::ConnectionServices services;
    Gui::GuiDavClient connection(services.services);
    connection.setHost("127.0.0.1", "Offline", 9, 0, "alice", "alice", false, false, false);
    // No server is asked for anything: the services and tag definitions are put into the client by
    // hand, before the table or the document is made.
    connection.client()->setServices(DavClient::ClientServices::create());
    connection.client()->setMetaTagDefList(definitions());

    // Declared outside the measurements because the table of the last refresh run is the one
    // painted, opened and typed into afterwards.
    std::unique_ptr<App::SetTagsController> table;
    const double refresh = best(
        runs,
        [&] {
            // Replacing the table here keeps its construction, and the destruction of the one
            // before, out of the refresh time.
            table = std::make_unique<App::SetTagsController>(services.services);
            table->resize(700, 600);
            table->setConnection(&connection);
        },
        [&] {
            // Adds one row per pick list, each already holding a choice from the middle of its
            // list; i = 3 gives VELLOX:/Pick03.
            for (int i = 0; i < PickLists; ++i)
                table->addTag(QString::asprintf("VELLOX:/Pick%02d", i), QStringLiteral("Choice 02500"), false);
        });
    // Hiding first makes each run go through show() again; grab() then renders at once instead of
    // waiting for a paint event.
    const double paint = best(
        runs, [&] { table->hide(); }, [&] {
            table->show();
            table->grab();
        });
    // The editor left open by the run before is closed first, otherwise edit() would find it there
    // and have nothing to build. The first run has none to close.
    const double popup = best(
        runs, [&] { table->table()->closePersistentEditor(table->table()->model()->index(3, 1)); },
        [&] {
            table->table()->edit(table->table()->model()->index(3, 1));
            // Events posted while the editor opens are handled inside the timed part.
            QCoreApplication::processEvents();
        });
    // Calls the table's text handler directly for row 5, column 1, with no editor opened and no
    // key event sent, so only the handler's work is timed.
    const double keystroke = best(
        runs, [] {}, [&] { table->table()->editorTextChanged(5, 1, QStringLiteral("Choice 01234")); });
    std::printf("pop-up tag table, %d pick lists of %d choices: refresh %.4f s, first paint %.4f s, "
                "open one pop-up %.4f s, one keystroke's validation %.6f s\n",
                PickLists, Choices, refresh, paint, popup, keystroke);

    auto document = connection.client()->getDocument("/Contents/Many tags.txt");
    document->setProperty(std::string("DAV:/version-name"), DavClient::StringPropertyValue::create("4"));
    // Starts at 1 because Tag000 is filled separately below.
    for (int i = 1; i < DetailTags; ++i)
        document->setProperty(fmt::format("VELLOX:/Tag{:03}", i),
                              DavClient::StringPropertyValue::create(fmt::format("Value of tag {}", i)));
    {
        // The values go straight into the property container, one entry each under the same name,
        // so the document's mutex is held here. The block releases it before the document is
        // wrapped and shown.
        std::lock_guard lock(document->propertyMutex());
        for (int v = 0; v < ManyValues; ++v)
            document->getProperties().emplace(DavClient::PropertyName("VELLOX:/Tag000"),
                                              DavClient::PropertyValue(fmt::format("Value number {} of many", v)));
    }
    const auto object = Gui::GuiDavObject::createWithObject(document);
    std::unique_ptr<App::DetailTabDetails> details;
    // Each run loads a new tab, so no rows from an earlier run are there to be used again. The
    // last tab stays for the relayout.
    const double build = best(
        runs, [&] { details = std::make_unique<App::DetailTabDetails>(); }, [&] {
            details->reloadWithDavObject(object, &connection);
            details->view()->resize(480, 800);
            details->view()->show();
            details->groupedView()->view()->show();
            // Layout and paint events posted by the resize and show calls would otherwise run
            // after the clock was read.
            QCoreApplication::processEvents();
        });
    // Starts at the width the build left and flips before each run: 360, 480, 360 for three runs.
    // Resizing to the width already set would cause no relayout.
    int width = 480;
    const double relayout = best(
        runs, [&] { width = width == 480 ? 360 : 480; }, [&] {
            details->view()->resize(width, 800);
            QCoreApplication::processEvents();
        });
    std::printf("Details tab, %d tags, one with %d values: build %.4f s, relayout after a width change %.4f s "
                "(%d rows)\n",
                DetailTags, ManyValues, build, relayout, details->groupedView()->model()->rowCount());
    fs::remove_all(work);
    return 0;
}
