/*
 * Builds the Details tab for real objects of the emulator and reads its widgets back as plain
 * lines of title, value and indentation. The usual path runs from object(), which loads everything
 * the server knows of a path, through tab(), which builds and shows the view, to lines(), which
 * the checks search. Besides the facts, the tests cover the list of further tags below them,
 * attachments opening in the preview, layout by width, colours, and a build while another thread
 * changes properties. The style of the tab bar is checked at the end without a connection. Several
 * tests also save a picture of the view.
 */
#include "app/details/DetailTabDetails.h"

#include "app/browser/DetailTabStyle.h"
#include "app/details/DetailFolderTagView.h"
#include "app/details/DetailGroupedTagView.h"
#include "common/DateTime.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/PropertyValues.h"
#include "davlib/WebDavNames.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/widgets/PaletteHeaderView.h"
#include "guilib/widgets/TailElidedLabel.h"
#include "qtsupport/RecordingPreview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabBar>

#include <atomic>
#include <cmath>
#include <thread>

namespace VelLox::App {
namespace {

using namespace Gui;

// One shown line: its title, its value (null for a heading) and whether the title is indented.
struct Line
{
    QString title;
    // Copied text, so lines stay valid when the tab they were read from is reloaded or gone.
    QString value;
    bool indented = false;
    // QString counts null and empty as equal, so a heading equals a line whose value is empty.
    // Only the printed form tells them apart.
    bool operator==(const Line&) const = default;
};

// gtest uses this to print a line when a comparison fails. Region with the value East prints as
// "Region=East (indented)".
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << line.title.toStdString() << "=" << (line.value.isNull() ? "(none)" : line.value.toStdString())
               << (line.indented ? " (indented)" : "");
}

class DetailsTabTest : public VelLox::Test::ConnectionSuite
{
protected:
    // The base goes first because it provides the connection and the services used here. The tag
    // definitions are fetched before any tab is built, and each test gets its own preview
    // controller.
    void SetUp() override
    {
        ConnectionSuite::SetUp();
        connection->runServingEvents([this] { connection->client()->retrieveMetaTags(); }, false);
        connection->unsetTags();
        quickLook = std::make_unique<QuickLookController>(services.services());
    }
    // Returns the object with all its properties loaded and no job left in the queue, so a tab
    // built from it does not change while it is being read.
    GuiDavObjectPtr object(const QString& path)
    {
        GuiDavObjectPtr found = connection->davObjectFromUrl(path);
        if (found && found->parent())
            connection->ensureChildUpdate(found->parent());
        // Looked up again because updating the parent's children may have put another object in
        // the place of the first.
        found = connection->davObjectFromUrl(path);
        connection->forceFullUpdate(found);
        EXPECT_TRUE(queueIdle());
        return found;
    }
    std::unique_ptr<DetailTabDetails> tab(const GuiDavObjectPtr& shown)
    {
        // The tab gets a function rather than the controller, so the controller is looked up when
        // an attachment is opened. It belongs to the fixture and outlives the tabs made in a test.
        auto details = std::make_unique<DetailTabDetails>([this] { return quickLook.get(); });
        details->reloadWithDavObject(shown, connection.get());
        // A fixed size and a visible view let the layout settle in processEvents(), so that texts
        // and positions can be read straight away.
        details->view()->resize(480, 700);
        details->view()->show();
        QCoreApplication::processEvents();
        return details;
    }
    // Turns the view's lines into values that can be compared. Lines of other kinds, which fail
    // the cast, are left out, so an index in the result is not an index in view.lines().
    static std::vector<Line> lines(const DetailCommonTagViewBase& view)
    {
        std::vector<Line> result;
        for (const auto& line : view.lines()) {
            auto* property = dynamic_cast<CommonTagPropertyLine*>(line.get());
            if (!property)
                continue;
            // Indentation is read from the title's left margin: any margin above zero counts.
            result.push_back({property->title()->text(), line->hasValue() ? property->value()->text() : QString(),
                              property->title()->contentsMargins().left() > 0});
        }
        return result;
    }
    static bool has(const std::vector<Line>& shown, const QString& title)
    {
        return std::any_of(shown.begin(), shown.end(), [&](const Line& line) { return line.title == title; });
    }
    // Gives the first line with the title, or null. The pointer leads into the vector passed in,
    // so that vector has to be kept in a variable while the result is used. Where a title repeats,
    // as Region does for the folder, the later lines are not reached.
    static const Line* find(const std::vector<Line>& shown, const QString& title)
    {
        for (const Line& line : shown)
            if (line.title == title)
                return &line;
        return nullptr;
    }
    static DetailGroupedTagView* palette(const DetailTabDetails& details)
    {
        return details.groupedView();
    }

