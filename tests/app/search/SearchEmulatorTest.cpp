/*
 * Runs searches and saves views against an emulated server, and checks both what the user sees and
 * what was sent. A typical test makes a data source, gives it a search, starts it and waits until
 * the results have finished before reading rows, status text or alerts. The emulator's request log
 * and its faults are shared state: a test that counts requests clears the log first, and a fault
 * is added just before the step it should hit. Answers to alerts are likewise scripted before the
 * call that raises them.
 */
#include "GuiSession.h"
#include "guilib/commands/RecordingController.h"

#include "app/search/AdvancedSearchController.h"
#include "app/search/GetSearchNameDialogController.h"
#include "app/search/SavedSearchListViewController.h"
#include "app/search/SearchDataSource.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/search/SearchResults.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using DavClient::SearchConditionFactory;

class SearchEmulatorTest : public Gui::Test::GuiSession
{
protected:
    // The source works on /Contents/ and reports to the fixture's delegate, which plays the pane.
    // Changing delegate.hidden therefore changes which results the source may show.
    std::shared_ptr<SearchDataSource> dataSource()
    {
        return SearchDataSource::create(services.services(), gui.get(), folder("/Contents/"), &delegate);
    }
    // The limit is set explicitly so that the tests can work out the numbers that follow from it,
    // such as 500 after one "More".
    static std::shared_ptr<DavClient::SavedSearch> customerSearch()
    {
        auto search = DavClient::SavedSearch::create();
        search->addCriteria("VELLOX:/Customer", DavClient::StringSearchCriteriaData::create(
                                                    SearchConditionFactory::create("contains"), "acme"));
        search->setResultLimit(250);
        return search;
    }
    // Keeps the order in which the requests arrived and skips other methods, since loading folders
    // or views also talks to the emulator.
    static std::vector<std::string> searchBodies()
    {
        std::vector<std::string> bodies;
        for (const auto& request : s_emulator->requests())
            if (request.method == "SEARCH")
                bodies.push_back(request.body);
        return bodies;
    }
    // Both halves are needed: a search that has not started is not running either, so without
    // hasStarted a wait could end before anything happened. For a repeated run the wait relies on
    // the start call having already reset this state.
    static bool finished(const SearchDataSource& source)
    {
        return source.searchResults()->hasStarted() && !source.searchResults()->isRunning();
    }
};

TEST_F(SearchEmulatorTest, MoreRunsAgainWithTwiceTheLimit)
{
    auto source = dataSource();
    source->setSearch(customerSearch());
    // Drops what the set-up sent, so that the three bodies counted below come from this search and
    // its two repeats.
    s_emulator->clearRequests();
    source->startSearch();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    EXPECT_TRUE(source->searchResults()->didSucceed());
    EXPECT_EQ(source->searchTreeViewItem()->childCount(), 2);
    // Each "More" doubles the limit of the run before it, not the first one: 250 becomes 500, then
    // 1000. With the first run that makes three requests.
    for (int round = 0; round < 2; ++round) {
        source->searchControlsMore(source->searchControls());
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    }
    const auto bodies = searchBodies();
    ASSERT_EQ(bodies.size(), 3u);
    // Matching from the end of the opening tag to the start of the closing one pins the whole
    // number: 250 would not be found in 2500.
    EXPECT_NE(bodies[0].find("nresults>250<"), std::string::npos);
    EXPECT_NE(bodies[1].find("nresults>500<"), std::string::npos);
    EXPECT_NE(bodies[2].find("nresults>1000<"), std::string::npos);
    EXPECT_NE(bodies[0].find("Customer"), std::string::npos);
}

