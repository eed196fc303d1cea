#include "guilib/browser/ContentViewDelegate.h"
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/browser/VersionTreeViewItem.h"
#include "guilib/model/ContentViewGraphColumn.h"
#include "guilib/model/ContentViewPropertyColumn.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/widgets/HiliteButton.h"
#include "guilib/widgets/HistoryDialogDoubleButton.h"
#include "guilib/widgets/HistoryDialogGraphCellView.h"
#include "guilib/widgets/ListViewToolbarItem.h"
#include "guilib/widgets/NSButtonEx.h"
#include "guilib/widgets/NSPopupButtonEx.h"
#include "guilib/widgets/NSTextFieldCustomRightMouseDown.h"

#include "davclient/client/DavDocument.h"
#include "davlib/PropertyDef.h"
#include "davlib/PropertyTypes.h"
#include "davlib/WebDavNames.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/client/CachedTreeBuilder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(HiliteButton, TitlesKeepTheFirstLineAndShortenToTheWidth)
{
    struct Case
    {
        QString title;
        int maximumWidth;
        QString shown;
    };
    const QString& tail = HiliteButton::ellipsisTail();
    const QString& pad = HiliteButton::padding();
    // With a maximum width of 0 there is no fitting, and a cut title gets plain dots. With a width
    // set, a title that lost lines gets the tail and a complete one gets the padding. "ab" is
    // shown whole even though 5 pixels are too few for it.
    const Case cases[] = {
        {"first\nsecond", 0, "first..."},
        {"short", 1000, "short" + pad},
        {"first\nsecond", 1000, "first" + tail},
        {"ab", 5, "ab" + pad},
    };
    for (const Case& c : cases) {
        HiliteButton button;
        button.setTitle(c.title);
        button.setMaximumWidth(c.maximumWidth);
        EXPECT_EQ(button.text(), c.shown) << c.title.toStdString();
        // The lines after the first are dropped from the stored title as well, not just from the
        // text shown.
        EXPECT_FALSE(button.storedTitle().contains('\n'));
    }

    HiliteButton longer;
    longer.setTitle("A rather long document name that will not fit.pdf");
    longer.setMaximumWidth(150);
    EXPECT_TRUE(longer.text().endsWith(tail));
    EXPECT_LE(longer.width(), 150);
    // Two characters less at a time from the full title.
    EXPECT_EQ((longer.storedTitle().size() - (longer.text().size() - tail.size())) % 2, 0);
}

TEST(HiliteButton, TurnsBoldUnderThePointerAndBack)
{
    HiliteButton button;
    button.setTitle("Entry");
    const QFont before = button.font();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers the event before it returns, so the font can be checked at once and no
    // real pointer is involved.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // Compares the whole font, so leaving has to bring back the original one and not merely switch
    // bold off.
    EXPECT_EQ(button.font(), before);
}

TEST(ImageToolbarItem, ImagesScaleToThreeQuartersOfTheFittingHeight)
{
    const struct
    {
        QSize image;
        int fitting;
        QSize scaled;
    } cases[] = {{{32, 16}, 25, {36, 18}}, {{16, 16}, 32, {24, 24}}, {{10, 20}, 40, {15, 30}}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageToolbarItem::scaledImageSize(c.image, c.fitting), c.scaled);

    bool triggered = false;
    bool allowed = false;
    // Both callbacks capture the flags by reference, so changing `allowed` later alters what the
    // next validate() finds.
    ToolbarItemRow row{.identifier = "print",
                       .buttonType = 0,
                       .label = "Print",
                       .toolTip = "Print the document",
                       .imageName = "print",
                       .action = [&] { triggered = true; },
                       .validate = [&] { return allowed; }};
    std::unique_ptr<ImageToolbarItem> plain(ImageToolbarItem::createWithData(row));
    EXPECT_FALSE(plain->alternateImage().has_value());
    EXPECT_EQ(plain->menuFormRepresentation()->text(), "Print");
    plain->validate();
    EXPECT_FALSE(plain->isEnabled());
    allowed = true;
    plain->validate();
    EXPECT_TRUE(plain->isEnabled());
    // The menu entry that stands in for the button runs the same action as the row.
    plain->menuFormRepresentation()->trigger();
    EXPECT_TRUE(triggered);

    row.alternateImageName = "print_special";
    std::unique_ptr<ImageToolbarItem> pair(ImageToolbarItem::createWithData(row));
    EXPECT_TRUE(pair->alternateImage().has_value());

    // An alternate drawn in SVG, which has no sizes of its own, still shows when the button is pressed on.
    QTemporaryDir folder;
    const auto drawing = [&](const QString& name, const char* colour) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                              "<rect width=\"32\" height=\"32\" fill=\"") +
                   colour + "\"/></svg>");
        file.close();
        return QIcon(file.fileName());
    };
    const QIcon red = drawing("plain.svg", "#ff0000");
    const QIcon blue = drawing("alternate.svg", "#0000ff");
    // A precondition: the case is about icons that report no sizes. If this icon listed any, the
    // check below would prove nothing about them.
    ASSERT_TRUE(blue.availableSizes().isEmpty()) << "not drawn by the SVG engine";
    pair->setImage(red, blue);
    const QSize size = pair->button()->iconSize();
    // Asks for the checked state, which should come from the alternate. Its blue in the middle
    // tells it apart from the red plain image.
    const QImage pressed = pair->button()->icon().pixmap(size, QIcon::Active, QIcon::On).toImage();
    ASSERT_FALSE(pressed.isNull());
    EXPECT_EQ(QColor(pressed.pixel(pressed.width() / 2, pressed.height() / 2)), QColor(Qt::blue));
}