    std::unique_ptr<QuickLookController> quickLook;
};

// What the facts of each kind of document show, and what the list below them leaves out.
TEST_F(DetailsTabTest, DocumentsVersionsAndCheckOuts)
{
    struct Case
    {
        QString path;
        bool version;
        // A pair with an empty value stands for a heading such as "Custom Tags".
        std::vector<std::pair<QString, QString>> expected;
        QStringList absent;
        // Property names the facts claim and the list below must not repeat. A name can be claimed
        // without having a line: for checked-out.txt the displayname of the check-in user is
        // hidden although "Checked In By" is absent.
        QStringList hidden;
    };
    const Case cases[] = {
        {"/Home/alice/Details/first.txt",
         false,
         {{"Version", "1"}, {"Last Updated", "Never"}, {"Current Status", "Checked In"}, {"Custom Tags", {}},
          {"Batch", "B-7"}, {"Colour", "Blue"}, {"Merge Info", {}}, {"Letterhead", "Head office"}},
         {"Checked In By", "Checked Out By"},
         {"DAV:/getlastmodified", "DAV:/checked-in", "VELLOX:/checked-in-user-displayname"}},
        {"/Home/alice/Details/third.txt",
         false,
         {{"Version", "3"}, {"Current Status", "Checked In"}, {"Checked In By", "Alice Archer"}},
         {"Custom Tags", "Checked Out By"},
         {"DAV:/checked-in-user", "VELLOX:/checked-out-user"}},
        {"/Home/alice/Details/checked-out.txt",
         false,
         {{"Current Status", "Checked Out"}, {"Checked Out By", "Bob Baker"}},
         {"Checked In By"},
         {"VELLOX:/checked-out-user", "VELLOX:/checked-in-user-displayname"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto details = tab(object(c.path));
        ASSERT_NE(details->commonView(), nullptr);
        const auto shown = lines(*details->commonView());
        for (const auto& [title, value] : c.expected) {
            const Line* line = find(shown, title);
            // Stops before the pointer is used: a missing title would otherwise crash the run
            // instead of failing with its name.
            ASSERT_NE(line, nullptr) << title.toStdString();
            EXPECT_EQ(line->value, value) << title.toStdString();
        }
        for (const QString& title : c.absent)
            EXPECT_FALSE(has(shown, title)) << title.toStdString();
        for (const QString& name : c.hidden) {
            EXPECT_TRUE(details->commonView()->containsTag(name)) << name.toStdString();
            EXPECT_FALSE(palette(*details)->containsTag(name)) << name.toStdString();
        }
        // The "Extended File Info" section starts closed.
        EXPECT_FALSE(palette(*details)->view()->isVisible());
        // Only third.txt among the cases has this line. It stands under "Current Status" there and
        // is indented for that reason.
        if (const Line* by = find(shown, "Checked In By")) {
            EXPECT_TRUE(by->indented);
        }
        VelLox::Test::grabToPng(details->view(), "Details_" + QFileInfo(c.path).baseName());
    }
}

TEST_F(DetailsTabTest, AVersionShowsNoStatusAndAPlainCheckedInBy)
{
    const auto document = object("/Home/alice/Details/third.txt")->asDocument();
    // The versions have to be loaded and the queue empty before version() can be asked for one of
    // them.
    connection->forceVersionsUpdate(document);
    ASSERT_TRUE(queueIdle());
    ASSERT_GE(document->versionCount(), 3);
    // The version list does not ask for who checked a version in; a server may send it all the same.
    const auto version = document->version(1);
    version->davObject()->setProperty(WebDAV::PropertyNames::CheckedInUserDisplayName,
                                      DavClient::StringPropertyValue::create("Alice Archer"));
    const auto details = tab(version);
    const auto shown = lines(*details->commonView());
    // Without a status line there is nothing for "Checked In By" to stand under, so unlike on the
    // document itself it is not indented.
    EXPECT_FALSE(has(shown, "Current Status"));
    const Line* by = find(shown, "Checked In By");
    ASSERT_NE(by, nullptr);
    EXPECT_FALSE(by->indented);
    VelLox::Test::grabToPng(details->view(), "Details_version");
}

// A version read whole carries properties the server defines no tag for, and dates in several forms: the
// pane names each as a person reads it and shows every date in the one form of the lists.
TEST_F(DetailsTabTest, AVersionNamesItsPropertiesAndShowsItsDatesInOneForm)
{
    namespace Names = WebDAV::PropertyNames;
    const auto document = object("/Home/alice/Details/third.txt")->asDocument();
    connection->forceVersionsUpdate(document);
    ASSERT_TRUE(queueIdle());
    ASSERT_GE(document->versionCount(), 3);
    const auto version = document->version(1);
    // The dates are deliberately given in two forms, ISO 8601 with a "Z" and the HTTP form ending
    // in "GMT", so that a date passed through unchanged shows up.
    const std::pair<std::string, std::string> read[] = {
        {Names::DocumentID, "D-1042"},
        {Names::Comment, "Totals fixed"},
        {Names::FileCreated, "2026-11-02T08:15:00Z"},
        {Names::FileModified, "Tue, 03 Nov 2026 09:20:00 GMT"},
        {Names::CreationDate, "2026-11-04T10:25:00Z"},
        {Names::GetLastModified, "Thu, 05 Nov 2026 11:30:00 GMT"},
    };
    for (const auto& [name, text] : read) {
        // Any value that came from the server is taken away first, so what the tab reads is the
        // plain string set here.
        version->davObject()->removeProperty(name);
        version->davObject()->setProperty(name, DavClient::StringPropertyValue::create(text));
    }
    const auto details = tab(version);
    const auto shown = lines(*details->commonView());
    // A raw property name such as "DAV:/getlastmodified" contains ":/", while the label made for a
    // person does not.
    for (const Line& line : shown)
        EXPECT_FALSE(line.title.contains(":/")) << line;
    // The expected text goes through the conversion function instead of being written out, so the
    // test does not fix the display form itself.
    const auto shownDate = [](const char* text) {
        return QString::fromStdString(datetimeForDisplayFromString(text));
    };
    const std::pair<QString, QString> expected[] = {
        {"Document ID", "D-1042"},
        {"Comment", "Totals fixed"},
        {"File Created", shownDate("2026-11-02T08:15:00Z")},
        {"File Modified", shownDate("Tue, 03 Nov 2026 09:20:00 GMT")},
        {"Initial Check In", shownDate("2026-11-04T10:25:00Z")},
        {"Last Updated", shownDate("Thu, 05 Nov 2026 11:30:00 GMT")},
    };
    for (const auto& [title, value] : expected) {
        const Line* line = find(shown, title);
        ASSERT_NE(line, nullptr) << title.toStdString() << " not in " << ::testing::PrintToString(shown);
        EXPECT_EQ(line->value, value) << title.toStdString();
        // Checks independently of that function that no raw date came through: the pattern matches
        // a "T" between digits, as in "02T08" of the ISO form, and the two words catch a zone left
        // at the end.
        EXPECT_FALSE(line->value.contains("GMT") || line->value.contains("UTC") ||
                     line->value.contains(QRegularExpression("\\dT\\d")))
            << line->value.toStdString();
    }
    VelLox::Test::grabToPng(details->view(), "Details_version_read_whole");
}

TEST_F(DetailsTabTest, EmailShowsHeadersAndOpensAttachmentsInThePreview)
{
    const auto details = tab(object("/Home/alice/Details/survey.eml"));
    const auto shown = lines(*details->commonView());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (Line{"Subject", "Site survey", false}));
    EXPECT_FALSE(has(shown, "Version"));
    // The version line is left out for an e-mail, yet its property still counts as handled, which
    // keeps it out of the further tags too.
    EXPECT_TRUE(details->commonView()->containsTag("DAV:/version-name"));
    const auto attachments = details->view()->findChildren<TagAttachmentView*>();
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[1]->findChild<QLabel*>("attachmentName")->text(), "site-plan.pdf");
    EXPECT_EQ(attachments[1]->cursor().shape(), Qt::ArrowCursor);
    // Sends the press and the release straight to the widget. Both are handled before sendEvent()
    // returns, so the result can be checked on the next line. On release the left button is the
    // cause but is no longer among the buttons held.
    auto click = [](QWidget* target) {
        const QPointF inside(4, 4);
        QMouseEvent press(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, target->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    };
    click(attachments[1]);
    // The test stops here if the first click brought no item, since the rest depends on an open
    // preview.
    ASSERT_EQ(quickLook->items().size(), 1);
    EXPECT_TRUE(services.preview().isVisible());
    // Already shown: the next attachment replaces the item and leaves the panel open.
    click(attachments[2]);
    EXPECT_TRUE(services.preview().isVisible());
    // Two clicks, but a single "show": the second attachment must not close the panel and open it
    // again.
    EXPECT_EQ(services.preview().calls.count("show"), 1);
    VelLox::Test::grabToPng(details->view(), "Details_email");
}

// An attachment name wider than the pane ends in "..." inside it; the whole name stays for the click and the
// tip.
TEST_F(DetailsTabTest, ALongAttachmentNameEndsInAnEllipsisInsideThePane)
{
    const auto details = tab(object("/Home/alice/Details/survey.eml"));
    const auto attachments = details->view()->findChildren<TagAttachmentView*>();
    ASSERT_EQ(attachments.size(), 3);
    auto* name = attachments[1]->findChild<TailElidedLabel*>("attachmentName");
    ASSERT_NE(name, nullptr);
    // At the usual width of 480 the name fits and is shown whole, so the shortening below is due
    // to the resize.
    EXPECT_EQ(name->shownText(), "site-plan.pdf");
    QWidget* common = details->commonView()->view();
    // The width is worked out from the font in use: a name 80 pixels wide gives a pane of 80 / 2 +
    // 60 = 100.
    details->view()->resize(name->fontMetrics().horizontalAdvance("site-plan.pdf") / 2 + 60,
                            details->view()->height());
    QCoreApplication::processEvents();
    // Confirms that the pane really became narrow. Without this the checks below could fail for a
    // reason that has nothing to do with the label.
    ASSERT_LT(common->width(), name->fontMetrics().horizontalAdvance("site-plan.pdf") + 30);
    const QString shown = name->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // With the ellipsis, a single character, taken off, the rest must be the beginning of the
    // name; text cut from the middle or the front would fail.
    EXPECT_TRUE(QStringLiteral("site-plan.pdf").startsWith(shown.chopped(1))) << shown.toStdString();
    // The label's right edge is mapped into the pane's coordinates, since a label can shorten its
    // text and still reach past the pane.
    EXPECT_LE(name->mapTo(common, QPoint(name->width(), 0)).x(), common->width());
    EXPECT_EQ(name->text(), "site-plan.pdf");
    EXPECT_EQ(name->toolTip(), "site-plan.pdf");
}

TEST_F(DetailsTabTest, FolderShowsItsTagsInOrderColumnsAndRequiredTags)
{
    const auto details = tab(object("/Home/alice/Details/"));
    auto* folder = dynamic_cast<DetailFolderTagView*>(details->commonView());
    ASSERT_NE(folder, nullptr);
    const auto shown = lines(*folder);
    // Gives the index of a title, or the number of lines when it is missing. Callers that check an
    // offset against the size therefore catch a missing title as well.
    auto at = [&](const QString& title) {
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const Line& l) { return l.title == title; });
        return int(it - shown.begin());
    };
    const int start = at("Tags set against this folder");
    // Four lines must follow the heading before they are copied; this also fails when the heading
    // itself is missing.
    ASSERT_LT(start + 4, int(shown.size()));
    // The order's entries first (Region's value at index 1 of its sorted values), then the rest, sorted.
    const std::vector<Line> ordered(shown.begin() + start + 1, shown.begin() + start + 5);
    const std::vector<Line> expected = {{"Owner", "Operations", true},
                                        {"Region", "East", true},
                                        {"Region", "Central", true},
                                        {"Region", "North", true}};
    EXPECT_EQ(ordered, expected);
    EXPECT_TRUE(folder->containsTag("VELLOX:/Region"));
    EXPECT_FALSE(palette(*details)->containsTag("VELLOX:/Region"));
    const int columns = at("Columns Displayed");
    EXPECT_EQ(shown[std::size_t(columns)].value, QString());
    EXPECT_TRUE(shown[std::size_t(columns) + 1].title == "Region" || shown[std::size_t(columns) + 2].title == "Region");
    const int required = at("Tags required for files contained within this folder");
    ASSERT_LT(required + 3, int(shown.size()));
    // The first row under the heading carries the column names, with "Mandatory" in the place of a
    // value. The tags follow from the second row on, with Yes or No.
    EXPECT_EQ(shown[std::size_t(required) + 1], (Line{"Tag Name", "Mandatory", true}));
    EXPECT_EQ(shown[std::size_t(required) + 2], (Line{"Colour", "Yes", true}));
    EXPECT_EQ(shown[std::size_t(required) + 3], (Line{"Batch", "No", true}));
    EXPECT_EQ(shown.back(), (Line{"Folder Template", "Regional office", false}));
    // Every row by a person's label, the folder's own id too; no raw property name.
    ASSERT_NE(find(shown, "Folder ID"), nullptr);
    EXPECT_FALSE(find(shown, "Folder ID")->value.isEmpty());
    for (const Line& line : shown)
        EXPECT_FALSE(line.title.contains(":/") || line.title.startsWith("DAV:")) << line;
    // "Full Details" starts open.
    EXPECT_TRUE(palette(*details)->view()->isVisible());
    VelLox::Test::grabToPng(details->view(), "Details_folder");
}

