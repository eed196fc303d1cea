#include "app/browser/ViewPaneController.h"

#include "GuiSession.h"
#include "PaneOwner.h"
#include "RecordingCommand.h"
#include "app/browser/ContentOutlineView.h"
#include "app/browser/DetailController.h"
#include "app/browser/DetailSplitView.h"
#include "app/browser/PathBar.h"
#include "app/history/DocumentContentPaneDataSource.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/browser/DragTaskRunner.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressWindowController.h"
#include "platform/AlertBuilder.h"
#include "platform/IniUserDefaults.h"
#include "platform/Pasteboard.h"
#include "qtsupport/DirectDrag.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <ctime>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;

class ViewPaneTest : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults());
        upload(base + "a.txt", "aaaa");
        upload(base + "b.txt", "b");
        mkcol(base + "Sub/");
        upload(base + "Sub/x.txt", "x");
        pane = std::make_unique<ViewPaneController>();
        pane->view()->resize(640, 360);
        tester = std::make_unique<QAbstractItemModelTester>(
            &pane->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The tab hands every change of its connection to its pane.
        gui->registerForObjectChange(&owner, [this](const Platform::Notification& notification) {
            pane->onDavObjectChanged(
                notification.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>());
        });
        pane->setDelegate(&owner);
        pane->setDavClient(gui.get());
        // Commands that record what they were asked to do, on which selection.
        ViewPaneController::setCommands(ViewPaneController::Commands{
            [this](GuiActionController* controller) { return recordingCommand("checkout", controller); },
            [this](GuiActionController* controller) { return recordingCommand("get", controller); },
            [this](GuiActionController*, const QList<GuiDavObjectPtr>& objects) {
                ran << "openDocument " + objects.first()->baseName();
            },
        });
        QObject::connect(pane.get(), &ViewPaneController::detailsRequested, pane.get(),
                         [this](int action) { ran << QStringLiteral("details %1").arg(action); });
    }
    void TearDown() override
    {
        ViewPaneController::setCommands({});
        ViewPaneController::setDropServices(ViewPaneController::DropServices::standard());
        gui->unregisterForObjectChange(&owner);
        tester.reset();
        pane.reset();
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    void showBase()
    {
        pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder(base), pane.get()));
        pane->view()->show();
    }
    QStringList names(const QModelIndex& parent = {}) const
    {
        QStringList list;
        for (int row = 0; row < pane->rows().rowCount(parent); ++row)
            list << pane->rows().davObjectForIndex(pane->rows().index(row, 0, parent))->baseName();
        return list;
    }
    QModelIndex row(const QString& name, const QModelIndex& parent = {}) const
    {
        const int found = int(names(parent).indexOf(name));
        return found < 0 ? QModelIndex() : pane->rows().index(found, 0, parent);
    }
    void select(const QStringList& rowNames)
    {
        auto* selection = pane->contentPane()->selectionModel();
        selection->clear();
        for (const QString& name : rowNames)
            selection->select(row(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList selectedNames() const
    {
        QStringList list;
        for (const auto& object : pane->selectedObjects())
            list << object->baseName();
        return list;
    }
    void clickHeader(int section)
    {
        QHeaderView* header = pane->contentPane()->header();
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // The tree and type-select stand in the name column, wherever it is.
    void expectTreeAndTypeSelectInTheNameColumn()
    {
        showBaseAndWait();
        auto* outline = pane->contentPane();
        const int tree = outline->treePosition();
        EXPECT_EQ(pane->rows().headerData(std::max(0, tree), Qt::Horizontal).toString(), "Name");
        if (!gui->client()->isVerbAllowed("LISTNOTIFICATIONS")) {
            EXPECT_GT(tree, 0);
        }
        pane->view()->activateWindow();
        outline->setFocus();
        QTest::keyClicks(outline, "b.t");
        const GuiDavObjectPtr found = pane->rows().davObjectForIndex(outline->currentIndex());
        ASSERT_TRUE(found) << "typing found no row";
        EXPECT_EQ(found->baseName(), "b.txt");
    }
    // The outline's size-to-fit of a column, by a double-click on its right edge as a person makes it.
    int sizeToFit(int section)
    {
        QHeaderView* header = pane->contentPane()->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) - 1,
                        header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at);
        return header->sectionSize(section);
    }
    // The width size-to-fit gives a column: the margin and its widest cell, in the outline column with the
    // row's indentation.
    int fittedWidth(int section, bool outline) const
    {
        const ContentOutlineView* view = pane->contentPane();
        const QFontMetrics metrics(view->font());
        const int icon = view->iconSize().isValid() ? view->iconSize().width() : 16;
        int widest = 0;
        for (QModelIndex index = view->model()->index(0, 0); index.isValid();
             index = view->indexBelow(index)) {
            const QModelIndex cell = index.siblingAtColumn(section);
            int width = metrics.horizontalAdvance(cell.data(Qt::DisplayRole).toString());
            if (!cell.data(Qt::DecorationRole).isNull())
                width += icon + 4;
            int level = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                ++level;
            if (outline)
                width += ContentOutlineView::Indentation * (level + 1);
            widest = std::max(widest, width);
        }
        return ContentOutlineView::SizeToFitMargin + widest;
    }
    // Size-to-fit of the outline column, which is not the first one, and of the first column; by the
    // double-click where the column's content is wider than its title.
    void expectSizeToFitIndentsTheOutlineColumnOnly(bool contentWiderThanTitle)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
        const int tree = pane->contentPane()->treePosition();
        ASSERT_GT(tree, 0);
        const int outline = fittedWidth(tree, true);
        EXPECT_EQ(pane->contentPane()->sizeHintForColumn(tree), outline);
        EXPECT_LT(fittedWidth(0, false), fittedWidth(0, true));
        EXPECT_EQ(pane->contentPane()->sizeHintForColumn(0), fittedWidth(0, false));
        if (!contentWiderThanTitle)
            return;
        ASSERT_GT(outline, int(pane->rows().tableColumns().at(tree).minWidth));
        ASSERT_GT(outline, pane->contentPane()->header()->sectionSizeHint(tree));
        EXPECT_EQ(sizeToFit(tree), outline);
    }

    std::shared_ptr<GuiAction> recordingCommand(const QString& name, GuiActionController* controller)
    {
        return std::make_shared<App::Test::RecordingCommand>(name, controller, ran,
                                                             name != "checkout" || checkoutRuns);
    }
    void showBaseAndWait()
    {
        showBase();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    }
    void checkOutAs(const std::string& name, const std::string& login)
    {
        DavClient::ClientCHECKOUT::send(signIn(login)->getConnection(), url(base + name));
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return pane->performKeyEquivalent(QKeyEvent(QEvent::KeyPress, key, modifiers));
    }
    struct NavState
    {
        bool out, up, down, drill;
        bool operator==(const NavState&) const = default;
    };
    NavState navState() const
    {
        return {pane->navOutButton()->isEnabled(), pane->navUpButton()->isEnabled(),
                pane->navDownButton()->isEnabled(), pane->navDrillButton()->isEnabled()};
    }

    QStringList ran;
    bool checkoutRuns = true;
    App::Test::PaneOwner owner;
    std::unique_ptr<ViewPaneController> pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ViewPaneTest, ShowsLoadingUntilTheFirstChildRefreshThenTheRows)
{
    showBase();
    EXPECT_EQ(owner.progress, QStringList{"Loading..."});
    EXPECT_TRUE(owner.showing);
    EXPECT_EQ(pane->rows().rowCount(), 0);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "Sub"}));
    EXPECT_FALSE(owner.showing);
    EXPECT_EQ(owner.status, "0 selected");
    EXPECT_EQ(pane->rows().columnCount(), 3);
    VelLox::Test::grabToPng(pane->view(), "content-pane");
}