// The status counts the rows the pane shows: a result it does not display (a name beginning with ".")
// is not promised by the count.
TEST_F(SearchEmulatorTest, TheStatusCountsOnlyTheResultsThePaneShows)
{
    auto source = dataSource();
    source->setSearch(customerSearch());
    // Runs the same source again, so each block below sees the results filtered by the names
    // hidden at that time.
    const auto run = [&] {
        source->startSearch();
        return VelLox::Test::waitUntil([&] { return finished(*source); });
    };
    ASSERT_TRUE(run());
    // This is the number of results the server returned. The status text, in contrast, follows the
    // rows that remain after hiding.
    ASSERT_EQ(source->searchResults()->count(), 2);
    EXPECT_EQ(source->statusMessage().value_or(QString()), "Found 2 files or folders");
    EXPECT_EQ(source->statusTooltip().value_or(QString()), "");
    // The names are noted from the first run because the delegate hides by name and the later
    // blocks hide exactly these two.
    const QString first = source->searchResults()->davObjectAtIndex(0)->baseName();
    const QString second = source->searchResults()->davObjectAtIndex(1)->baseName();

    // Two results less one hidden leave one row, which also switches the status to the singular.
    // The tooltip accounts for the missing one.
    delegate.hidden = {first};
    ASSERT_TRUE(run());
    EXPECT_EQ(source->searchTreeViewItem()->childCount(), 1);
    EXPECT_EQ(source->statusMessage().value_or(QString()), "Found 1 file or folder");
    EXPECT_EQ(source->statusTooltip().value_or(QString()),
              "1 result is not shown: hidden items are not listed");

    // With both hidden the status reads as if nothing had matched, and the tooltip is the one
    // place that still tells of the 2 results.
    delegate.hidden = {first, second};
    ASSERT_TRUE(run());
    EXPECT_EQ(source->searchTreeViewItem()->childCount(), 0);
    EXPECT_EQ(source->statusMessage().value_or(QString()), "No files or folders found");
    EXPECT_EQ(source->statusTooltip().value_or(QString()),
              "2 results are not shown: hidden items are not listed");
    delegate.hidden.clear();
}

TEST_F(SearchEmulatorTest, AFailedSearchShowsTheServersOwnError)
{
    auto source = dataSource();
    source->setSearch(customerSearch());
    // Scripted along with the answer before the start, because the alert comes up while the test
    // waits for the search to finish.
    s_emulator->addFault({.method = "SEARCH", .status = 500, .message = "Search index offline"});
    services.alerts().answer({});
    source->startSearch();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto& alert = services.alerts().requests()[0];
    EXPECT_EQ(alert.title, "Search Failed");
    EXPECT_FALSE(alert.message.contains(QLatin1String("timed out")));
    // The status line and the alert share one text: the alert starts with the results' message and
    // may go on after it.
    EXPECT_EQ(source->statusMessage().value_or(QString()), source->searchResults()->statusMessage());
    EXPECT_TRUE(alert.message.startsWith(source->searchResults()->statusMessage()));
}

TEST_F(SearchEmulatorTest, AQuickSearchStartsOnceWhenThePaneAsks)
{
    auto source = dataSource();
    // Setting a search must not send it. The request is expected when the tree item is asked for
    // its contents.
    source->setSearch(gui->client()->createQuickSearch("plan"));
    s_emulator->clearRequests();
    // Waits out the full 200 ms, as the condition is never true, so that a search started on its
    // own would show up in the log.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(searchBodies().empty());
    // Asked twice before the reply and once more after it, the source must still have sent a
    // single request. A pane may ask for an update repeatedly, so a second one must not restart
    // the search.
    source->searchTreeViewItem()->requestClientUpdate();
    source->searchTreeViewItem()->requestClientUpdate();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    source->searchTreeViewItem()->requestClientUpdate();
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(searchBodies().size(), 1u);
    EXPECT_EQ(source->title(), "Search: Folder Contents for \"plan\"");
}

// A search lists a found document itself, not the folder it is in (whose other documents do not match).
TEST_F(SearchEmulatorTest, AQuickSearchListsTheFoundDocumentNotItsFolder)
{
    // The blank and the ampersand make the folder name differ from its form in a URL and in XML,
    // so the result must be matched back to the right object through both.
    mkcol(base + "Phase 4 & 5/");
    upload(base + "Phase 4 & 5/ampkick-minutes.txt", "minutes");
    upload(base + "Phase 4 & 5/unrelated.txt", "other");
    ASSERT_TRUE(folder(base + "Phase 4 & 5/"));
    // A found folder is still a folder row, which opens onto its contents.
    const std::pair<const char*, const char*> cases[] = {{"ampkick", "ampkick-minutes.txt"},
                                                         {"Phase 4", "Phase 4 & 5"}};
    // "ampkick" occurs in one file's name and "Phase 4" in the folder's name. The files also have
    // "Phase 4" in their paths, yet the folder must be the single row, so matching on the path
    // would fail here.
    for (const auto& [text, found] : cases) {
        SCOPED_TRACE(text);
        auto source = SearchDataSource::create(services.services(), gui.get(), folder(base), &delegate);
        source->setSearch(gui->client()->createQuickSearch(text));
        source->startSearch();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
        QStringList names;
        for (int i = 0; i < source->searchTreeViewItem()->childCount(); ++i)
            names << source->searchTreeViewItem()->childAtIndex(i)->rootDavObject()->baseName();
        // Comparing the whole list also proves that unrelated.txt stays out.
        EXPECT_EQ(names, QStringList{QString::fromUtf8(found)});
        ASSERT_EQ(source->searchTreeViewItem()->childCount(), 1);
        // The second case is the folder and has to open; the first is a document and must not.
        EXPECT_EQ(source->searchTreeViewItem()->childAtIndex(0)->expandable(),
                  QString::fromUtf8(found).startsWith("Phase"));
    }
}