TEST_F(DetailsTabTest, ReloadsAndEmptyStates)
{
    // Made directly and not with tab(), which would create the view at once and leave no time
    // before it to test.
    DetailTabDetails details([this] { return quickLook.get(); });
    EXPECT_EQ(details.title(), "Details");
    EXPECT_TRUE(details.canEnable());
    // Before the view exists a reload only stores.
    details.reloadWithDavObject(object("/Home/alice/Details/first.txt"), connection.get());
    // No scroll area yet, which shows that the reload built nothing.
    EXPECT_EQ(details.scrollView(), nullptr);
    // Asking for the view builds it from the object stored by the earlier reload.
    details.view();
    EXPECT_NE(details.commonView(), nullptr);
    details.reloadWithDavObject(nullptr, connection.get());
    EXPECT_EQ(details.commonView(), nullptr);
    EXPECT_EQ(details.lastView(), nullptr);
    // No events are processed after the reload, so the old labels must have left the container
    // during the call itself and not merely be waiting for deletion.
    EXPECT_TRUE(details.containerView()->findChildren<QLabel*>().isEmpty());
}

// Server text is shown as typed; the layout is a function of the width alone.
TEST_F(DetailsTabTest, PlainTextAndLayout)
{
    const auto document = object("/Home/alice/Details/third.txt");
    // Markup as a value: a QLabel left to detect the format by itself would show a bold x and lose
    // the tags.
    document->davObject()->setProperty(std::string("RAZEZE:/Colour"),
                                       DavClient::StringPropertyValue::create("<b>x</b>"));
    const auto details = tab(document);
    DetailCommonTagViewBase* view = details->commonView();
    const auto shown = lines(*view);
    const Line* colour = find(shown, "Colour");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->value, "<b>x</b>");
    // Every label is checked, titles included, because a title can be server text as well.
    for (QLabel* label : view->view()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // A view of its own, outside the tab's layout, whose width only the test sets.
    DocumentDetailCommonTagView alone(connection.get(), document, {});
    alone.view()->show();
    alone.view()->resize(480, alone.view()->height());
    // The width goes from 900 to 260 and back to 900. The last result must equal the first
    // exactly, so nothing may be left over from the narrow layout.
    const double wide = alone.layoutForWidth(900);
    const double narrow = alone.layoutForWidth(260);
    // Less width can only wrap text onto more lines, never fewer; equality is allowed for the case
    // that nothing wraps.
    EXPECT_GE(narrow, wide);
    EXPECT_EQ(alone.layoutForWidth(900), wide);
    // The fixed height follows a width change, not a height change.
    alone.view()->resize(300, alone.view()->height());
    const int height = alone.view()->height();
    // The layout works in fractions and widget heights are whole pixels, so the height is rounded
    // up and the last line is not cut.
    EXPECT_EQ(height, int(std::ceil(alone.layoutForWidth(300))));
    // Same width, 50 pixels more height: the request must have no effect, because the height
    // belongs to the width.
    alone.view()->resize(300, height + 50);
    EXPECT_EQ(alone.view()->height(), height);
    EXPECT_EQ(alone.expandedHeight(), alone.layoutForWidth(300));

    // The base class on its own adds no lines, which makes it the empty view whose height is a
    // constant and not a result of the width.
    DetailCommonTagViewBase empty(connection.get(), document, {});
    empty.view();
    EXPECT_EQ(empty.layoutForWidth(400), DetailCommonTagViewBase::EmptyHeight);
}