// A listing the server does not answer: "Loading..." is followed by the progress sheet, whose Cancel breaks
// the read off without a failure and frees the connection; the folder is read again at the next look.
TEST_F(ViewPaneTest, CancelOnTheSheetOfAStalledListingEndsItsLoading)
{
    ProgressWindowController sheet(services.services(), pane->view());
    owner.progressMonitor = &sheet;
    auto dataSource = FolderTreeViewItem::create(gui.get(), folder(base), pane.get());
    const int reads = childReads(base);
    s_emulator->addFault({.action = "hold", .method = "PROPFIND", .path = base, .seconds = 60});
    pane->view()->show();
    pane->setIsActive(true);
    pane->setDataSource(dataSource);
    EXPECT_EQ(owner.progress, QStringList{"Loading..."});
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return sheet.isVisible(); }));
    EXPECT_EQ(sheet.window()->findChild<QLabel*>("titleTextField")->text(), "Loading...");
    auto* cancel = sheet.window()->findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(cancel && cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(owner.showing) << "still Loading...";
    EXPECT_TRUE(settle()) << "the stalled read still holds the connection";
    EXPECT_EQ(pane->rows().rowCount(), 0);
    s_emulator->releaseHeld();

    // The next look at the folder reads it.
    pane->setIsActive(false);
    pane->setIsActive(true);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "Sub"}));
    EXPECT_GT(childReads(base), reads);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ViewPaneTest, HeaderClickSortsAndKeepsTheSelectedObjects)
{
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    select({"b.txt", "Sub"});
    QSignalSpy resets(&pane->rows(), &QAbstractItemModel::modelReset);

    struct Case
    {
        int section;
        QStringList order;
    };
    // The first click on a new column sorts ascending, a second click on it descending (where a folder
    // goes by size is the size column's business: only the documents are compared there).
    const Case cases[] = {
        {0, {"Sub", "b.txt", "a.txt"}},
        {1, {"b.txt", "a.txt"}},
        {1, {"a.txt", "b.txt"}},
    };
    for (const Case& c : cases) {
        clickHeader(c.section);
        QStringList order = names();
        if (c.section == 1)
            order.removeAll("Sub");
        EXPECT_EQ(order, c.order) << c.section;
        EXPECT_EQ(selectedNames().size(), 2);
        EXPECT_TRUE(selectedNames().contains("b.txt"));
        EXPECT_TRUE(selectedNames().contains("Sub"));
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(owner.status, "2 selected");
}

TEST_F(ViewPaneTest, ExpandingASubFolderLoadsItsRowsAndFollowsServerChanges)
{
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    const QPersistentModelIndex sub = row("Sub");
    owner.progress.clear();
    pane->contentPane()->expand(sub);
    // The view fetches the expanded folder's rows when it next lays out; "Loading..." shows while they are
    // on their way, unless the reply came first.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(sub) == QStringList{"x.txt"}; }));
    EXPECT_TRUE(owner.progress.isEmpty() || owner.progress == QStringList{"Loading..."})
        << owner.progress.join(", ").toStdString();
    select({"a.txt"});

    // Another session adds documents. Once the listings are old enough to be read again, the pane follows
    // without a reset: the folder when the tab comes back, the sub-folder when it is opened again.
    QSignalSpy resets(&pane->rows(), &QAbstractItemModel::modelReset);
    upload(base + "Sub/y.txt", "y");
    upload(base + "c.txt", "c");
    for (const std::string& path : {base, base + "Sub/"})
        folder(path)->davFolder()->setChildUpdateTime(std::int64_t(std::time(nullptr)) -
                                                      GuiDavFolder::ChildUpdateAge - 1);
    pane->setIsActive(true);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    EXPECT_EQ(names(sub), QStringList{"x.txt"});
    pane->contentPane()->collapse(sub);
    pane->contentPane()->expand(sub);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(sub).size() == 2; }));
    EXPECT_FALSE(owner.showing);
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "c.txt", "Sub"}));
    EXPECT_EQ(names(sub), QStringList({"x.txt", "y.txt"}));
    EXPECT_TRUE(pane->contentPane()->isExpanded(sub));
    EXPECT_EQ(selectedNames(), QStringList{"a.txt"});
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(ViewPaneTest, LoadingShowsOnlyWhileChildrenAreOnTheirWay)
{
    // A folder whose children are cached opens without "Loading...".
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    showBase();
    EXPECT_TRUE(owner.progress.isEmpty());
    ASSERT_EQ(pane->rows().rowCount(), 3);
    const QPersistentModelIndex sub = row("Sub");
    pane->contentPane()->expand(sub);
    // The view fetches the expanded folder's rows when it next lays out; "Loading..." shows while they are
    // on their way, unless the reply came first.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(sub) == QStringList{"x.txt"}; }));
    EXPECT_TRUE(owner.progress.isEmpty() || owner.progress == QStringList{"Loading..."})
        << owner.progress.join(", ").toStdString();
    EXPECT_FALSE(owner.showing);
    // Opened again with its children read: nothing to wait for.
    owner.progress.clear();
    pane->contentPane()->collapse(sub);
    pane->contentPane()->expand(sub);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(owner.progress.isEmpty());
    EXPECT_FALSE(owner.showing);
}

TEST_F(ViewPaneTest, TintedAndCheckedOutRowsKeepTheirLookWhenSelected)
{
    DavClient::ClientPROPPATCH patch(connection, url(base + "a.txt"));
    patch.setString(WebDAV::PropertyNames::BackgroundColour, "(sea_foam)");
    patch.send();
    checkOutAs("b.txt", "alice");
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    select({"a.txt"});
    VelLox::Test::grabToPng(pane->view(), "content-pane-tinted-selected");
}

// A tinted row wears its tint under the indentation of the outline column too, selected or not: the strip
// left of the name has the colour of the blank end of the row's name cell.
TEST_F(ViewPaneTest, ATintedRowIsTintedUnderItsIndentationToo)
{
    DavClient::ClientPROPPATCH patch(connection, url(base + "a.txt"));
    patch.setString(WebDAV::PropertyNames::BackgroundColour, "(sea_foam)");
    patch.send();
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    auto* outline = pane->contentPane();
    pane->view()->resize(640, 360);
    pane->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
    const int tree = std::max(0, outline->treePosition());
    for (const bool selected : {false, true}) {
        // Neither selected nor current: the current row of a focused list wears the style's focus frame over
        // its cell, whenever the window's activation gives the list the focus.
        outline->selectionModel()->clear();
        if (selected)
            select({"a.txt"});
        const QModelIndex name = row("a.txt").siblingAtColumn(tree);
        const QRect cell = outline->visualRect(name);
        const QImage drawn = outline->viewport()->grab().toImage();
        const auto colourAt = [&](int x) {
            return drawn.pixelColor(QPoint(x, cell.center().y()) * drawn.devicePixelRatio()).rgb();
        };
        const int strip = outline->columnViewportPosition(tree) + 2;
        ASSERT_LT(strip, cell.left());
        EXPECT_EQ(colourAt(strip), colourAt(cell.right() - 3)) << (selected ? "selected" : "not selected");
        EXPECT_NE(colourAt(strip), outline->palette().color(QPalette::Base).rgb());
    }
    VelLox::Test::grabToPng(pane->view(), "content-pane-tinted-strip");
}

TEST_F(ViewPaneTest, AFolderWithViewColumnsShowsThemAndTintsItsRows)
{
    // The sample folder names its own columns; three of its documents carry colour tags.
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder("/Home/alice/Reviews/"), pane.get()));
    pane->view()->resize(760, 300);
    pane->view()->show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    QStringList headers;
    for (int section = 0; section < pane->rows().columnCount(); ++section)
        headers << pane->rows().headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Name", "Reviewer", "Priority", "Signed"}));
    select({"road-review.txt"});
    VelLox::Test::grabToPng(pane->view(), "content-pane-view-columns");
}

TEST_F(ViewPaneTest, AnOpenListFollowsTheDisplayPreferencesAtOnce)
{
    showBaseAndWait();
    select({"b.txt"});
    auto& rows = pane->rows();
    int dateColumn = -1;
    for (int section = 0; section < rows.tableColumns().size(); ++section)
        if (rows.tableColumns().at(section).identifier == QStringLiteral("davGetlastmodified"))
            dateColumn = section;
    ASSERT_GE(dateColumn, 0);
    const auto cell = [&] { return rows.data(rows.index(row("a.txt").row(), dateColumn)).toString(); };
    const QString stored = QString::fromStdString(
        rows.davObjectForIndex(row("a.txt"))->davObject()->getPropertyString("DAV:/getlastmodified"));
    ASSERT_NE(cell(), stored);
    const double smallest = rows.tableColumns().at(dateColumn).minWidth;
    ASSERT_FALSE(pane->contentPane()->alternatingRowColors());

    // What the preferences window stores shows in the list already open, without going elsewhere.
    services.userDefaults().setValue(VelLoxKey_ShowDates, 1);
    EXPECT_EQ(cell(), stored);
    PreferenceController::setMinColumnWidth(1);
    EXPECT_GT(rows.tableColumns().at(dateColumn).minWidth, smallest);
    PreferenceController::setAlternateRowStyle(true);
    EXPECT_TRUE(pane->contentPane()->alternatingRowColors());

    // The rows and the selection stay as they were.
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "Sub"}));
    EXPECT_EQ(selectedNames(), QStringList{"b.txt"});
}