// A list item whose list is a flag and the place it was shown at.
class ListItem : public ListViewToolbarItem
{
public:
    using ListViewToolbarItem::ListViewToolbarItem;
    // Notes the widget it was asked to open beside and opens nothing, so the test can compare it.
    void showListNearView(QWidget* view) override { shownNear = view; }
    bool canEnable() const override { return true; }
    QWidget* shownNear = nullptr;
};

struct MainWindowStub : ListViewToolbarItemController
{
    bool isConnected() const override { return connected; }
    // Hands out a pointer it does not own, so the window has to live as long as the stub is used.
    QWidget* window() const override { return main; }
    bool connected = true;
    QMainWindow* main = nullptr;
};

TEST(ListViewToolbarItem, OverflowShowsNearTheContentAndDisconnectedDisables)
{
    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    MainWindowStub controller;
    controller.main = &window;
    // Declared after the window and the controller, so it is destroyed before both of them.
    ListItem item("favourites", &controller);

    item.onClick(item.button());
    EXPECT_EQ(item.shownNear, item.button());
    // Triggered from the overflow menu the item is expected to use the window's central widget as
    // the place, not its own button.
    item.menuFormRepresentation()->trigger();
    EXPECT_EQ(item.shownNear, content);

    item.validate();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(item.button()->isChecked());
    // Adding an entry checks the button as a highlight and starts a timer. The wait below is for
    // that timer to end the highlight by itself, after which the button is unchecked again.
    item.onItemAdded();
    EXPECT_TRUE(item.button()->isChecked());
    EXPECT_TRUE(item.isTimerRunning());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return !item.highlight(); }, std::chrono::seconds(3)));
    EXPECT_FALSE(item.button()->isChecked());

    // canEnable() still answers true, so the lost connection alone is what disables the item, its
    // menu entry and its menu validation.
    controller.connected = false;
    item.validate();
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(item.menuFormRepresentation()->isEnabled());
    EXPECT_FALSE(item.validateMenuItem());
}