TEST_F(SearchEmulatorTest, SavedViewsAreStoredAndARefusedUpdateKeepsTheEdits)
{
    auto source = dataSource();
    AdvancedSearchController* panel = source->searchControls();
    // A new panel starts with one criterion, edited as text. The cast gives null for another kind
    // of editor, and the assertion then stops the test before the pointer is used.
    auto* editor =
        dynamic_cast<StringCriteriaView*>(panel->defController().criteriaItems().at(0)->criteriaDataView());
    ASSERT_TRUE(editor);
    editor->valueEdit()->setText(QStringLiteral("plan"));
    panel->defController().setQueryName(QStringLiteral("Plans"));
    // onSave returns when the save is over, so the list and the current search can be read
    // straight away without a wait.
    panel->defController().onSave(true);
    const auto list = gui->client()->getSavedSearchList();
    ASSERT_TRUE(list);
    const auto stored = panel->defController().currentSearch();
    ASSERT_TRUE(stored);
    // Compares pointers: the list must hold the very object that the tab edits, and hold it once.
    // A copy of it would be counted as 0.
    EXPECT_EQ(std::count(list->begin(), list->end(), stored), 1);

    // The text is set from code, so the buttons are brought up to date by hand before the test
    // looks at them.
    editor->valueEdit()->setText(QStringLiteral("plans"));
    panel->updateButtons();
    EXPECT_TRUE(panel->updateViewButton()->isEnabled());
    // Taken before the update so that the stored value can be compared with it after the refusal.
    const auto before = stored->getCriteria()[0]->getCriteriaData()->getValue();
    // The update's check-out is refused; the folder's refresh after the save may still be on its way.
    s_emulator->addFault({.method = "CHECKOUT",
                          .path = "/Home/alice/.views/*",
                          .status = 403,
                          .message = "Forbidden by policy",
                          .times = 1});
    services.alerts().answer({});
    panel->onUpdate();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    // A 403 is shown with this fixed text rather than the phrase the server sent, unlike the
    // search error with status 500 above.
    EXPECT_EQ(services.alerts().requests()[0].message, "Only administrators can edit global views");
    // The stored view is as it was and the tab keeps its edits, still to be saved.
    EXPECT_EQ(stored->getCriteria()[0]->getCriteriaData()->getValue(), before);
    EXPECT_EQ(editor->valueEdit()->text(), "plans");
    EXPECT_TRUE(panel->updateViewButton()->isEnabled());
}