TEST_F(ViewPaneTest, DraggingAColumnNarrowerStopsAtItsMinimum)
{
    PreferenceController::setMinColumnWidth(1);
    showBaseAndWait();
    QHeaderView* header = pane->contentPane()->header();
    const auto& columns = pane->rows().tableColumns();
    for (int section = 0; section < columns.size(); ++section) {
        const ContentViewTableColumn column = columns.at(section);
        if (column.resizingMask == 0)
            continue;
        ASSERT_GT(column.minWidth, 8) << column.identifier.toStdString();
        // A drag to the left ends in this call, as the header makes it for each mouse move.
        header->resizeSection(section, 2);
        EXPECT_GE(header->sectionSize(section), int(column.minWidth)) << column.identifier.toStdString();
        EXPECT_GE(columns.at(section).width, column.minWidth) << column.identifier.toStdString();
    }
}

// A date column starts wide enough for its dates, yet the user may drag it narrower, down to the smallest
// width of any column; what the drag leaves is kept.
TEST_F(ViewPaneTest, ADateColumnMayBeDraggedNarrowerThanItsDates)
{
    showBaseAndWait();
    QHeaderView* header = pane->contentPane()->header();
    const auto& columns = pane->rows().tableColumns();
    int date = -1;
    for (int section = 0; section < columns.size(); ++section)
        if (columns.at(section).identifier == QStringLiteral("davGetlastmodified"))
            date = section;
    ASSERT_GE(date, 0);
    const QString shown = pane->rows().data(pane->rows().index(row("a.txt").row(), date)).toString();
    ASSERT_GT(header->sectionSize(date), header->fontMetrics().horizontalAdvance(shown));
    header->resizeSection(date, 40);
    EXPECT_EQ(header->sectionSize(date), 40);
    EXPECT_EQ(columns.at(date).width, 40);
    header->resizeSection(date, 2);
    EXPECT_EQ(header->sectionSize(date), 8);
}

// The control bar's arrows are drawn in the pane's navigation greys, darker while they act, lighter while
// they cannot (on a dark palette the arrow that acts is the one that stands out); the dividers of the
// pane's splitter in the panel divider colour.
TEST_F(ViewPaneTest, ArrowsAndDividersAreDrawnInThePanesGreys)
{
    showBaseAndWait();
    pane->view()->resize(640, 480);
    pane->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
    select({"a.txt"}); // the first row: up cannot act, down can
    ASSERT_FALSE(pane->navUpButton()->isEnabled());
    ASSERT_TRUE(pane->navDownButton()->isEnabled());
    // The darkest grey drawn is the arrow's own.
    const auto darkest = [](QWidget* widget) {
        const QImage drawn = widget->grab().toImage();
        int found = 255;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                found = std::min(found, qGray(drawn.pixel(x, y)));
        return found;
    };
    EXPECT_EQ(darkest(pane->navDownButton()), qGray(VelLoxStyle::navigationButtonColor().rgb()));
    EXPECT_EQ(darkest(pane->navUpButton()), qGray(VelLoxStyle::navigationButtonDisabledColor().rgb()));

    // On a dark palette the arrow that acts stands out from the bar, and more than one that cannot.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    ViewPaneController onDark;
    QApplication::setPalette(light);
    onDark.view()->resize(640, 480);
    onDark.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(onDark.view()));
    onDark.navUpButton()->setEnabled(false);
    onDark.navDownButton()->setEnabled(true);
    const auto contrast = [](QWidget* widget) {
        const QImage drawn = widget->grab().toImage();
        const int bar = qGray(drawn.pixel(0, 0));
        int most = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                most = std::max(most, std::abs(qGray(drawn.pixel(x, y)) - bar));
        return most;
    };
    const int acting = contrast(onDark.navDownButton());
    EXPECT_GE(acting, 115);
    EXPECT_GT(acting, contrast(onDark.navUpButton()) + 40);

    // Divider 1, over the bottom area: one point, as thin dividers are drawn inside their wider handles.
    QSplitterHandle* handle = pane->detailSplitter()->handle(2);
    const QRect line = handle->contentsRect();
    EXPECT_EQ(line.height(), 1);
    const QImage divider = handle->grab().toImage();
    ASSERT_FALSE(divider.isNull());
    for (int x = 0; x < divider.width(); x += 16)
        EXPECT_EQ(divider.pixel(x, line.top()) & 0xffffff, VelLoxStyle::panelDividerColor().rgb() & 0xffffff)
            << x;
}

TEST_F(ViewPaneTest, ASortOnAColumnTheNextFolderLacksGivesWayToItsFirstColumn)
{
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder("/Home/alice/Reviews/"), pane.get()));
    pane->view()->resize(760, 300);
    pane->view()->show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    QHeaderView* header = pane->contentPane()->header();
    ASSERT_EQ(pane->rows().headerData(2, Qt::Horizontal).toString(), "Priority");
    clickHeader(2);
    ASSERT_EQ(header->sortIndicatorSection(), 2);

    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringList({"a.txt", "b.txt", "Sub"}));

    // The person's choice was not forgotten: the folder with the column shows it again.
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder("/Home/alice/Reviews/"), pane.get()));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return header->sortIndicatorSection() == 2; }))
        << header->sortIndicatorSection();
}

// The header's arrow as the desktop draws it: pointing up for A to Z, down for Z to A. The arrow is what
// the header paints with its indicator beyond what it paints without.
TEST_F(ViewPaneTest, TheSortArrowPointsUpForAscendingAndDownForDescending)
{
    showBaseAndWait();
    pane->view()->resize(760, 300);
    QHeaderView* header = pane->contentPane()->header();
    for (const auto& [order, up] :
         {std::pair{Qt::AscendingOrder, true}, std::pair{Qt::DescendingOrder, false}}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        if (header->sortIndicatorOrder() != order)
            clickHeader(0);
        ASSERT_EQ(header->sortIndicatorSection(), 0);
        ASSERT_EQ(header->sortIndicatorOrder(), order);
        EXPECT_EQ(names().first(), order == Qt::AscendingOrder ? "a.txt" : "Sub");
        const QImage shown = header->grab().toImage();
        header->setSortIndicatorShown(false);
        const QImage plain = header->grab().toImage();
        header->setSortIndicatorShown(true);
        ASSERT_EQ(shown.size(), plain.size());
        // Where the style puts the arrow, clear of the section's borders.
        QStyleOptionHeader place;
        place.initFrom(header);
        place.rect = QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
        place.state |= QStyle::State_Horizontal;
        place.orientation = Qt::Horizontal;
        place.sortIndicator = QStyleOptionHeader::SortUp;
        // The style may draw the arrow a little above its place.
        const QRect arrow =
            header->style()->subElementRect(QStyle::SE_HeaderArrow, &place, header).adjusted(-2, -3, 2, 0);
        ASSERT_FALSE(arrow.isEmpty());
        const qreal ratio = shown.devicePixelRatio();
        const QRect area(QPoint(int(arrow.left() * ratio), int(arrow.top() * ratio)),
                         QPoint(int((arrow.right() + 1) * ratio) - 1, int((arrow.bottom() + 1) * ratio) - 1));
        std::vector<int> ink(size_t(shown.height()), 0);
        for (int y = std::max(0, area.top()); y <= std::min(area.bottom(), shown.height() - 1); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(area.right(), shown.width() - 1); ++x)
                if (shown.pixel(x, y) != plain.pixel(x, y))
                    ++ink[size_t(y)];
        const auto first = std::find_if(ink.begin(), ink.end(), [](int n) { return n > 0; });
        const auto last = std::find_if(ink.rbegin(), ink.rend(), [](int n) { return n > 0; });
        ASSERT_NE(first, ink.end()) << "no arrow drawn";
        ASSERT_GT(last.base() - first, 2) << "the arrow is more than a line";
        // A triangle pointing up is widest at its foot.
        EXPECT_EQ(*(last.base() - 1) > *first, up)
            << "top row " << *first << ", bottom row " << *(last.base() - 1);
    }
}