TEST(SmallControls, DisabledButtonsTakeNoFocusAndRightClicksGoToTheParent)
{
    NSButtonEx button("OK");
    NSPopupButtonEx popup;
    // Disabled comes first and enabled last, so the button is left enabled for the click further
    // down.
    for (bool enabled : {false, true}) {
        button.setEnabled(enabled);
        popup.setEnabled(enabled);
        EXPECT_EQ(button.focusPolicy() != Qt::NoFocus, enabled);
        EXPECT_EQ(popup.focusPolicy() != Qt::NoFocus, enabled);
        EXPECT_EQ(button.canBecomeKeyView(), enabled);
        EXPECT_EQ(popup.acceptsFirstResponder(), enabled);
    }
    int notified = 0;
    button.setNotifier([&] { ++notified; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(notified, 1);

    // The parent hears the right click the field leaves alone.
    struct Parent : QWidget
    {
        // Qt passes a mouse event that a child ignores on to its parent, and this counter makes
        // that visible.
        void mousePressEvent(QMouseEvent* event) override
        {
            if (event->button() == Qt::RightButton)
                ++rightClicks;
        }
        int rightClicks = 0;
    } parent;
    auto* field = new NSTextFieldCustomRightMouseDown(&parent);
    parent.resize(200, 40);
    field->setGeometry(0, 0, 200, 30);
    QTest::mouseClick(field, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.rightClicks, 1);
    // From here the field handles the right click itself, so the parent's count stays at 1.
    field->setCanUseRightMouseButton(true);
    QTest::mouseClick(field, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(parent.rightClicks, 1);
}

TEST(HistoryDialogDoubleButton, PartsAreTaggedAndTheSecondsBorderFollowsItsState)
{
    QWidget window;
    window.setObjectName("doubleButtons");
    auto* layout = new QVBoxLayout(&window);
    std::vector<int> clicks;
    // Connecting by member pointer needs no slot declaration, and sender() tells which part was
    // clicked. The tag is 0 for the first part and 1 for the second.
    struct Receiver : QObject
    {
        std::vector<int>* clicks = nullptr;
        void clicked() { clicks->push_back(sender()->property("tag").toInt()); }
    } receiver;
    receiver.clicks = &clicks;
    auto* both = HistoryDialogDoubleButton::createDoubleButtonWithToolTip("Print", "print", "Print Special",
                                                                          "print_special", nullptr, nullptr);
    QObject::connect(both->firstButton(), &QToolButton::clicked, &receiver, &Receiver::clicked);
    QObject::connect(both->secondButton(), &QToolButton::clicked, &receiver, &Receiver::clicked);
    layout->addWidget(both);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->firstButton()->toolTip(), "Print");
    EXPECT_EQ(both->secondButton()->toolTip(), "Print Special");
    // The second part is clicked first, so the expected {1, 0} also shows that the tags are not
    // simply the order of the clicks.
    both->secondButton()->click();
    both->firstButton()->click();
    EXPECT_EQ(clicks, std::vector<int>({1, 0}));
    EXPECT_EQ(both->centerConstraint(), 1);

    auto* disabled = HistoryDialogDoubleButton::createDoubleButtonWithToolTip(
        "Mail", "print", "Mail Special", "print_special", nullptr, nullptr);
    layout->addWidget(disabled);
    // Turning the second part off gives the border the colour of the box and the part its disabled
    // colour. Turning it on again at the end has to give the border a different colour.
    disabled->setEnabledSecond(false);
    EXPECT_EQ(disabled->borderColor(), HistoryDialogDoubleButton::boxColor());
    EXPECT_FALSE(disabled->secondButton()->isEnabled());
    EXPECT_EQ(disabled->secondBackgroundView()->palette().color(QPalette::Window),
              HistoryDialogDoubleButton::disabledPartColor());
    disabled->setEnabledFirst(false);
    EXPECT_FALSE(disabled->firstButton()->isEnabled());
    EXPECT_FALSE(VelLox::Test::grabToPng(&window, "two-part-button").isEmpty());
    disabled->setEnabledSecond(true);
    EXPECT_NE(disabled->borderColor(), HistoryDialogDoubleButton::boxColor());
}

// Under a dark palette the two-part buttons of the Versions window take the window's shade, not white.
TEST(HistoryDialogDoubleButton, PartsFollowADarkPalette)
{
    QWidget window;
    QPalette dark = window.palette();
    // A grey of 53 has a lightness of about 0.21, well below the limit of 0.5 used in the checks;
    // a white part would be at 1.
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    window.setPalette(dark);
    // Made as a child of the window, from which it inherits the dark palette.
    auto* box = HistoryDialogDoubleButton::createDoubleButtonWithToolTip(
        "Print", "print", "Print Special", "print_special", nullptr, nullptr, &window);
    for (QWidget* part : {box->firstBackgroundView(), box->secondBackgroundView()})
        EXPECT_LT(part->palette().color(QPalette::Window).lightnessF(), 0.5);
    // The disabled part has a colour of its own, so it is checked separately for following the
    // palette.
    box->setEnabledSecond(false);
    EXPECT_LT(box->secondBackgroundView()->palette().color(QPalette::Window).lightnessF(), 0.5);
    box->resize(box->sizeHint());
    const QImage shown = box->grab().toImage();
    // Two pixels in from the left edge at mid-height.
    EXPECT_LT(shown.pixelColor(2, shown.height() / 2).lightnessF(), 0.5) << "the box around the parts";
}

// The versions of one document as the rows of a list.
class VersionList : public TreeViewItem
{
public:
    GuiDavObjectPtr rootDavObject() const override { return nullptr; }
    int childCount() const override { return int(rows.size()); }
    TreeViewItemPtr childAtIndex(int index) const override { return rows.at(std::size_t(index)); }
    bool expandable() const override { return true; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override {}
    // The test fills the rows directly, so updating, populating and sorting do nothing here.
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override {}
    void sortUsingDescriptors(const QList<SortDescriptor>&) override {}
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr&) override { return nullptr; }
    std::optional<ComparableProperty> valueForKey(const QString&) const override { return std::nullopt; }
    // Shown in the order they are stored, since sorting leaves them alone.
    std::vector<TreeViewItemPtr> rows;
};

TEST(HistoryDialogGraphCellView, ChainRunsFromTheTopRingToTheBottomRing)
{
    // Paints one cell on white and tells whether the pixel at x 15, near the middle of the 32 wide
    // cell, was drawn on. Lightness below 200 counts as drawn, which allows for smoothed edges.
    const auto pixelAt = [](bool first, bool last, bool single, int y) {
        QImage image(32, 28, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        HistoryDialogGraphCellView::paintGraph(painter, image.rect(), first, last, single);
        // The painter has to finish before the image is read.
        painter.end();
        return image.pixelColor(15, y).lightness() < 200;
    };
    // Top edge, inside the ring, bottom edge.
    const struct
    {
        bool first, last, single;
        bool top, inside, bottom;
    } cases[] = {
        {false, false, true, false, false, false},
        {true, false, false, false, false, true},
        {false, true, false, true, false, false},
        {false, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixelAt(c.first, c.last, c.single, 1), c.top);
        EXPECT_EQ(pixelAt(c.first, c.last, c.single, 14), c.inside);
        EXPECT_EQ(pixelAt(c.first, c.last, c.single, 27), c.bottom);
    }

    auto tree = VelLox::Test::CachedTreeBuilder()
                    .add({{.path = "/Contents/plan.txt",
                           .properties = {{WebDAV::PropertyNames::DisplayName, "plan.txt"}},
                           .versions = {"1", "2", "3", "4"}}})
                    .build();
    auto definitions = tree->getMetaTagDefList();
    // The version column below is created from this property's name, so its definition is added to
    // the tree beforehand.
    definitions.add(WebDAV::PropertyNames::VersionName, "Version", Properties::StringPropertyType::create(),
                    false, true, true, true, false, "", "", "", 0, 0, 0);
    tree->setMetaTagDefList(definitions);
    auto document = GuiDavDocument::createWithDocument(tree->findKnownDocument("/Contents/plan.txt"));
    auto list = std::make_shared<VersionList>();
    // Goes from the highest index down to 0, so the last version becomes the top row, where the
    // graph starts.
    for (int i = document->versionCount() - 1; i >= 0; --i)
        list->rows.push_back(std::make_shared<VersionTreeViewItem>(nullptr, document->version(i)));
    TreeViewItemModel model;
    // Attached before the columns and the root are set, so those changes are checked as well.
    // Fatal ends the run at the first breach of the model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setColumns({std::make_shared<ContentViewGraphColumn>(),
                      ContentViewPropertyColumn::createWithPropertyName(
                          QString::fromStdString(WebDAV::PropertyNames::VersionName), tree, nullptr, {})});
    model.setRootItem(list);
    ASSERT_EQ(model.rowCount(), 4);
    QTreeView view;
    view.setObjectName("versionGraph");
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    // setItemDelegate does not take ownership, so the view is passed as parent to have the
    // delegate deleted with it.
    auto* delegate = new ContentViewDelegate(&model, &view);
    delegate->setRowHeight(28);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    // Together with the row height of 28 this gives the graph cells the 32 by 28 size painted
    // above.
    view.header()->resizeSection(0, 32);
    view.setFocusPolicy(Qt::NoFocus);
    view.resize(240, 150);
    EXPECT_FALSE(VelLox::Test::grabToPng(&view, "version-graph-column").isEmpty());
}

} // namespace
} // namespace VelLox::Gui
