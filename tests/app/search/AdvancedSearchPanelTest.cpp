/*
 * Drives the advanced search panel through its real widgets and records what it reports to its
 * delegate. The fixture connects a panel to a test connection; the tests then type into criteria,
 * load saved searches or press keys, and compare button states and call counts. Loading a search
 * or editing a row updates the buttons directly, while after a run they have to be refreshed by an
 * explicit call. Further cases cover the rule for view names, the name dialog and the arithmetic
 * of the splitter between query and results.
 */
#include "SearchTestConnection.h"

#include "app/search/AdvancedSearchController.h"
#include "app/search/GetSearchNameDialogController.h"
#include "app/search/SearchControlsDelegate.h"
#include "app/search/SearchDataSource.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "qtsupport/QtTestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using DavClient::SearchConditionFactory;

// Counts the panel's calls instead of acting on them, so a test can tell one call from two. The
// two flags at the end work the other way round: a test sets them, and the panel asks for them
// when it needs an answer.
struct RecordingDelegate : SearchControlsDelegate
{
    void searchControlsStart(AdvancedSearchController*) override { ++starts; }
    void searchControlsMore(AdvancedSearchController*) override { ++mores; }
    void setQuickSearchText(const QString& text) override { quickSearchText = text; }
    void searchControlsSizeChanged(AdvancedSearchController*) override { ++sizeChanges; }
    void searchControlsClosed(AdvancedSearchController*) override { ++closes; }
    void searchControlsChangedName(AdvancedSearchController*, const QString& name) override { names << name; }
    bool isAdminUser() const override { return admin; }
    bool hasMore() const override { return more; }

    int starts = 0;
    int mores = 0;
    int sizeChanges = 0;
    int closes = 0;
    QString quickSearchText;
    QStringList names;
    bool admin = false;
    bool more = false;
};

class AdvancedSearchPanelTest : public ::testing::Test
{
protected:
    AdvancedSearchPanelTest()
    {
        panel.view()->resize(900, 260);
        panel.setDavClient(fixture.connection.get());
    }
    // Gives null when the first row is not a text criterion. The tests use the result without
    // checking it, so call this only while the first row is one.
    QLineEdit* firstField(AdvancedSearchController& p)
    {
        auto* editor =
            dynamic_cast<StringCriteriaView*>(p.defController().criteriaItems().at(0)->criteriaDataView());
        return editor ? editor->valueEdit() : nullptr;
    }

    SearchTest::Fixture fixture;
    RecordingDelegate delegate;
    // Has to stay the last member. It keeps a pointer to the delegate and uses the fixture's
    // services, and members are destroyed in reverse order, so the panel goes first.
    AdvancedSearchController panel{fixture.test.services(), &delegate};
};

TEST(AdvancedSearchNameTest, ViewNamesAreOneTo1024CharactersWithoutSlashes)
{
    // Surrounding blanks are removed before counting: two spaces, 1024 letters and a tab are 1027
    // characters and still pass, while 1025 letters fail. A name made of blanks is empty after
    // trimming and is refused.
    const std::pair<QString, bool> cases[] = {
        {QString(1024, QLatin1Char('a')), true},
        {QStringLiteral("  ") + QString(1024, QLatin1Char('a')) + QStringLiteral("\t"), true},
        {QString(1025, QLatin1Char('a')), false},
        {QStringLiteral("Reports"), true},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("   "), false},
        {QString(), false},
    };
    // Only the first 20 characters are printed, which keeps a failure of the long names readable.
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(AdvancedSearchController::isValidName(name), valid) << name.left(20).toStdString();
}