TEST_F(SearchEmulatorTest, AResultsContextMenuOffersItsFolderFirst)
{
    // Stands in for the pane and remembers the object it was asked to show. It is declared before
    // the source, which holds a pointer to it.
    struct Pane : Gui::Test::DisplayingDelegate
    {
        void showEnclosingFolderForDavObject(const Gui::GuiDavObjectPtr& object) override { shown = object; }
        Gui::GuiDavObjectPtr shown;
    } pane;
    auto source = SearchDataSource::create(services.services(), gui.get(), folder("/Contents/"), &pane);
    auto byName = DavClient::SavedSearch::create();
    byName->addCriteria("DAV:/displayname", DavClient::StringSearchCriteriaData::create(
                                                SearchConditionFactory::create("contains"), "plan"));
    source->setSearch(byName);
    source->startSearch();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return finished(*source); }));
    ASSERT_GT(source->searchTreeViewItem()->childCount(), 0);
    // A result of the search, or any document the pane may have selected among them.
    const Gui::GuiDavObjectPtr result = object("/Contents/Projects/plan.txt");
    ASSERT_TRUE(result);
    Gui::Test::RecordingController controller;
    // The menu goes by the controller's selection and not by the rows found, so the object is put
    // there directly.
    controller.selection = {result};
    QMenu menu;
    menu.addAction(QStringLiteral("Existing"));
    source->updateContextMenu(&menu, &controller);
    // The new entry goes in front of the one already there: 1 + 1 = 2 actions, with the enclosing
    // folder at index 0.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Open Enclosing Folder");
    menu.actions()[0]->trigger();
    // Menu items run after the menu's own event.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(pane.shown, result);

    // A selected folder is opened itself, so its entry has another label.
    QMenu folderMenu;
    controller.selection = {folder("/Contents/Projects/")};
    source->updateContextMenu(&folderMenu, &controller);
    EXPECT_EQ(folderMenu.actions().value(0)->text(), "Open Folder");
    // More than one selected: no entry.
    QMenu twoMenu;
    controller.selection = {result, folder("/Contents/Projects/")};
    source->updateContextMenu(&twoMenu, &controller);
    EXPECT_TRUE(twoMenu.actions().isEmpty());
}

TEST_F(SearchEmulatorTest, ATabClosedMidSearchHearsNothingMore)
{
    // The reply is held back for 0.5 s and the wait below lasts 0.9 s, so the answer arrives when
    // the source is already gone.
    s_emulator->addFault({.action = "stall", .method = "SEARCH", .seconds = 0.5});
    auto source = dataSource();
    source->setSearch(customerSearch());
    source->startSearch();
    // If the search were already over here, closing the tab would prove nothing.
    ASSERT_TRUE(source->searchResults()->isRunning());
    // Gives up the test's hold on the source while its request is still out. A late reply must
    // neither reach it nor raise an alert.
    source.reset();
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(900));
    EXPECT_TRUE(services.alerts().requests().empty());
}

// "Save View..." as the user goes: Escape in the name dialog stores nothing; a name and OK store one view
// and name the tab; the same name again rewrites that view in place instead of making a second one.
TEST_F(SearchEmulatorTest, SaveViewStoresOnceAndTheSameNameRewritesIt)
{
    auto source = dataSource();
    AdvancedSearchController* panel = source->searchControls();
    // The window borrows the panel's view so that real clicks and keys reach visible widgets. It
    // is destroyed before the source, and a widget deletes its children, so the view is taken out
    // again at the end of the test.
    QWidget window;
    window.resize(900, 400);
    panel->view()->setParent(&window);
    window.show();
    auto* editor =
        dynamic_cast<StringCriteriaView*>(panel->defController().criteriaItems().at(0)->criteriaDataView());
    ASSERT_TRUE(editor);
    editor->valueEdit()->setText(QStringLiteral("budget"));
    const auto list = gui->client()->getSavedSearchList();
    ASSERT_TRUE(list);
    // Walks the list anew at each call and so sees views saved in between. It collects the matches
    // instead of stopping at the first, because a duplicate is what the test looks for.
    const auto named = [&list] {
        std::vector<std::shared_ptr<DavClient::SavedSearch>> found;
        for (const auto& view : *list)
            if (view->getName() == "Budget")
                found.push_back(view);
        return found;
    };
    // The click returns while the dialog is still open, so the test can go on to type into it.
    const auto openDialog = [panel] {
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        return panel->nameDialog();
    };
    // The panel reports no dialog once it has closed. The old pointer must not be used after this,
    // which is why each round fetches a new one. The 5 seconds are an upper limit; the wait ends
    // as soon as the dialog is gone.
    const auto dialogGone = [panel] {
        return QTest::qWaitFor([panel] { return !panel->nameDialog(); }, 5000);
    };

    GetSearchNameDialogController* dialog = openDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Budget"));
    QTest::keyClick(dialog->nameEdit(), Qt::Key_Escape);
    ASSERT_TRUE(dialogGone());
    EXPECT_TRUE(named().empty());
    EXPECT_EQ(panel->queryName(), "");

    // Typing the full name again shows that the cancelled round left nothing behind in the field:
    // leftover text would give a different name and the count below would be 0.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Budget"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone());
    ASSERT_EQ(named().size(), 1u);
    EXPECT_EQ(panel->queryName(), "Budget");
    EXPECT_TRUE(panel->deleteButton()->isEnabled());

    editor->valueEdit()->setText(QStringLiteral("budgets"));
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    // The dialog comes up with the tab's current name, so OK without typing saves under "Budget"
    // again.
    EXPECT_EQ(dialog->nameEdit()->text(), "Budget");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone());
    const auto views = named();
    ASSERT_EQ(views.size(), 1u);
    // One view remains and it carries the new value, so the save replaced its criteria. With
    // nothing left unsaved, the update button is off.
    EXPECT_EQ(views[0]->getCriteria().at(0)->getCriteriaData()->getValue(), "budgets");
    EXPECT_FALSE(panel->updateViewButton()->isEnabled());
    // Must come before the window goes out of scope, otherwise the window would delete a view that
    // belongs to the panel.
    panel->view()->setParent(nullptr);
}