// The pane takes its ground and text from the palette, whatever it is; titles stand between the two.
TEST_F(DetailsTabTest, ColoursFollowThePalette)
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    // Restores the application's palette however the test ends, as it is shared with every test
    // that follows in this process.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    // The tab is built after the palette is set, so this covers the colours taken at building time
    // and not a change while the tab is open.
    const auto details = tab(object("/Home/alice/Details/first.txt"));
    EXPECT_EQ(details->view()->palette().color(QPalette::Window), QColor(30, 30, 30));
    const auto labels = details->view()->findChildren<QLabel*>();
    int values = 0;
    int titles = 0;
    for (QLabel* label : labels) {
        const QColor shown = label->palette().color(QPalette::WindowText);
        if (label->objectName() == "tagValue") {
            ++values;
            EXPECT_EQ(shown, QColor(235, 235, 235)) << label->text().toStdString();
        } else if (label->objectName() == "tagTitle") {
            ++titles;
            // The ground has a lightness of 30 and the text 235. A title must lie above 100 to be
            // readable on the ground and below 235 to stand back from the values.
            EXPECT_GT(shown.lightness(), 100) << label->text().toStdString();
            EXPECT_LT(shown.lightness(), 235) << label->text().toStdString();
        }
    }
    // Without these counts the loop would pass even if no label bore either name.
    EXPECT_GT(values, 0);
    EXPECT_GT(titles, 0);
}