TEST_F(AdvancedSearchPanelTest, ButtonStatesFollowTheRowsAndTheStoredView)
{
    // One incomplete row.
    EXPECT_FALSE(panel.saveButton()->isEnabled());
    EXPECT_FALSE(panel.runButton()->isEnabled());
    EXPECT_FALSE(panel.updateViewButton()->isEnabled());
    EXPECT_FALSE(panel.deleteButton()->isEnabled());
    EXPECT_FALSE(panel.moreButton()->isEnabled());
    EXPECT_TRUE(panel.clearButton()->isEnabled());
    EXPECT_TRUE(panel.columnsButton()->isEnabled());
    // Greyed, they say what they wait for.
    EXPECT_EQ(panel.runButton()->toolTip(), "Give every row of the search a value first");
    EXPECT_EQ(panel.saveButton()->toolTip(), "Give every row of the search a value first");

    // Setting the text is enough; the panel follows the editor's change signal and needs no
    // refresh call here.
    firstField(panel)->setText(QStringLiteral("report"));
    EXPECT_TRUE(panel.saveButton()->isEnabled());
    EXPECT_TRUE(panel.runButton()->isEnabled());
    EXPECT_EQ(panel.saveButton()->toolTip(), "Save the search so you can run it again later");
    // The row is complete, but there is no stored view yet that could be updated.
    EXPECT_FALSE(panel.updateViewButton()->isEnabled());
    EXPECT_EQ(delegate.quickSearchText, "");
    EXPECT_GT(delegate.sizeChanges, 0);

    auto view = DavClient::SavedSearch::create();
    view->setName("Reports");
    view->addCriteria("VELLOX:/Title", DavClient::StringSearchCriteriaData::create(
                                           SearchConditionFactory::create("contains"), "report"));
    // The columns are taken from the panel itself, so the loaded view does not differ from it in
    // that respect.
    view->setColumns(panel.searchCriteria()->getColumns());
    panel.setSearchCriteria(view);
    EXPECT_EQ(panel.queryName(), "Reports");
    EXPECT_TRUE(panel.deleteButton()->isEnabled());
    // Right after loading, nothing differs from the stored view. Adding one letter in the next
    // step makes the difference that enables the button.
    EXPECT_FALSE(panel.updateViewButton()->isEnabled());
    firstField(panel)->setText(QStringLiteral("reports"));
    EXPECT_TRUE(panel.updateViewButton()->isEnabled());

    delegate.more = true;
    panel.onRun();
    EXPECT_EQ(delegate.starts, 1);
    // Starting a search disables Run, so a second click cannot start it twice.
    EXPECT_FALSE(panel.runButton()->isEnabled());
    // The delegate's answer about further results is taken up when the buttons are refreshed.
    panel.updateButtons();
    EXPECT_TRUE(panel.moreButton()->isEnabled());
    panel.onMore();
    EXPECT_EQ(delegate.mores, 1);

    // Qt does not emit activated() when the index is set from code, so the handler is called by
    // hand. Index 0 means that any one of the criteria is enough.
    panel.searchTypePopup()->setCurrentIndex(0);
    panel.onSearchType();
    EXPECT_EQ(panel.searchCriteria()->getSearchOperator(), DavClient::SavedSearch::OR);
}

TEST_F(AdvancedSearchPanelTest, ReturnRunsOnlyTheSearchOfItsOwnPanel)
{
    // Both panels share services and connection but not the delegate, so the counts show which
    // panel reacted. The delegate is declared before its panel and therefore outlives it.
    RecordingDelegate otherDelegate;
    AdvancedSearchController other(fixture.test.services(), &otherDelegate);
    other.setDavClient(fixture.connection.get());
    firstField(panel)->setText(QStringLiteral("a"));
    firstField(other)->setText(QStringLiteral("b"));
    QTest::keyClick(firstField(panel), Qt::Key_Return);
    EXPECT_EQ(delegate.starts, 1);
    EXPECT_EQ(otherDelegate.starts, 0);
    QTest::keyClick(firstField(other), Qt::Key_Return);
    EXPECT_EQ(delegate.starts, 1);
    EXPECT_EQ(otherDelegate.starts, 1);
}