TEST_F(ViewPaneTest, NavigationButtonsFollowTheSelection)
{
    showBaseAndWait();
    struct Case
    {
        QStringList selected;
        NavState state;
    };
    const Case cases[] = {
        {{}, {true, false, false, false}},
        {{"a.txt"}, {true, false, true, false}},
        {{"b.txt"}, {true, true, true, false}},
        {{"Sub"}, {true, true, false, true}},
        {{"a.txt", "b.txt"}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(navState(), c.state) << c.selected.join(',').toStdString();
    }
    EXPECT_TRUE(pane->navOutButton()->isVisible());
    EXPECT_TRUE(pane->navDrillButton()->isVisible());
    // The owner may refuse the parent (administrator folders hidden, say).
    owner.hidden << folder(base)->parent()->baseName();
    pane->updateNavBar();
    EXPECT_FALSE(pane->navOutButton()->isEnabled());
}

// The detail bar's four navigation buttons show arrows pointing their way at 100 % (not dots), and each says
// what it does in its tooltip and to a screen reader.
TEST_F(ViewPaneTest, NavigationButtonsShowTheirArrowsAndSayWhatTheyDo)
{
    showBase();
    enum Points { Left, Up, Down, Right };
    const std::pair<QToolButton*, Points> buttons[] = {{pane->navOutButton(), Left},
                                                       {pane->navUpButton(), Up},
                                                       {pane->navDownButton(), Down},
                                                       {pane->navDrillButton(), Right}};
    for (const auto& [button, points] : buttons) {
        EXPECT_FALSE(button->toolTip().isEmpty()) << points;
        EXPECT_EQ(button->accessibleName(), button->toolTip()) << points;
        const QImage image = button->icon().pixmap(button->iconSize(), 1.0).toImage();
        ASSERT_FALSE(image.isNull());
        // Opaque pixels in the first and the last third, across the way the arrow points: the tip's side
        // holds fewer than the base's.
        int first = 0, last = 0;
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (qAlpha(image.pixel(x, y)) < 128)
                    continue;
                const int along = (points == Left || points == Right) ? x : y;
                const int size = (points == Left || points == Right) ? w : h;
                first += along < size / 3;
                last += along >= size - size / 3;
            }
        const bool towardsStart = points == Left || points == Up;
        EXPECT_LT(towardsStart ? first : last, towardsStart ? last : first)
            << "button " << points << " shows no arrow: " << first << " / " << last;
        EXPECT_GT(first + last, 0) << "button " << points << " shows nothing";
    }
}

TEST_F(ViewPaneTest, NavigatesDownUpOutDrillAndThroughThePathBar)
{
    // Sub's listing, read ahead with its parent's, comes late: it is held until after the drill.
    s_emulator->addFault(fault("hold", "PROPFIND", base + "Sub/", 200, 60));
    showBase();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    select({"a.txt"});
    pane->navDownButton()->click();
    EXPECT_EQ(selectedNames(), QStringList{"b.txt"});
    pane->navUpButton()->click();
    EXPECT_EQ(selectedNames(), QStringList{"a.txt"});

    // The path bar shows the selected document under every folder above it.
    const auto cells = pane->pathControl()->cells();
    ASSERT_GE(cells.size(), 2);
    EXPECT_EQ(cells.last().title, "a.txt");
    EXPECT_EQ(cells.at(cells.size() - 2).url, folder(base)->url());
    VelLox::Test::grabToPng(pane->view(), "content-pane-path-bar");
    // Narrower than its levels, the bar cuts the longest names first: the short ones stay whole.
    {
        PathBar bar;
        bar.setCells({{"Contents", "/Contents/", {}},
                      {QString(60, QLatin1Char('L')), "/Contents/L/", {}},
                      {"a.txt", "/Contents/L/a.txt", {}}});
        const QList<QToolButton*> levels = bar.findChildren<QToolButton*>();
        ASSERT_EQ(levels.size(), 3);
        int wanted = 0;
        for (QToolButton* level : levels)
            wanted += level->sizeHint().width();
        bar.resize(wanted / 2, 30);
        bar.show();
        QApplication::processEvents();
        for (QToolButton* level : levels) {
            const bool shortName = level->text().size() < 10;
            if (shortName)
                EXPECT_GE(level->width(), level->sizeHint().width()) << level->text().toStdString();
            else
                EXPECT_LT(level->width(), level->sizeHint().width());
            EXPECT_LE(level->geometry().right(), bar.width());
        }
    }

    // Drill selects the first row of the folder it opens, also when the folder's listing comes late.
    select({"Sub"});
    pane->navDrillButton()->click();
    EXPECT_EQ(pane->dataSource()->rootDavObject()->baseName(), "Sub");
    EXPECT_TRUE(selectedNames().isEmpty());
    s_emulator->releaseHeld();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names() == QStringList{"x.txt"}; }));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return selectedNames() == QStringList{"x.txt"}; }));

    // Out goes to the parent with the folder just left selected; Ctrl+Down opens it again in place.
    pane->navOutButton()->click();
    EXPECT_EQ(pane->dataSource()->rootDavObject()->url(), folder(base)->url());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return selectedNames() == QStringList{"Sub"}; }));
    EXPECT_TRUE(key(Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(pane->dataSource()->rootDavObject()->baseName(), "Sub");
    EXPECT_TRUE(key(Qt::Key_Up, Qt::ControlModifier));
    EXPECT_EQ(pane->dataSource()->rootDavObject()->url(), folder(base)->url());

    // A level of the path bar shows that folder.
    pane->onPathControl(folder(base)->parent()->url());
    EXPECT_EQ(pane->dataSource()->rootDavObject()->url(), folder(base)->parent()->url());
    pane->onPathControl(object(base + "a.txt")->url());
    EXPECT_EQ(pane->dataSource()->rootDavObject()->url(), folder(base)->parent()->url());
}

// A source with a fixed panel above its list, as a search tab has.
class PanelledFolder : public FolderTreeViewItem
{
public:
    using FolderTreeViewItem::FolderTreeViewItem;
    QWidget* panelView() override
    {
        if (!m_panel) {
            m_panel = new QLabel(QStringLiteral("Conditions"));
            m_panel->setObjectName(QStringLiteral("testPanel"));
        }
        return m_panel;
    }
    std::optional<double> panelViewHeight() const override { return 150; }
    std::optional<double> panelViewMinHeight() const override { return 120; }

private:
    QPointer<QWidget> m_panel;
};

// The panel takes its room from the list: the control bar stays at the bottom, with no empty band under it,
// whether the panel comes before the pane is laid out (a new search tab) or replaces a folder's list.
TEST_F(ViewPaneTest, APanelAboveTheListTakesItsRoomFromTheList)
{
    auto* splitter = pane->view()->findChild<DetailSplitView*>(QStringLiteral("contentViewDetailSplitter"));
    ASSERT_TRUE(splitter);
    const auto panelled = [&](const std::string& path) {
        const auto source = std::make_shared<PanelledFolder>(gui.get(), folder(path), pane.get());
        // A search source reports its panel's growth while it is built, before the pane shows it.
        for (int i = 0; i < 3; ++i)
            pane->contentSourcePanelResized(source.get());
        pane->setDataSource(source);
        pane->contentSourcePanelResized(source.get());
    };
    panelled("/Home/alice/Reviews/");
    pane->view()->show();
    pane->view()->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_GT(splitter->sizes().at(0), 0);
    EXPECT_EQ(splitter->sizes().at(2), splitter->barHeight());
    EXPECT_FALSE(VelLox::Test::grabToPng(pane->view(), "content-pane-with-panel").isEmpty());

    showBase();
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(2), splitter->barHeight());
    panelled("/Home/alice/");
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(0), 150);
    EXPECT_EQ(splitter->sizes().at(2), splitter->barHeight());

    // Divider 0 dragged up by the mouse stops at the panel's smallest height.
    QSplitterHandle* divider = splitter->handle(1);
    const QPoint grip = divider->rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, divider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, grip - QPoint(0, 10 * step), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip - QPoint(0, 100), Qt::NoButton);
    EXPECT_EQ(splitter->sizes().at(0), 120);
}