TEST_F(DetailsTabTest, ConnectionTagListKeepsItsOrder)
{
    const auto names = [this] {
        // The array is a copy: it lives while its items are read.
        const auto tags = connection->allMetaTags();
        QStringList list;
        for (const auto& definition : tags.items())
            list << definition->tagName();
        return list;
    };
    // Taken before the tab is built. The folder's tags are shown in an order of their own, and
    // arranging them must not rearrange the connection's list.
    const QStringList before = names();
    const auto details = tab(object("/Home/alice/Details/"));
    EXPECT_EQ(names(), before);
}

// The job-queue worker changes the object's properties while the tab builds: the build reads a copy.
TEST_F(DetailsTabTest, WorkerChangesPropertiesWhileTheTabBuilds)
{
    const auto document = object("/Home/alice/Details/first.txt");
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int n = 0;
        while (!stop) {
            // The lock is held for one change at a time, so the build gets its turn between two
            // changes. The value keeps changing, so a build that kept references into the
            // properties would be reading data that is being replaced.
            std::lock_guard lock(document->davObject()->propertyMutex());
            document->davObject()->setProperty(std::string("RAZEZE:/Batch"),
                                               DavClient::StringPropertyValue::create("B-" + std::to_string(++n)));
        }
    });
    // Repeated so that the build meets the worker at different moments. The check inside is an
    // EXPECT because an ASSERT would return with the thread still running, and destroying a thread
    // that was not joined ends the program.
    for (int i = 0; i < 5; ++i) {
        const auto details = tab(document);
        EXPECT_NE(details->commonView(), nullptr);
    }
    // The worker uses `stop` and `document` by reference, so it has to finish before they go out
    // of scope.
    stop = true;
    worker.join();
}