// In the main window Return is also held by a window-wide key (the detail pane's highlighted button): typed
// in a criterion it runs the search all the same, and the other button stays untouched.
TEST_F(AdvancedSearchPanelTest, ReturnInACriterionRunsWhereTheWindowHoldsTheKey)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(panel.view());
    auto* held = new QPushButton(QStringLiteral("Edit"), &window);
    // The button now competes with the criterion for the Return key: Qt looks for a matching
    // shortcut before the focused widget gets the key press.
    held->setShortcut(QKeySequence(Qt::Key_Return));
    // The key presses the button at once and clicks it a moment later.
    int heldPresses = 0;
    QObject::connect(held, &QPushButton::pressed, [&heldPresses] { ++heldPresses; });
    layout->addWidget(held);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Shortcuts work only in the active window. Without this wait the button might stay silent
    // merely because the window was not active, and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    firstField(panel)->setText(QStringLiteral("a"));
    firstField(panel)->setFocus();
    QTest::keyClick(firstField(panel), Qt::Key_Return);
    EXPECT_EQ(delegate.starts, 1);
    EXPECT_EQ(heldPresses, 0);
    // The run has disabled the Run button; this refresh makes it available for the second key
    // press.
    panel.updateButtons();
    // The Enter key of the number pad has its own key code, so it is tried separately from Return.
    QTest::keyClick(firstField(panel), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(delegate.starts, 2);
    EXPECT_EQ(heldPresses, 0);
    // Elsewhere in the window the key is the window's still.
    held->setFocus();
    QTest::keyClick(held, Qt::Key_Return);
    EXPECT_EQ(heldPresses, 1);
    // The view belongs to the panel. It is taken out before the window goes out of scope, because
    // a QWidget deletes its children.
    layout->removeWidget(panel.view());
    panel.view()->setParent(nullptr);
}

TEST_F(AdvancedSearchPanelTest, AQuickSearchCriterionReachesTheDelegate)
{
    auto search = DavClient::SavedSearch::create();
    search->addCriteria(WebDAV::PropertyNames::QuickSearch,
                        DavClient::QuickSearchCriteriaData::create("budget"));
    panel.setSearchCriteria(search);
    EXPECT_EQ(delegate.quickSearchText, "budget");
    // A quick search criterion counts as a complete row, so the search can run without any other.
    EXPECT_TRUE(panel.runButton()->isEnabled());
}

TEST_F(AdvancedSearchPanelTest, HeightsFollowTheRows)
{
    // The smallest height leaves room for the fixed parts and 26 more.
    EXPECT_DOUBLE_EQ(panel.minHeight(), panel.extraCriteriaHeight() + 26);
    const double one = panel.height();
    panel.defController().addNewRow();
    panel.defController().addNewRow();
    EXPECT_GT(panel.height(), one);
}

TEST_F(AdvancedSearchPanelTest, PanelWithEveryEditorLooksRight)
{
    // One criterion of each kind. Those that take a condition get none, so every editor has to
    // cope with a search that leaves it open.
    auto search = DavClient::SavedSearch::create();
    search->setName("Every kind");
    search->addCriteria("VELLOX:/Title",
                        DavClient::StringSearchCriteriaData::create(nullptr, "annual report"));
    search->addCriteria("VELLOX:/Pages", DavClient::IntegerSearchCriteriaData::create(nullptr, "12"));
    search->addCriteria("VELLOX:/Price", DavClient::DecimalSearchCriteriaData::create(nullptr, "9.95"));
    search->addCriteria("VELLOX:/Size",
                        DavClient::FileSizeSearchCriteriaData::create(nullptr, "1.5", 1048576));
    search->addCriteria("VELLOX:/Due", DavClient::DateSearchCriteriaData::create(nullptr, "20240229"));
    search->addCriteria("VELLOX:/Owner", DavClient::UsernameSearchCriteriaData::create(nullptr, ""));
    search->addCriteria("VELLOX:/Template", DavClient::TemplateNameSearchCriteriaData::create(nullptr, ""));
    search->addCriteria("VELLOX:/Status", DavClient::PicklistSearchCriteriaData::create(nullptr, "Open"));
    search->addCriteria("VELLOX:/Body",
                        DavClient::ContentSearchCriteriaData::create(nullptr, "exact phrase"));
    search->addCriteria(WebDAV::PropertyNames::QuickSearch,
                        DavClient::QuickSearchCriteriaData::create("budget"));
    panel.setSearchCriteria(search);
    // The view is enlarged to the height the panel asks for, plus a margin, so that no row is cut
    // off in the picture.
    panel.view()->resize(900, int(panel.height()) + 20);
    VelLox::Test::grabToPng(panel.view(), "AdvancedSearchPanel");
    EXPECT_EQ(panel.defController().criteriaCount(), 10);
}