TEST_F(ViewPaneTest, KeysOfThePane)
{
    showBaseAndWait();
    select({"a.txt", "b.txt"});
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(owner.quicklooks, 1);
    EXPECT_FALSE(key(Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_TRUE(key(Qt::Key_T, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(pane->numberOfSelectedRows(), 0);
    EXPECT_FALSE(key(Qt::Key_X, Qt::ControlModifier));
    // Through the outline: the pane sees the key first; Ctrl+A is the outline's own.
    QTest::keyClick(pane->contentPane(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pane->numberOfSelectedRows(), 3);
    QTest::keyClick(pane->contentPane(), Qt::Key_Space);
    EXPECT_EQ(owner.quicklooks, 2);
}

TEST_F(ViewPaneTest, DoubleClickRunsTheActionOfItsCode)
{
    upload(base + "mail.eml", "From: x");
    checkOutAs("b.txt", "alice");
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    struct Case
    {
        int code;
        QString row;
        bool quicklookEmail;
        int answer; // the question's button, -1 when none is asked
        QString ran;
        QStringList buttons;
    };
    const Case cases[] = {
        {0, "a.txt", false, -1, "", {}},
        {1, "a.txt", false, 0, "checkout a.txt", {"Open to Edit", "Open to View", "Cancel"}},
        {1, "a.txt", false, 1, "get a.txt", {"Open to Edit", "Open to View", "Cancel"}},
        {2, "a.txt", false, 0, "get a.txt", {"Open to View", "Open to Edit", "Cancel"}},
        {2, "a.txt", false, 2, "", {"Open to View", "Open to Edit", "Cancel"}},
        {3, "a.txt", false, -1, "details 3", {}},
        {4, "a.txt", false, -1, "details 4", {}},
        {-7, "a.txt", false, -1, "details -7", {}},
        {10, "a.txt", false, -1, "checkout a.txt", {}},
        {11, "a.txt", false, -1, "get a.txt", {}},
        {12, "a.txt", false, -1, "quicklook", {}},
        // Checked out to the user: always check-out, whatever the preference.
        {11, "b.txt", false, -1, "checkout b.txt", {}},
        // An e-mail with QuicklookEmail on goes to Quick Look.
        {11, "mail.eml", true, -1, "quicklook", {}},
        {11, "mail.eml", false, -1, "get mail.eml", {}},
    };
    for (const Case& c : cases) {
        ran.clear();
        owner.quicklooks = 0;
        PreferenceController::setActionOnDoubleClick(c.code);
        services.userDefaults().setValue(VelLoxKey_QuicklookEmail, c.quicklookEmail);
        const auto asked = services.alerts().requests().size();
        if (c.answer >= 0)
            services.alerts().answer({c.answer, false, {}});
        select({c.row});
        pane->onDoubleClick(true, true);
        if (owner.quicklooks)
            ran << "quicklook";
        EXPECT_EQ(ran.join(';'), c.ran) << c.code << " " << c.row.toStdString();
        if (c.answer >= 0) {
            ASSERT_EQ(services.alerts().requests().size(), asked + 1);
            EXPECT_EQ(services.alerts().requests().back().buttons, c.buttons) << c.code;
            EXPECT_EQ(services.alerts().requests().back().title, "You are about to open the file.");
        } else {
            EXPECT_EQ(services.alerts().requests().size(), asked) << c.code;
        }
    }
}

TEST_F(ViewPaneTest, TheQuestionForADocumentTheUserCannotEditOffersOnlyViewing)
{
    checkOutAs("b.txt", "bob");
    showBaseAndWait();
    PreferenceController::setActionOnDoubleClick(1);
    services.alerts().answer({0, false, {}});
    select({"b.txt"});
    pane->onDoubleClick(true, true);
    const auto& asked = services.alerts().requests().back();
    EXPECT_EQ(asked.title, "You cannot edit this file.");
    EXPECT_EQ(asked.message,
              "This file is checked out to bob. They will need to check it back in before you can "
              "edit it. If you just want to view the file select Open to View.");
    EXPECT_EQ(asked.buttons, QStringList({"Open to View", "Cancel"}));
    EXPECT_EQ(ran, QStringList{"get b.txt"});
    auto box = Platform::AlertBuilder::build(asked, nullptr);
    VelLox::Test::grabToPng(box.get(), "question-cannot-edit");
    // The usual question of a document the user may edit, as the double-click asks it.
    services.alerts().answer({2, false, {}});
    select({"a.txt"});
    pane->onDoubleClick(true, true);
    box = Platform::AlertBuilder::build(services.alerts().requests().back(), nullptr);
    VelLox::Test::grabToPng(box.get(), "question-open-to-edit");
}

TEST_F(ViewPaneTest, CheckOutThatCannotRunOpensTheWorkingCopyOfADocumentCheckedOutToUs)
{
    checkOutAs("b.txt", "alice");
    showBaseAndWait();
    checkoutRuns = false;
    select({"b.txt"});
    pane->onDoubleClick(true, true);
    EXPECT_EQ(ran, QStringList{"openDocument b.txt"});
    ran.clear();
    pane->checkoutDavobject(object(base + "a.txt"));
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(ViewPaneTest, DoubleClickOnSeveralFoldersOpensTabsUntilTheOwnerRefuses)
{
    mkcol(base + "Sub2/");
    mkcol(base + "Sub3/");
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 5; }));
    select({"Sub", "a.txt", "Sub2", "Sub3"});
    pane->onDoubleClick(true, true);
    ASSERT_EQ(owner.tabs.size(), 3);
    EXPECT_EQ(owner.tabs.at(0)->rootDavObject()->baseName(), "Sub");
    EXPECT_EQ(owner.tabs.at(2)->rootDavObject()->baseName(), "Sub3");
    owner.tabs.clear();
    owner.acceptedTabs = 1;
    pane->onDoubleClick(true, true);
    EXPECT_EQ(owner.tabs.size(), 2);
    // A double-click beside the rows does nothing.
    owner.tabs.clear();
    pane->onDoubleClick(true, false);
    EXPECT_TRUE(owner.tabs.isEmpty());
}

TEST_F(ViewPaneTest, CollapsingAFolderKeepsTheSelectionOutOfIt)
{
    showBaseAndWait();
    const QPersistentModelIndex sub = row("Sub");
    pane->contentPane()->expand(sub);
    // Expanding with nothing selected selects the folder.
    EXPECT_EQ(selectedNames(), QStringList{"Sub"});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(sub) == QStringList{"x.txt"}; }));
    auto* selection = pane->contentPane()->selectionModel();
    struct Case
    {
        QStringList outside;
        QStringList after;
    };
    const Case cases[] = {
        {{}, {"Sub"}},
        // The hidden row leaves the selection: a command would act on what the user cannot see.
        {{"a.txt"}, {"a.txt"}},
    };
    for (const Case& c : cases) {
        pane->contentPane()->expand(sub);
        select(c.outside);
        selection->select(row("x.txt", sub), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pane->contentPane()->collapse(sub);
        QStringList after = selectedNames();
        after.sort();
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(ViewPaneTest, ARequestedDocumentIsSelectedAndItsActionPerformedOnce)
{
    PreferenceController::setActionOnDoubleClick(0);
    // A link to a document of a folder already read.
    gui->requestChildUpdate(folder(base));
    ASSERT_TRUE(settle());
    auto dataSource = FolderTreeViewItem::create(gui.get(), folder(base), pane.get());
    dataSource->setSelectedObject(object(base + "b.txt"));
    dataSource->setAction(11);
    pane->setDataSource(dataSource);
    ASSERT_EQ(pane->rows().rowCount(), 3);
    pane->refresh();
    EXPECT_EQ(ran, QStringList{"get b.txt"});
    EXPECT_EQ(selectedNames(), QStringList{"b.txt"});
    EXPECT_EQ(dataSource->action(), 0);

    // A folder as requested object is only selected.
    ran.clear();
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder(base + "Sub/"), pane.get()));
    auto again = FolderTreeViewItem::create(gui.get(), folder(base), pane.get());
    again->setSelectedObject(object(base + "Sub/"));
    again->setAction(11);
    pane->setDataSource(again);
    EXPECT_EQ(selectedNames(), QStringList{"Sub"});
    EXPECT_TRUE(ran.isEmpty());
}

// A listing opened on one of its documents (a favourite, a recent document) stands for the document: it fills
// once its folder is read, ends its "Loading...", and follows the folder's later changes.
TEST_F(ViewPaneTest, AListingOpenedOnADocumentFillsAndFollowsItsFolder)
{
    auto dataSource = FolderTreeViewItem::create(gui.get(), folder(base), pane.get());
    const GuiDavObjectPtr document = object(base + "b.txt");
    ASSERT_TRUE(document);
    dataSource->setSelectedObject(document);
    pane->setDataSource(dataSource);
    pane->view()->show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 3; }));
    EXPECT_FALSE(owner.showing) << "still Loading...";
    EXPECT_EQ(selectedNames(), QStringList{"b.txt"});
    upload(base + "c.txt", "c");
    gui->forceFullUpdate(folder(base));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return names().contains("c.txt"); }))
        << names().join(',').toStdString();
}