TEST_F(SearchEmulatorTest, TheWindowKeepsServingEventsWhileAViewIsSaved)
{
    auto source = dataSource();
    AdvancedSearchController* panel = source->searchControls();
    auto* editor =
        dynamic_cast<StringCriteriaView*>(panel->defController().criteriaItems().at(0)->criteriaDataView());
    ASSERT_TRUE(editor);
    editor->valueEdit()->setText(QStringLiteral("plan"));
    panel->defController().setQueryName(QStringLiteral("Slow save"));
    s_emulator->addFault({.action = "stall", .method = "PUT", .seconds = 0.6});
    // The timer fires on this thread every 10 ms, so it can tick just while the event loop runs.
    // The 0.6 s stall leaves room for about 60 ticks; asking for more than 20 allows for a slow
    // machine.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // Returns after the stalled upload has ended, so the ticks counted are those that came during
    // the save.
    panel->defController().onSave(true);
    timer.stop();
    // A save on the main thread would have let no tick through during the stalled upload.
    EXPECT_GT(ticks, 20);
    const auto list = gui->client()->getSavedSearchList();
    EXPECT_EQ(std::count(list->begin(), list->end(), panel->defController().currentSearch()), 1);
}

TEST_F(SearchEmulatorTest, ARenameTheServerRefusesKeepsTheOldName)
{
    auto view = DavClient::SavedSearch::create();
    view->setName("Before");
    view->addCriteria("VELLOX:/Customer", DavClient::StringSearchCriteriaData::create(nullptr, "acme"));
    const auto list = gui->client()->getSavedSearchList();
    // Stores the view through the server while events go on being handled; the list below is
    // filled after this has returned.
    gui->runServingEvents([&] { list->add(view); }, false);
    // Unlike a host with a fixed vector, this one names a real connection, and the view added
    // through that connection is expected among the rows.
    struct Host : SavedSearchListHost
    {
        Gui::GuiDavClient* server;
        Gui::GuiDavClient* selectedServer() const override { return server; }
        void onSearch(const SavedSearchPtr&) override {}
    } host;
    host.server = gui.get();
    SavedSearchListViewController views(services.services(), &host);
    views.updateViews();
    SavedSearchListItemView* item = nullptr;
    // Looks the view up by identity, since headers and views left by other tests make its row
    // number uncertain. Header rows give a null search and so do not match.
    for (int row = 0; row < views.model()->rowCount() && !item; ++row)
        if (views.model()->searchAt(row) == view)
            item = qobject_cast<SavedSearchListItemView*>(views.rowView(row));
    ASSERT_TRUE(item);
    // Names no method, so the next request takes it, whatever its kind. It is therefore added
    // after the view is stored and the list is filled, which leaves the rename to hit it.
    s_emulator->addFault({.status = 403, .message = "Not yours", .times = 1});
    services.alerts().answer({});
    item->onRename();
    item->nameLabel()->setText(QStringLiteral("After"));
    item->controlTextDidEndEditing();
    // The rename is answered later, so the alert is the sign that the refusal has come back. By
    // then the view must have its old name again.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.alerts().requests().empty(); }));
    EXPECT_EQ(services.alerts().requests()[0].message, "Only administrators can edit global views");
    EXPECT_EQ(view->getName(), "Before");
}

} // namespace
} // namespace VelLox::App