TEST_F(AdvancedSearchPanelTest, NameDialogOffersTheScopeToAdministratorsOnly)
{
    QWidget window;
    window.resize(900, 500);
    // The dialog is modal to a window, so the view needs one that is shown. isVisible() is also
    // false for a widget whose ancestors are hidden, which would spoil the check of the scope
    // controls.
    panel.view()->setParent(&window);
    window.show();
    firstField(panel)->setText(QStringLiteral("report"));
    for (const bool admin : {true, false}) {
        // Set before saving starts, because the dialog decides about the scope controls when it
        // opens. The second pass shows that the answer is not kept from the first.
        delegate.admin = admin;
        panel.onSave();
        GetSearchNameDialogController* dialog = panel.nameDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->titleText()->text(), "View Name:");
        EXPECT_EQ(dialog->scopeView()->isVisible(), admin);
        // Even an administrator starts without the global scope and has to choose it.
        EXPECT_FALSE(dialog->scopeIsGlobal());
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        // The slash breaks the rule for view names, so OK stays disabled although the field is no
        // longer empty.
        dialog->nameEdit()->setText(QStringLiteral("a/b"));
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        dialog->nameEdit()->setText(QStringLiteral("Annual reports"));
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        VelLox::Test::grabToPng(dialog, admin ? "NameDialogAdmin" : "NameDialogUser");
        // Cancelling must not report a name, and it ends this dialog before the next pass opens
        // another.
        dialog->onCancel();
        EXPECT_TRUE(delegate.names.isEmpty());
    }
    // As the window is destroyed before the panel, the view is detached first so that it is not
    // deleted along with it.
    panel.view()->setParent(nullptr);
}

} // namespace
} // namespace VelLox::App

namespace VelLox::App {
namespace {

// Nothing in the client installs the splitter rule; its arithmetic is kept as specified.
TEST(ClientQueryDelegateTest, BoundsTheQueryPaneAboveTheResults)
{
    const ClientQueryDelegate rule;
    EXPECT_TRUE(rule.canCollapseSubview(0));
    EXPECT_FALSE(rule.canCollapseSubview(1));
    EXPECT_DOUBLE_EQ(rule.constrainMinCoordinate(10), 130);
    // 315 is 35 percent of 900. For 400 the same share would be only 140, and the result is 200
    // instead.
    EXPECT_DOUBLE_EQ(rule.constrainMaxCoordinate(900), 315);
    EXPECT_DOUBLE_EQ(rule.constrainMaxCoordinate(400), 200);
    // The divider takes one unit: 300 + 1 + 699 = 1000. The upper pane keeps its height and the
    // lower one receives the rest.
    const auto tall = rule.resizeSubviews(300, 1000, 1);
    EXPECT_DOUBLE_EQ(tall.top, 300);
    EXPECT_DOUBLE_EQ(tall.bottom, 699);
    // With 400 in all, keeping 300 above would leave 99 below. The lower pane gets 200 instead,
    // and the upper one shrinks to 400 - 1 - 200 = 199.
    const auto shortened = rule.resizeSubviews(300, 400, 1);
    EXPECT_DOUBLE_EQ(shortened.top, 199);
    EXPECT_DOUBLE_EQ(shortened.bottom, 200);
}

} // namespace
} // namespace VelLox::App