// The disclosure triangles and the indentation stand in the name column, wherever it is (after the e-mail
// status column on a server without subscriptions in the sidebar), and typing a name finds its row there.
TEST_F(ViewPaneTest, TheTreeAndTypeSelectGoWithTheNameColumn)
{
    expectTreeAndTypeSelectInTheNameColumn();
}

// The version list: the graph column comes first and the version names are the outline column.
TEST_F(ViewPaneTest, SizeToFitIndentsTheVersionListsOutlineColumn)
{
    const auto document = object(base + "a.txt")->asDocument();
    ASSERT_TRUE(document);
    pane->setDataSource(std::make_shared<DocumentContentPaneDataSource>(gui.get(), document, nullptr));
    pane->view()->show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() > 0; }));
    // The version names are narrower than the column's title.
    expectSizeToFitIndentsTheOutlineColumnOnly(false);
}

// A name cut short in the content pane shows whole in its tool tip, as the report table's cells do; a name
// shown whole has none. (The version list is a pane of the same kind, with the same cells.)
TEST_F(ViewPaneTest, ACutCellShowsItsWholeTextInItsToolTip)
{
    const QString name = QStringLiteral("a name long enough to be cut in the middle.txt");
    upload(base + name.toStdString(), "n");
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    ContentOutlineView* outline = pane->contentPane();
    const int tree = std::max(0, outline->treePosition());
    const QModelIndex cell = row(name).siblingAtColumn(tree);
    ASSERT_EQ(cell.data(Qt::DisplayRole).toString(), name);
    const auto tipOver = [&](const QModelIndex& index) {
        QToolTip::hideText();
        EXPECT_TRUE(VelLox::Test::waitUntil([] { return !QToolTip::isVisible(); }));
        const QRect at = outline->visualRect(index);
        QHelpEvent help(QEvent::ToolTip, at.center(), outline->viewport()->mapToGlobal(at.center()));
        QApplication::sendEvent(outline->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    outline->header()->resizeSection(tree, outline->sizeHintForColumn(tree) + 20);
    EXPECT_EQ(tipOver(cell), QString()) << "a name shown whole";
    outline->header()->resizeSection(tree, QFontMetrics(outline->font()).horizontalAdvance(name) / 3);
    EXPECT_TRUE(tipOver(cell).contains(name.toHtmlEscaped())) << tipOver(cell).toStdString();
    QToolTip::hideText();
}

// A server without subscriptions puts the e-mail status column before the names.
class ViewPaneWithoutNotificationsTest : public ViewPaneTest
{
protected:
    static void SetUpTestSuite() { startEmulatorWithout("LISTNOTIFICATIONS"); }
};

TEST_F(ViewPaneWithoutNotificationsTest, TheTreeAndTypeSelectGoWithTheNameColumn)
{
    ASSERT_FALSE(gui->client()->isVerbAllowed("LISTNOTIFICATIONS"));
    expectTreeAndTypeSelectInTheNameColumn();
}

TEST_F(ViewPaneWithoutNotificationsTest, SizeToFitIndentsTheNameColumnAfterTheEmailStatus)
{
    upload(base + "a rather longer name than the others.txt", "l");
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 4; }));
    pane->contentPane()->expand(row("Sub"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(row("Sub")) == QStringList{"x.txt"}; }));
    expectSizeToFitIndentsTheOutlineColumnOnly(true);
}

// Refresh reads the open sub-folders again as well: a document added below one shows without closing it.
TEST_F(ViewPaneTest, RefreshReadsTheOpenSubFoldersToo)
{
    showBaseAndWait();
    const QPersistentModelIndex sub = row("Sub");
    pane->contentPane()->expand(sub);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return names(sub) == QStringList{"x.txt"}; }));
    upload(base + "Sub/y.txt", "y");
    pane->forceRefresh();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return names(sub).contains("y.txt"); }))
        << names(sub).join(',').toStdString();
}

// Rows a refresh brings in above the shown ones (later rows of a long listing, or documents added
// meanwhile) leave the row at the top of the list where it was on screen, so that a click lands where the
// person aimed; a sort the user asks for is not held so.
TEST_F(ViewPaneTest, RowsArrivingAboveTheShownOnesLeaveThemInPlace)
{
    for (int i = 0; i < 40; ++i)
        upload(base + QStringLiteral("m%1.txt").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "m");
    pane->view()->resize(640, 300);
    showBase();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 43; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane->view()));
    ContentOutlineView* outline = pane->contentPane();
    outline->scrollTo(row("m20.txt"), QAbstractItemView::PositionAtTop);
    const auto topRow = [&] {
        const QModelIndex top = outline->indexAt(QPoint(0, 0));
        return std::make_pair(pane->rows().davObjectForIndex(top)->baseName(), outline->visualRect(top).top());
    };
    const auto before = topRow();
    ASSERT_EQ(before.first, "m20.txt");

    for (int i = 0; i < 10; ++i)
        upload(base + QStringLiteral("c%1.txt").arg(i).toStdString(), "c");
    pane->forceRefresh();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->rows().rowCount() == 53; }));
    ASSERT_EQ(names().indexOf("c0.txt"), 2) << "the new rows sort above the shown ones";
    EXPECT_EQ(topRow(), before);

    // Z to A at the user's click: the list shows the new order from where the scroll bar stands.
    const int scrolled = outline->verticalScrollBar()->value();
    clickHeader(0);
    EXPECT_EQ(outline->verticalScrollBar()->value(), scrolled);
    EXPECT_NE(topRow().first, before.first);
}

TEST_F(ViewPaneTest, CommandControllerAnswersFromTheSelection)
{
    upload(base + "Sub/v.txt", "1");
    showBaseAndWait();
    EXPECT_EQ(pane->singleCollection()->url(), folder(base)->url());
    EXPECT_EQ(pane->singleObjectOrContainer()->url(), folder(base)->url());
    select({"Sub"});
    EXPECT_EQ(pane->singleCollection()->baseName(), "Sub");
    select({"a.txt"});
    EXPECT_EQ(pane->singleCollection()->url(), folder(base)->url());
    select({"a.txt", "b.txt"});
    EXPECT_EQ(pane->singleCollection(), nullptr);
    EXPECT_EQ(pane->singleObjectOrContainer(), nullptr);
    EXPECT_EQ(pane->singleCollectionOrContainer()->url(), folder(base)->url());
    EXPECT_FALSE(pane->showingSearchResults());
    // Selecting an object not yet listed waits for its row.
    pane->selectDavObject(object(base + "Sub/x.txt"));
    EXPECT_EQ(pane->selectedObjects().size(), 1);
    pane->expandFolder(folder(base + "Sub/"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return selectedNames() == QStringList{"x.txt"}; }));
    // The request is let go once its row is selected, in the same turn or the next.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return pane->requestedDavObjectSelection() == nullptr; }));
}