TEST(DetailTabStyleTest, ButtonsAre35High)
{
    // Three font sizes, one height: the buttons must not grow with the font of the detail pane.
    for (const double size : {9.0, 11.0, 13.0}) {
        SCOPED_TRACE(size);
        DetailTabStyle style;
        QFont font = QApplication::font();
        font.setPointSizeF(size);
        style.setDetailPaneValues(font, Qt::darkGray);
        EXPECT_DOUBLE_EQ(style.heightOfTabBarButtons(), 35);
        EXPECT_EQ(style.tabHeight(), 35);
        // An invalid colour means no ground of its own for the tabs once the detail pane's values
        // are set.
        EXPECT_FALSE(style.tabBackgroundColor.isValid());
        EXPECT_GT(style.desiredWidthOfTabCell("Details"), 4);
        if (size == 13.0) {
            QTabBar bar;
            style.applyTo(&bar);
            bar.addTab("Details");
            bar.resize(200, 40);
            VelLox::Test::grabToPng(&bar, "DetailTabBar");
        }
    }
    // A style without the detail pane's values keeps the height from its own measures, 11 + 2 * 2
    // = 15 rather than 35.
    DetailTabStyle plain;
    EXPECT_DOUBLE_EQ(plain.heightOfTabBarButtons(), 11 + 2 * 2);
    plain.tabBackgroundColor = QColor();
    plain.borderColor = QColor();
    QImage image(40, 20, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; otherwise the comparison at the
    // end would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    plain.drawBezelOfTabCell(&painter, QRectF(0, 0, 40, 20));
    // Painting is finished before the pixel is read. With both colours invalid the bezel draws
    // nothing there, and the corner is still transparent.
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::transparent).rgba());
}

} // namespace
} // namespace VelLox::App