// A requested object that never shows up must not take over the commands: a row the user presses, or another
// folder shown, ends the request.
TEST_F(ViewPaneTest, ARequestNeverListedGivesWayToThePressedRowAndToAnotherFolder)
{
    showBaseAndWait();
    const auto selectedBaseNames = [&] {
        QStringList list;
        for (const auto& each : pane->selectedObjects())
            list << each->baseName();
        return list;
    };
    pane->selectDavObject(object(base + "gone.txt"));
    ASSERT_EQ(selectedBaseNames(), QStringList{"gone.txt"});
    auto* viewport = pane->contentPane()->viewport();
    const QPoint at = pane->contentPane()->visualRect(row("a.txt")).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(selectedBaseNames(), QStringList{"a.txt"});
    EXPECT_EQ(pane->requestedDavObjectSelection(), nullptr);
    ASSERT_FALSE(owner.selected.isEmpty());
    EXPECT_EQ(owner.selected.first()->baseName(), "a.txt")
        << "the window was told of the request, not the row";

    pane->selectDavObject(object(base + "gone.txt"));
    pane->setDataSource(FolderTreeViewItem::create(gui.get(), folder(base + "Sub/"), pane.get()));
    EXPECT_EQ(pane->requestedDavObjectSelection(), nullptr);
    EXPECT_FALSE(selectedBaseNames().contains("gone.txt"));
}

TEST_F(ViewPaneTest, RightClickSelectsAnUnselectedRowAndKeepsAMultipleSelection)
{
    showBaseAndWait();
    QMenu menu;
    select({"a.txt", "b.txt"});
    pane->menuNeedsUpdate(&menu, row("b.txt"));
    EXPECT_EQ(selectedNames().size(), 2);
    pane->menuNeedsUpdate(&menu, row("Sub"));
    EXPECT_EQ(selectedNames(), QStringList{"Sub"});
    ASSERT_EQ(owner.selected.size(), 1);
    EXPECT_EQ(owner.selected.first()->baseName(), "Sub");
}

// The right-click menu is shown without a loop of its own (the request returns with it open) and goes when it
// closes; a right-click that builds no entry shows nothing.
TEST_F(ViewPaneTest, RightClickMenuOpensWithoutALoopOfItsOwn)
{
    showBaseAndWait();
    const auto shown = [&] {
        return pane->contentPane()->findChild<QMenu*>(QStringLiteral("contentContextMenu"));
    };
    Q_EMIT pane->contentPane()->contextMenuRequestedAt(QPoint(20, 20), row("a.txt"));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return shown() == nullptr; }));

    int runs = 0;
    owner.menuEntry = [&runs](QMenu* menu) { menu->addAction(QStringLiteral("Probe"), [&runs] { ++runs; }); };
    Q_EMIT pane->contentPane()->contextMenuRequestedAt(QPoint(20, 20), row("a.txt"));
    QPointer<QMenu> menu = shown();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(selectedNames(), QStringList{"a.txt"});
    menu->actions().front()->trigger();
    EXPECT_EQ(runs, 1);
    menu->close();
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !menu; })) << "the closed menu stayed";
}

TEST_F(ViewPaneTest, DetailsOpenToAQuarterSnapWhenDraggedAndRememberThePosition)
{
    showBaseAndWait();
    pane->view()->resize(640, 400);
    QCoreApplication::processEvents();
    auto* splitter = pane->detailSplitter();
    const int height = splitter->height();
    // A new pane starts closed: only the control bar under the list.
    EXPECT_FALSE(pane->detailsVisible());
    EXPECT_TRUE(pane->hideShowButton()->isChecked());
    EXPECT_EQ(splitter->dividerPosition(), splitter->closedPosition());
    VelLox::Test::grabToPng(pane->view(), "content-pane-details-closed");

    pane->view()->activateWindow();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return pane->view()->isActiveWindow(); }));
    // The key acts wherever the focus is in the window, not only in the list.
    pane->hideShowButton()->setFocus();
    QTest::keyClick(pane->hideShowButton(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(pane->detailsVisible());
    EXPECT_FALSE(pane->hideShowButton()->isChecked());
    EXPECT_EQ(splitter->dividerPosition(), int(0.25 * height));
    VelLox::Test::grabToPng(pane->view(), "content-pane-details-open");

    splitter->dragDivider(200);
    pane->hideShowButton()->click();
    EXPECT_FALSE(pane->detailsVisible());
    EXPECT_EQ(pane->lastSplitterPosition(), 200);
    pane->hideShowButton()->click();
    EXPECT_EQ(splitter->dividerPosition(), 200);

    // Dragged close to the bottom the details snap shut; a little higher they open at 48 points.
    splitter->dragDivider(splitter->closedPosition() - 10);
    EXPECT_FALSE(pane->detailsVisible());
    EXPECT_EQ(splitter->dividerPosition(), splitter->closedPosition());
    splitter->dragDivider(splitter->closedPosition() - 30);
    EXPECT_TRUE(pane->detailsVisible());
    EXPECT_EQ(splitter->dividerPosition(), splitter->closedPosition() - 48);
    // The positions are kept under the splitter's own key.
    EXPECT_EQ(services.userDefaults().value(DetailSplitView::autosaveKey()).toList().size(), 3);
}

// A pane signed in on saved positions (another tab, the next run) starts closed, leaves the saved
// positions as they were, and opens its details where they were left open.
TEST_F(ViewPaneTest, DetailsOpenWhereTheyWereLeftInAnotherTabAndAfterARestart)
{
    showBaseAndWait();
    pane->view()->resize(640, 400);
    QCoreApplication::processEvents();
    pane->showDetails(true);
    pane->detailSplitter()->dragDivider(150);
    ASSERT_TRUE(pane->detailsVisible());
    for (int tab = 0; tab < 2; ++tab) {
        SCOPED_TRACE(tab);
        const QVariant saved = services.userDefaults().value(DetailSplitView::autosaveKey());
        auto next = std::make_unique<ViewPaneController>();
        next->view()->resize(640, 400);
        next->setDavClient(gui.get());
        next->view()->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(next->detailsVisible());
        EXPECT_EQ(services.userDefaults().value(DetailSplitView::autosaveKey()), saved)
            << "the closed start wrote over the saved positions";
        next->showDetails(true);
        EXPECT_EQ(next->detailSplitter()->dividerPosition(), 150);
        next->view()->hide();
    }
}

// Tabs restored at sign-in are built before their first layout, all but one behind the tab in front, and the
// window still settles a little before it is drawn: a search tab's panel comes back at its own height, with
// the list under it taking the rest.
TEST_F(ViewPaneTest, ARestoredSearchTabShowsItsPanelAtItsHeight)
{
    QStackedWidget window;
    window.resize(640, 400);
    window.addWidget(new QWidget);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool inFront : {true, false}) {
        SCOPED_TRACE(inFront ? "in front" : "in the background");
        auto restored = std::make_unique<ViewPaneController>();
        restored->setDavClient(gui.get());
        window.addWidget(restored->view());
        if (inFront)
            window.setCurrentWidget(restored->view());
        const auto source =
            std::make_shared<PanelledFolder>(gui.get(), folder("/Home/alice/"), restored.get());
        restored->setDataSource(source);
        restored->contentSourcePanelResized(source.get());
        window.setCurrentWidget(restored->view());
        window.resize(640, 398);
        QCoreApplication::processEvents();
        DetailSplitView* splitter = restored->detailSplitter();
        EXPECT_EQ(splitter->sizes().at(0), 150) << "the panel";
        EXPECT_EQ(splitter->sizes().at(2), splitter->barHeight()) << "the bottom area";
        EXPECT_EQ(splitter->sizes().at(0) + splitter->sizes().at(1) + splitter->sizes().at(2) +
                      2 * DetailSplitView::Thickness,
                  splitter->height())
            << "the list takes the rest";
        window.removeWidget(restored->view());
        window.resize(640, 400);
    }
}

TEST_F(ViewPaneTest, TheDetailPaneShowsTheSelectedObjectOrTheShownFolder)
{
    showBaseAndWait();
    pane->view()->resize(640, 480);
    auto* detail = pane->detailController();
    // Closed, it only keeps what it was handed.
    select({"a.txt"});
    EXPECT_EQ(detail->viewedDavObject(), nullptr);
    EXPECT_EQ(detail->parentDavObject()->baseName(), "a.txt");

    pane->showDetails(true);
    ASSERT_NE(detail->viewedDavObject(), nullptr);
    EXPECT_EQ(detail->viewedDavObject()->baseName(), "a.txt");
    EXPECT_EQ(detail->buttons().size(), 2);
    VelLox::Test::grabToPng(pane->view(), "content-pane-details-document");

    select({"a.txt", "b.txt"});
    EXPECT_TRUE(detail->viewedDavObject()->isCollection()) << "several rows show the folder";
    // The size joins the count once the folder below has been listed, whenever that listing arrives.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] {
        return detail->folderInformationView()->text().contains(", 3 items");
    })) << detail->folderInformationView()->text().toStdString();
    VelLox::Test::grabToPng(pane->view(), "content-pane-details-folder");
    // A folder further down read again with more in it changes the shown folder's size, not only its own.
    const QString listed = detail->folderInformationView()->text();
    upload(base + "Sub/y.txt", std::string(4000, 'y'));
    gui->forceChildUpdate(folder(base + "Sub/"));
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return detail->folderInformationView()->text() != listed; }))
        << "the card kept the size from before the listing below";
    EXPECT_TRUE(detail->folderInformationView()->text().contains(", 3 items"))
        << detail->folderInformationView()->text().toStdString();

    // The detail action codes open the details with their default button.
    pane->showDetails(false);
    select({"a.txt"});
    pane->performAction(4, object(base + "a.txt"));
    EXPECT_TRUE(pane->detailsVisible());
    EXPECT_TRUE(detail->viewButton()->isDefault());
}

TEST_F(ViewPaneTest, TheControlBarsFreeRightPartIsASecondGrip)
{
    showBaseAndWait();
    // Wide enough that the path of a row leaves part of the bar free.
    pane->view()->resize(1800, 400);
    select({"a.txt"});
    auto* splitter = pane->detailSplitter();
    QWidget* bar = pane->controlBar();
    // It starts right of the last level the path bar shows, once the bar has laid out the new path.
    const auto lastLevel = [&] {
        int right = 0;
        for (auto* level : pane->pathControl()->findChildren<QToolButton*>())
            right = std::max(right, level->mapTo(splitter, QPoint(level->width(), 0)).x());
        return right;
    };
    ASSERT_TRUE(VelLox::Test::waitUntil(
        [&] { return lastLevel() > 0 && pane->additionalEffectiveRect().left() == lastLevel(); }));
    const QRect grip = pane->additionalEffectiveRect();
    const QRect barInSplitter(bar->mapTo(splitter, QPoint(0, 0)), bar->size());
    EXPECT_EQ(grip.right(), barInSplitter.right());
    EXPECT_EQ(grip.top(), barInSplitter.top());
    EXPECT_EQ(grip.height(), ViewPaneController::ControlBarHeight);
    EXPECT_GT(grip.width(), 0);

    // Dragged up by 150 points from there, the details open where it was let go.
    const QPoint start = bar->mapFrom(splitter, grip.center());
    const auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    };
    const int closed = splitter->closedPosition();
    EXPECT_EQ(splitter->dividerPosition(), closed);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(0, 150), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start - QPoint(0, 150), Qt::NoButton);
    EXPECT_TRUE(pane->detailsVisible());
    EXPECT_EQ(splitter->dividerPosition(), closed - 150);
    // Left of the grip the bar is the bar: a press there moves nothing.
    send(QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(2, 100), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(2, 100), Qt::NoButton);
    EXPECT_EQ(splitter->dividerPosition(), closed - 150);
}

TEST_F(ViewPaneTest, DropValidationFollowsTheDropServices)
{
    showBaseAndWait();
    struct Case
    {
        const char* name;
        bool validDestination;
        bool ours;
        bool canLocal;
        bool canExternal;
        Qt::DropActions possible;
        Qt::DropAction expected;
    };
    const Case cases[] = {
        {"invalid destination", false, true, true, true, Qt::CopyAction, Qt::IgnoreAction},
        {"our objects, movable", true, true, true, false, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction},
        {"our objects, refused", true, true, false, true, Qt::CopyAction, Qt::IgnoreAction},
        {"files that may be uploaded", true, false, false, true, Qt::CopyAction, Qt::CopyAction},
        {"files refused", true, false, true, false, Qt::CopyAction, Qt::IgnoreAction},
        {"move only from outside", true, false, true, true, Qt::MoveAction, Qt::IgnoreAction},
    };
    QStringList destinations;
    for (const auto& c : cases) {
        ViewPaneController::setDropServices({
            [&](const GuiDavObjectPtr& destination, GuiDavClient*) {
                destinations << destination->baseName();
                return c.validDestination;
            },
            [&](const QMimeData*, GuiDavClient*) { return c.ours; },
            [&](const QMimeData*, const GuiDavObjectPtr&, GuiDavClient*) { return c.canLocal; },
            [&](const QMimeData*, const GuiDavObjectPtr&, GuiDavClient*) { return c.canExternal; },
            [&](const QMimeData*, const GuiDavObjectPtr&, GuiActionController*, int) { return true; },
        });
        QMimeData data;
        EXPECT_EQ(pane->validateDrop(&data, c.possible, row("Sub"), -1), c.expected) << c.name;
    }
    // On a row the row is the destination; on empty space, or between first-level rows, the shown folder.
    destinations.clear();
    QMimeData data;
    pane->validateDrop(&data, Qt::CopyAction, row("a.txt"), -1);
    pane->validateDrop(&data, Qt::CopyAction, QModelIndex(), -1);
    pane->validateDrop(&data, Qt::CopyAction, QModelIndex(), 1);
    EXPECT_EQ(destinations, QStringList({"a.txt", folder(base)->baseName(), folder(base)->baseName()}));
    EXPECT_TRUE(pane->acceptDrop(&data, row("Sub"), -1));
    ViewPaneController::setDropServices(ViewPaneController::DropServices::standard());
    // Until drops are built whole, the standard services take none.
    EXPECT_EQ(pane->validateDrop(&data, Qt::CopyAction, row("Sub"), -1), Qt::IgnoreAction);
    EXPECT_FALSE(pane->acceptDrop(&data, row("Sub"), -1));
}

// A file from another program dropped on a row of the shown list: that program waits until the drop has
// ended, so the question about the file comes after it.
TEST_F(ViewPaneTest, AFileDroppedOnARowIsAskedAboutAfterTheDrop)
{
    showBaseAndWait();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("new.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("dropped");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget* viewport = pane->contentPane()->viewport();
    const QPoint at = pane->contentPane()->visualRect(row("a.txt")).center();
    const auto asked = services.alerts().requests().size();
    services.alerts().answer({1, false, {}});

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    ASSERT_TRUE(move.isAccepted()) << "a text file may be appended to a text document";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(services.alerts().requests().size(), asked) << "asked inside the drop";

    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return services.alerts().requests().size() == asked + 1; }));
    EXPECT_EQ(services.alerts().requests().back().title, "Appending to document");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ViewPaneTest, DragOutRecordsItsObjectsAndCarriesOtherFormatsOnlyWhenAllowed)
{
    showBaseAndWait();
    auto& drag = services.drag();
    services.userDefaults().setValue(PreferenceController::notificationDragOut(), false);
    select({"a.txt", "b.txt"});
    pane->startDrag();
    ASSERT_EQ(drag.drags, 1);
    const QString objects = QString::fromUtf8(drag.dragged->data(Platform::Pasteboard::davObjectMimeType()));
    EXPECT_EQ(objects, object(base + "a.txt")->url() + "\n" + object(base + "b.txt")->url());
    EXPECT_FALSE(drag.dragged->hasText()) << "without drags out nothing other programs read";
    EXPECT_EQ(drag.offeredOutside, Qt::DropActions(Qt::IgnoreAction));
    auto* runner = pane->dragTaskRunner();
    EXPECT_EQ(runner->expectedTasks().size(), 2);
    EXPECT_TRUE(runner->sessionEnded());

    // Allowed from now on: the next drag carries the URLs as text, and a new set of expectations.
    services.userDefaults().setValue(PreferenceController::notificationDragOut(), true);
    select({"Sub"});
    pane->startDrag();
    EXPECT_TRUE(drag.dragged->hasText());
    EXPECT_EQ(drag.offeredOutside, Qt::DropActions(Qt::CopyAction));
    ASSERT_EQ(runner->expectedTasks().size(), 1);
    EXPECT_EQ(runner->expectedTasks().first()->baseName(), "Sub");
}

} // namespace
} // namespace VelLox::App
