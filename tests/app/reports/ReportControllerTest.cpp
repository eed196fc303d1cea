/*
 * Drives report windows against an emulated WebDAV server and checks what they send, show, copy
 * and save. The fixture uploads report definitions and eleven sample documents once per suite, and
 * every test then signs in, copies the Reports folder into the local mirror and opens windows on
 * that connection. A test feeds a window through its parameters, runs it, waits for the status
 * line to leave "Running..." and then reads the model, header, alerts or recorded requests.
 * Windows hold plain pointers to the host, the client and Quick Look, so the fixture destroys them
 * first. Preferences and the remembered window size are shared between windows and are reset for
 * each test.
 */
#include "app/reports/ReportController.h"
#include "app/reports/ReportColumnWidths.h"
#include "app/reports/ReportHost.h"

#include "../TabOrder.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/GetFolderContentsTask.h"
#include "davclient/tasks/LoginTask.h"
#include "davlib/Extension.h"
#include "guilib/ConnectionSuite.h"
#include "guilib/browser/GuiSession.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/widgets/DatePickerWithPopup.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/MemoryPasteboard.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cryptopp/filters.h>
#include <fmt/format.h>

namespace VelLox::App {
namespace {

using namespace Gui;

// The main window controller's part a report window uses, recording what it is asked.
class RecordingHost : public ReportHost
{
public:
    void gotoUrl(const QString& path) override { visited << path; }
    // SetUp fills this with a pointer that does not own the client, so holding the result does not
    // keep the connection alive after the test.
    std::shared_ptr<GuiDavClient> selectedServer() const override { return server; }
    QuickLookController* quickLookController() const override { return quickLook; }
    QWidget* mainWindow() const override { return nullptr; }

    // Paths in the order they were asked for; comparing the whole list also proves that a document
    // was opened once and not twice.
    QStringList visited;
    std::shared_ptr<GuiDavClient> server;
    QuickLookController* quickLook = nullptr;
};

// The main sample report. Its SELECT gives seven columns, and the drill-in button follows as the
// last one, so tests find the button at columnCount() - 1. The "::int" and "::bool" endings do not
// appear in the headings, and the two colour columns have empty headings. Names ending in 1.txt,
// here doc01.txt and doc11.txt, take BoldRed and the others Blue. The third drill-in mapping names
// a heading that does not exist, to show that the target parameter then keeps its own default.
const char* const s_customer = R"(<report path="Path">
  <description>Documents of cust</description>
  <parameters>
    <parameter id="cust" prompt="Customer" default="Acme" help="The customer's name|as filed"/>
    <parameter id="fixed" editable="no" default="unused"/>
  </parameters>
  <sql autorun="no">
    SELECT o.path AS Path, o.name AS Name, o.size AS "Size::int", 'dot.png' AS _imageIcon,
           CASE WHEN o.name LIKE '%1.txt' THEN 'BoldRed' ELSE 'Blue' END AS _fgcolor, 'Yellow' AS _bgcolor,
           't' AS "Done::bool"
    FROM objects o JOIN properties p ON p.path = o.path
    WHERE p.name = 'VELLOX:/Customer' AND p.value = :cust ORDER BY o.path
  </sql>
  <drillin report="T41/Detail" button="Open">
    <map>
      <m id="doc" source="column" source_column="Name"/>
      <m id="who" source="parameter" source_parameter_id="cust"/>
      <m id="other" source="column" source_column="No such heading"/>
    </map>
  </drillin>
</report>)";

// Target of the drill-in. Its parameter ids match the ids in the customer report's map, and
// autorun="yes" lets the drilled window run without a further press. The same text is stored under
// several names where only the file's name or folder matters.
const char* const s_detail = R"(<report path="Path">
  <parameters>
    <parameter id="doc" prompt="Document"/>
    <parameter id="who" prompt="Customer"/>
    <parameter id="other" prompt="Other" default="its default"/>
  </parameters>
  <sql autorun="yes">SELECT o.path AS Path, o.name AS Name FROM objects o WHERE o.name = :doc</sql>
</report>)";

// The cross table turns the value of Measure into a heading and Count into the cell below it, so
// four selected columns become three: Name, Bytes, Path. Path thereby moves from index 3 to 2. The
// descending order is deliberate input: the window must sort by path itself for doc01.txt to come
// first.
const char* const s_cross = R"(<report path="Path">
  <crosstab key="Measure" value="Count"/>
  <sql>SELECT o.name AS Name, 'Bytes' AS Measure, o.size AS Count, o.path AS Path
       FROM objects o JOIN properties p ON p.path = o.path
       WHERE p.name = 'VELLOX:/Customer' AND p.value = 'O''Brien' ORDER BY o.path DESC</sql>
</report>)";

// One parameter for each kind of control, plus one that only an administrator may edit. The
// default of the folder parameter is also what the path bar shows, and the text "not a date" must
// leave the date picker empty.
const char* const s_controls = R"(<report>
  <parameters>
    <parameter id="u" prompt="User" type="DAV:/anyusername" default="@{currentuser}"/>
    <parameter id="d" prompt="Date" type="DAV:/getlastmodified" default="not a date"/>
    <parameter id="f" prompt="Folder" type="DAV:/foldername" default="/Contents/Projects/"/>
    <parameter id="t" prompt="Text" placeholder="Anything"/>
    <parameter id="a" prompt="Admin only" editable="admin" default="kept"/>
  </parameters>
  <sql>select o.name as Name from objects o where o.name = :t</sql>
</report>)";

// Fixture that adds report definitions, a recording host and Quick Look to a signed-in session.
// What is on the server lasts for the whole suite, while the client, the host and the windows
// belong to one test.
class ReportControllerTest : public Gui::Test::GuiSession
{
protected:
    static void SetUpTestSuite()
    {
        GuiSession::SetUpTestSuite();
        // The flag is static and outlives a run of the suite, so it is put back here; a repeated
        // run would otherwise skip preparing the server.
        s_prepared = false;
    }

    void SetUp() override
    {
        GuiSession::SetUp();
        // Preferences are reached through a static pointer, so it must be set before any window
        // reads or writes its column widths.
        PreferenceController::setDefaults(&services.userDefaults());
        if (!s_prepared) {
            prepareServer();
            s_prepared = true;
        }
        // The login copies the Reports folder into the local mirror; what the administrator added since
        // this connection listed it is read first.
        gui->forceChildUpdate(
            gui->davObjectFromUrl(QString::fromStdString(Extension::getReportsFolderUrl().str())));
        // The listing has to be complete before the copying task starts, since the task works from
        // what this connection knows of the folder.
        ASSERT_TRUE(settle());
        gui->startTask(DavClient::GetFolderContentsTask::create(
            gui->client(), UrlName(Extension::getReportsFolderUrl().str()), FileName()));
        ASSERT_TRUE(settle());
        // The deleter does nothing because the fixture's own pointer already owns the client; a
        // normal shared_ptr here would delete it a second time.
        host.server = std::shared_ptr<GuiDavClient>(gui.get(), [](GuiDavClient*) {});
        quickLook = std::make_unique<QuickLookController>(services.services());
        host.quickLook = quickLook.get();
        // The size of the last closed window is static and would leak from one test into the next.
        // Without this reset the first window of a test might not open at its default of 1000 by
        // 800.
        ReportController::rememberedSize().reset();
    }
    void TearDown() override
    {
        // Windows go first, while the client, the host and Quick Look they point to still exist.
        // Destroying a window can also save its column widths, so the preferences must still be
        // set at this point.
        windows.clear();
        quickLook.reset();
        // Cleared so that the static pointer does not go on pointing at this test's preferences.
        PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // Stores a file through the administrator's connection and puts it under version control. It
    // can be used only in the test that ran prepareServer(), because admin is a member of the
    // fixture object and stays null in the later ones.
    void putAsAdmin(const std::string& path, const std::string& content)
    {
        const auto connection = admin->getConnection();
        // Passing false leaves the bytes in the source until the request reads them; with true
        // they would be pumped out at once, before there is anything to receive them.
        DavClient::ClientPUT::send(connection, url(path),
                                   std::make_shared<CryptoPP::StringSource>(content, false), nullptr);
        // VERSION-CONTROL acts on a resource that exists, so it has to follow the PUT.
        DavClient::ClientVERSIONCONTROL::send(connection, url(path));
    }
    // Builds the server's content once for the suite. Tests rely on its exact numbers and names,
    // so a change to a definition or to the documents shows up in many expectations.
    void prepareServer()
    {
        admin = signIn("admin");
        const std::string reports = "/VelLoxConfig/Reports/";
        // Parents come before children, since MKCOL fails when the folder above is missing. The
        // two names with "protected" differ on purpose: one folder must be left out of the list of
        // reports and the other must stay in it.
        for (const char* folder : {"T41/", "T41/Protected%20Reports/", "T41/My%20protected/", "_Images/"})
            DavClient::ClientMKCOL::send(admin->getConnection(), url(reports + folder));
        putAsAdmin(reports + "T41/Customer.vlreport.xml", s_customer);
        putAsAdmin(reports + "T41/Detail.vlreport.xml", s_detail);
        putAsAdmin(reports + "T41/Cross.vlreport.xml", s_cross);
        putAsAdmin(reports + "T41/Controls.vlreport.xml", s_controls);
        // The suffix in capitals tests that definitions are recognised whatever the case of their
        // ending.
        putAsAdmin(reports + "T41/Q.VLREPORT.XML", s_detail);
        putAsAdmin(reports + "T41/Protected%20Reports/Hidden.vlreport.xml", s_detail);
        putAsAdmin(reports + "T41/My%20protected/Shown.vlreport.xml", s_detail);
        // The icon that the customer report names in its _imageIcon column, built in memory so the
        // test needs no file on disk. The fill matters, as a new QImage starts with undefined
        // pixels.
        QImage dot(16, 16, QImage::Format_ARGB32);
        dot.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
        putAsAdmin(reports + "_Images/dot.png", png.toStdString());
        // Eleven documents of a customer whose name holds a quote.
        mkcol("/Home/alice/OBrien/");
        // Document i holds i bytes, so sizes run from 1 to 11 and sorting them as numbers differs
        // from sorting them as text. The two-digit names make path order equal to number order:
        // row 2 is doc03.txt. Eleven is also one more than the ten rows that can still be turned
        // into selected objects.
        for (int i = 1; i <= 11; ++i) {
            const std::string name = fmt::format("/Home/alice/OBrien/doc{:02}.txt", i);
            upload(name, std::string(size_t(i), 'x'));
            DavClient::ClientPROPPATCH patch(connection, url(name));
            // Both the customer and the cross report select on this property, so it is what ties
            // the documents to O'Brien. The quote reaches the server here as plain data, not as
            // SQL.
            patch.setString("VELLOX:/Customer", "O'Brien");
            patch.send();
        }
    }

    // Creates a window and loads the named report into it without showing it. The fixture owns the
    // window; the returned pointer stays good when more are opened, since only the owning pointers
    // move inside the vector. A null controller stands for a window opened without a main window.
    ReportController* open(const QString& name, ReportHost* controller,
                           const std::vector<std::pair<QString, QString>>& overrides = {})
    {
        windows.push_back(std::make_unique<ReportController>(services.services(), gui.get(), controller));
        ReportController* window = windows.back().get();
        // Overrides go in before setServer() so they are there when the definition's defaults are
        // applied. The pairs are written id first, while setOverride() takes the value first.
        for (const auto& [id, value] : overrides)
            window->setOverride(value, id);
        window->setServer("Emulator", name, "nonce");
        return window;
    }
    // Runs the report and waits until its status says it ended.
    bool runAndWait(ReportController* window)
    {
        // A run that is refused at once never shows "Running...", so the wait below succeeds
        // immediately. Callers therefore check the status, the alerts or the requests as well.
        window->onRun();
        return waitForEnd(window);
    }
    // Says only that no run is in progress, within 20 seconds. It is also true when none was ever
    // started, and it does not tell success from failure.
    static bool waitForEnd(ReportController* window)
    {
        return QTest::qWaitFor([window] { return window->statusText() != "Running..."; }, 20000);
    }
    // Shows a window whose report waits for its parameters, then puts the panel away with Escape, as a click
    // outside it does; the window's Run is off only while the panel is up.
    static bool showAndPutPanelAway(ReportController* window)
    {
        window->showWindow();
        auto* run = window->findChild<QPushButton*>("runButton");
        // The panel pointer is tested before it is used, because the panel may not have been
        // created yet. Failing here when Run is still enabled makes every caller check that the
        // open panel blocks it.
        if (!QTest::qWaitFor(
                [window] { return window->parameterPanel() && window->parameterPanel()->isVisible(); },
                5000) ||
            run->isEnabled())
            return false;
        QTest::keyClick(window->parameterPanel(), Qt::Key_Escape);
        return QTest::qWaitFor([window] { return !window->parameterPanel()->isVisible(); }, 5000);
    }
    static std::string lastRunBody() { return last("RUNREPORT").body; }

    // Static because each test gets a new fixture object while the prepared server is shared by
    // all of them.
    static inline bool s_prepared = false;
    // Set only in the test that prepares the server; null in the others.
    std::shared_ptr<DavClient::WebDavClient> admin;
    RecordingHost host;
    std::unique_ptr<QuickLookController> quickLook;
    // Owns every window made by open(). Erasing an entry is how a test deletes a window while the
    // fixture lives on.
    std::vector<std::unique_ptr<ReportController>> windows;
};

TEST_F(ReportControllerTest, ListsDefinitionsButNotProtectedFolders)
{
    ReportController* window = open("T41/Detail", &host);
    const QStringList files = window->getReportsFiles();
    EXPECT_TRUE(files.contains("T41/My protected/Shown.vlreport.xml")) << files.join(",").toStdString();
    EXPECT_TRUE(files.contains("T41/Q.VLREPORT.XML"));
    // This one is not uploaded by prepareServer(), so it has to be on the emulator already.
    EXPECT_TRUE(files.contains("Documents by customer.vlreport.xml"));
    for (const auto& file : files)
        EXPECT_FALSE(file.contains("Protected Reports")) << file.toStdString();
    // A definition whose suffix is in capitals is opened under its own name.
    EXPECT_EQ(open("T41/q", &host)->report(), "T41/Q");
    // No folder is given here, so the definition is found by its bare name and reported with the
    // folder it lies in.
    EXPECT_EQ(open("Shown", &host)->report(), "T41/My protected/Shown");
    // Built on the stack, as setServer() is expected to throw and the half-opened window is not
    // needed afterwards.
    ReportController missing(services.services(), gui.get(), &host);
    try {
        missing.setServer("Emulator", "No such report", "nonce");
        FAIL() << "no exception";
    } catch (const ReportNotFoundException& error) {
        EXPECT_STREQ(error.what(), "The report 'No such report' cannot be found");
    }
}

TEST_F(ReportControllerTest, QuotesAreDoubledOnTheWireAndFindTheirRows)
{
    // The override replaces the definition's default "Acme", which no document carries.
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    window->showWindow();
    ASSERT_TRUE(window->parameterPanel());
    // The popup comes up under its button once the window is on screen.
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->parameterPanel()->isVisible(); }, 5000));
    auto* field = window->parameterPanel()->findChild<QLineEdit*>("parameter_cust");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "O'Brien");
    // A bar in the help text of the definition becomes a line break in the tool tip.
    EXPECT_EQ(field->toolTip(), "The customer's name\nas filed");
    // A parameter with editable="no" gets no field, yet its value is still sent, as the check for
    // "unused" in the request body shows.
    EXPECT_FALSE(window->parameterPanel()->findChild<QWidget*>("parameter_fixed"));
    VelLox::Test::grabToPng(window->parameterPanel(), "report-parameter-panel");
    // Before any run the side pane already names the customer, not the placeholder.
    EXPECT_EQ(window->findChild<QLabel*>("reportInfo")->toolTip(), "Documents of O'Brien");
    ASSERT_TRUE(runAndWait(window));
    const std::string body = lastRunBody();
    // The doubled quote can travel as it is or as XML entities. Both mean the same to the server,
    // so either form is accepted.
    EXPECT_TRUE(body.find("O''Brien") != std::string::npos ||
                body.find("O&apos;&apos;Brien") != std::string::npos)
        << body;
    EXPECT_NE(lastRunBody().find("unused"), std::string::npos);
    EXPECT_EQ(window->statusText(), "11 rows found");
    EXPECT_EQ(window->headerText(), "Documents of O'Brien");
    auto& model = window->model();
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "doc01.txt");
    // The "::int" ending is what makes this column align right, as numbers do.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // The cell's text is only "dot.png"; a picture here proves that the image was found in the
    // mirrored _Images folder.
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_EQ(model.data(model.index(0, model.columnCount() - 1), Qt::DisplayRole).toString(), "Open");
    // Sorting the int column puts 9 before 10.
    window->table()->sortByColumn(2, Qt::AscendingOrder);
    // Rows count from 0, so row 8 is the ninth smallest size. Sorted as text the order would be 1,
    // 10, 11, 2, 3 and so on, and row 8 would hold 7.
    EXPECT_EQ(model.data(model.index(8, 2), Qt::DisplayRole).toString(), "9");
    EXPECT_EQ(model.data(model.index(9, 2), Qt::DisplayRole).toString(), "10");
    // Back to path order, so that doc01.txt leads the picture and the copied text.
    window->table()->sortByColumn(0, Qt::AscendingOrder);
    VelLox::Test::grabToPng(window, "report-window-types");

    // The whole table copies as text, from the button that says so, and the window says where it went.
    auto* copy = window->findChild<QPushButton*>("csvButton");
    EXPECT_EQ(copy->text(), "Copy Table");
    QTest::mouseClick(copy, Qt::LeftButton);
    const QString csv = services.pasteboard().items().text;
    // Headings are copied without quotes and cells with them. The two colour columns leave empty
    // headings between Icon and Done, and the drill-in button is left out because it is no data.
    EXPECT_TRUE(csv.startsWith("Path\tName\tSize\tIcon\t\t\tDone\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"doc01.txt\"\t\"1\"\t\"dot.png\"")) << csv.toStdString();
    EXPECT_EQ(window->statusText(), "11 rows copied to the clipboard as tab-separated text");

    // Injection finds and changes nothing.
    window->parameters()[0].paramControl.clear();
    // The parameter was cut loose from its field just before, so this value is the one used. Its
    // quotes are doubled, which keeps the whole text a single literal that matches no customer.
    // Undoubled, the condition would end in OR '1'='1' and match every row.
    window->parameters()[0].paramValue = "x' OR '1'='1";
    ASSERT_TRUE(runAndWait(window));
    EXPECT_EQ(window->statusText(), "0 rows found");
    EXPECT_EQ(window->headerText(), "Documents of x' OR '1'='1");
    EXPECT_EQ(window->findChild<QLabel*>("reportInfo")->toolTip(), "Documents of x' OR '1'='1");
}

TEST_F(ReportControllerTest, PathsAndTheDescriptionCanBeRead)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    window->showWindow();
    ASSERT_TRUE(runAndWait(window));
    ASSERT_EQ(window->statusText(), "11 rows found");
    QTableView* table = window->table();
    // QTableView makes sizeHintForColumn() protected, while its base class has it public, so the
    // call goes through a base pointer.
    const QAbstractItemView* view = table;
    QHeaderView* header = table->horizontalHeader();
    // The paths take the table's spare room instead of being cut.
    EXPECT_GE(header->sectionSize(0), view->sizeHintForColumn(0));
    EXPECT_LE(header->length(), table->viewport()->width());

    // A path cut short shows whole in its tool tip.
    const int fitted = header->sectionSize(0);
    // At 60 pixels the path no longer fits, which is the case where the tool tip has to supply the
    // whole text.
    header->resizeSection(0, 60);
    const QRect cell = table->visualRect(window->model().index(1, 0));
    // Item views receive tool tip requests through their viewport, so the event goes there, with
    // the position in viewport and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains("/Home/alice/OBrien/doc02.txt")) << QToolTip::text().toStdString();
    QToolTip::hideText();
    header->resizeSection(0, fitted);
    // The drill-in button keeps its own tool tip.
    const int drillIn = window->model().columnCount() - 1;
    // Measured only after the path column has its old width back; the button's place depends on
    // the widths of the columns before it.
    const QRect button = table->visualRect(window->model().index(1, drillIn));
    QHelpEvent buttonHelp(QEvent::ToolTip, button.center(), table->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(table->viewport(), &buttonHelp);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Open");
    QToolTip::hideText();

    // Folded, the description strip shows no broken words; opened, it shows the description.
    auto* info = window->findChild<QLabel*>("reportInfo");
    ASSERT_TRUE(info);
    // The folded strip keeps its description in the tool tip only, as a label this narrow would
    // cut the words.
    EXPECT_LE(info->width(), 30);
    EXPECT_EQ(info->text(), "");
    EXPECT_EQ(info->toolTip(), "Documents of O'Brien");
    auto* hideShow = window->findChild<QToolButton*>("hideShow");
    ASSERT_TRUE(hideShow);
    hideShow->click();
    // The arrow is used as the sign that unfolding has finished; reading the width right after the
    // click could catch it too early.
    ASSERT_TRUE(QTest::qWaitFor([hideShow] { return hideShow->arrowType() == Qt::LeftArrow; }, 20000));
    EXPECT_GE(info->width(), 200);
    EXPECT_EQ(info->text(), "Documents of O'Brien");
    VelLox::Test::grabToPng(window, "report-window-description");

    // A width the user left for the path column stays as it was.
    window->closeReport();
    // Written after closeReport(), because closing saves the window's own widths under the same
    // key and would replace this value. The key holds a JSON object from column heading to width.
    services.userDefaults().setValue("ReportColumnWidths", QStringLiteral("{\"Path\":70}"));
    ReportController* next = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    next->showWindow();
    ASSERT_TRUE(runAndWait(next));
    EXPECT_EQ(next->table()->horizontalHeader()->sectionSize(0), 70);
}

// The columns use the width the table has: the path column takes the room the others leave, or the last
// column shown does when the user left the path a width of its own; a wider window widens it, and the width
// it is remembered at is its own, not what the window lent it.
TEST_F(ReportControllerTest, TheColumnsFillTheTableAtEveryWidth)
{
    const struct
    {
        const char* what;
        const char* savedWidths;
        bool pathStretches;
    } cases[] = {{"nothing remembered", "", true}, {"the path left at 70", "{\"Path\":70}", false}};
    // The preference is set again for each case, since closing the window of the first one saves
    // its widths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services.userDefaults().setValue("ReportColumnWidths", QString::fromLatin1(c.savedWidths));
        ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
        window->showWindow();
        ASSERT_TRUE(runAndWait(window));
        QTableView* table = window->table();
        const QAbstractItemView* view = table;
        QHeaderView* header = table->horizontalHeader();
        // Exact equality: a shorter header would leave a gap at the right, and a longer one would
        // need a scroll bar.
        const auto filled = [table, header] { return header->length() == table->viewport()->width(); };
        EXPECT_TRUE(filled()) << header->length() << " of " << table->viewport()->width();
        if (c.pathStretches)
            EXPECT_GT(header->sectionSize(0), view->sizeHintForColumn(0));
        else
            EXPECT_EQ(header->sectionSize(0), 70);
        const auto sizes = [header] {
            std::vector<int> all;
            for (int i = 0; i < header->count(); ++i)
                all.push_back(header->sectionSize(i));
            return all;
        };
        // Taken before the window grows, so that the loop further down can tell which column
        // received the new room.
        const auto before = sizes();
        const int viewport = table->viewport()->width();

        window->resize(window->width() + 200, window->height());
        // The columns fill the table before the resize too, so filled() alone would end the wait
        // at once. Asking for a wider viewport as well makes sure that the new layout is the one
        // measured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->viewport()->width() > viewport && filled(); }, 5000))
            << header->length() << " of " << table->viewport()->width();
        // One column took the new room, and only that one.
        const auto after = sizes();
        // -1 means that no changed column has been met yet, so a second one fails the check inside
        // the loop.
        int stretched = -1;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) {
                EXPECT_EQ(stretched, -1) << "column " << i << " changed too";
                stretched = int(i);
            }
        ASSERT_GE(stretched, 0);
        // All of the gain goes to that one column: if the viewport grows by 200 pixels, the column
        // must grow by 200 as well.
        EXPECT_EQ(after[stretched] - before[stretched], table->viewport()->width() - viewport);
        EXPECT_EQ(stretched == 0, c.pathStretches);
        const QString heading =
            window->model().headerData(stretched, Qt::Horizontal, Qt::DisplayRole).toString();
        window->closeReport();
        // The saved width may not exceed what the column had before the window grew; saving the
        // lent room would make it wider each time it is opened. A heading with no saved width
        // reads as 0 and passes too.
        EXPECT_LE(ReportColumnWidths::read(&services.userDefaults()).value(heading).toInt(),
                  before[stretched])
            << heading.toStdString();
    }
}

// From the keyboard: Tab goes from the table on to the buttons below it, in reading order; Return runs the
// report (Run is the default button) and Escape closes the window as Close does.
TEST_F(ReportControllerTest, TabLeavesTheTableReturnRunsAndEscapeCloses)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    auto* run = window->findChild<QPushButton*>("runButton");
    ASSERT_TRUE(run);
    // The customer report has autorun="no", so showing it brings up the panel first. The panel has
    // to go before the window's own keys can be tested.
    ASSERT_TRUE(showAndPutPanelAway(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(run->isEnabled()) << "Run stayed off after the panel went";
    ASSERT_TRUE(runAndWait(window));
    window->activateWindow();
    // Key events and the tab chain depend on the active window, so the test waits until it really
    // is active.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const QList<QWidget*> chain = App::Test::tabChain(window);
    const QStringList names = App::Test::namesOf(chain);
    const std::string seen = names.join(", ").toStdString();
    EXPECT_EQ(App::Test::tabOrderFaults(window, chain), QStringList()) << seen;
    // Each control must be in the chain exactly once: none would make it unreachable by Tab, and
    // two would mean that the walk came round to it again.
    for (const char* name : {"reportTable", "hideShow", "csvButton", "closeButton", "runButton"})
        EXPECT_EQ(names.count(QLatin1String(name)), 1) << name << " in " << seen;
    auto* table = window->findChild<QTableView*>(QStringLiteral("reportTable"));
    ASSERT_TRUE(table);
    ASSERT_GT(table->model()->rowCount(), 1);
    // A table normally keeps Tab for moving between its cells, which would hold the keyboard in
    // it; no view in this window may do so.
    EXPECT_EQ(App::Test::viewsHoldingTab(window), QStringList());

    // Drops the request of the earlier run, so that the count below belongs to Return alone.
    s_emulator->clearRequests();
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_EQ(sentOf({"RUNREPORT"}).size(), 1u) << "Return did not run the report";

    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    // The path bar only shows where the folder lies: Tab does not stop in it.
    ReportController* folder = open("T41/Controls", &host);
    ASSERT_TRUE(showAndPutPanelAway(folder));
    ASSERT_TRUE(folder->pathBar()->isVisible());
    const QList<QWidget*> folderChain = App::Test::tabChain(folder);
    EXPECT_EQ(App::Test::tabOrderFaults(folder, folderChain), QStringList())
        << App::Test::namesOf(folderChain).join(", ").toStdString();

    // Parameters opens the panel and closes it again: the press that closes it does not reopen it.
    auto* parameters = folder->findChild<QToolButton*>("showParameters");
    ASSERT_TRUE(parameters);
    QTest::mouseClick(parameters, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([folder] { return folder->parameterPanel()->isVisible(); }, 5000));
    EXPECT_FALSE(folder->findChild<QPushButton*>("runButton")->isEnabled());
    QTest::mouseClick(parameters, Qt::LeftButton);
    // Leaves time for a wrong reopening to happen; checking at once could pass before it does.
    QTest::qWait(100);
    EXPECT_FALSE(folder->parameterPanel()->isVisible()) << "the closing press opened the panel again";
    EXPECT_TRUE(folder->findChild<QPushButton*>("runButton")->isEnabled());
    folder->closeReport();
}

// From the parameter panel: Return in a field runs; the copy's word stays to be read; a refused value takes
// away the table and heading of the values before, and keeps what was typed.
TEST_F(ReportControllerTest, ReturnInAParameterRunsAndARefusedValueClearsTheLastAnswer)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    const auto panelShown = [window] {
        return QTest::qWaitFor([window] { return window->parameterPanel() && window->parameterPanel()->isVisible(); },
                               5000);
    };
    window->showWindow();
    ASSERT_TRUE(panelShown());
    auto* field = window->parameterPanel()->findChild<QLineEdit*>("parameter_cust");
    ASSERT_TRUE(field);
    // From here on the recorded requests are counted, and the last check of the test relies on
    // nothing else having been sent.
    s_emulator->clearRequests();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_EQ(sentOf({"RUNREPORT"}).size(), 1u) << "Return in the field did not run the report";
    ASSERT_EQ(window->statusText(), "11 rows found");
    EXPECT_EQ(window->headerText(), "Documents of O'Brien");

    auto* copy = window->findChild<QPushButton*>("csvButton");
    QTest::mouseClick(copy, Qt::LeftButton);
    const QString copied = "11 rows copied to the clipboard as tab-separated text";
    EXPECT_EQ(window->statusText(), copied);
    // Longer than the brief words stay; the copy's word is still there to be read.
    QTest::qWait(1600);
    EXPECT_EQ(window->statusText(), copied);

    window->onShowParameters();
    ASSERT_TRUE(panelShown());
    // A semicolon is refused before sending, whatever the rest of the value is.
    field->setText("O'Brien;x");
    // The reply is queued before the key press, because the alert comes up while the key is being
    // handled.
    services.alerts().answer({});
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_TRUE(services.alerts().requests()[0].message.startsWith("Invalid Parameter. Semicolons"));
    EXPECT_EQ(window->model().rowCount(), 0) << "the table of the values before stayed";
    EXPECT_EQ(window->headerText(), "");
    EXPECT_EQ(window->statusText(), "");
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>("runButton")->isEnabled());
    EXPECT_EQ(field->text(), "O'Brien;x");
    // Still the one request from the first Return; the refused value added none.
    EXPECT_EQ(sentOf({"RUNREPORT"}).size(), 1u);
}

TEST_F(ReportControllerTest, ChecksStopARunBeforeAnythingIsSent)
{
    // Never shown, so no panel field exists and the values set directly on the parameters are the
    // ones checked.
    ReportController* window = open("T41/Customer", &host);
    s_emulator->clearRequests();
    window->parameters()[0].paramValue = "a;b";
    services.alerts().answer({});
    window->onRun();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox");
    EXPECT_TRUE(services.alerts().requests()[0].message.startsWith("Invalid Parameter. Semicolons"));
    window->parameters()[0].paramValue = "fine";
    // The value is now acceptable and the mask is not: as a regular expression "([" has an open
    // group and an open bracket. The alert has to name the parameter by its prompt, Customer.
    window->parameters()[0].paramMask = "([";
    services.alerts().answer({});
    window->onRun();
    // The list of alerts keeps growing through a test, so this counts both refusals.
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_TRUE(services.alerts().requests()[1].message.contains("Customer"));
    EXPECT_TRUE(sentOf({"RUNREPORT"}).empty());
}

// A run that cannot start, its connection closed or gone, says so and leaves Run and Close usable: the window
// had turned to running first and stayed so for good.
TEST_F(ReportControllerTest, ARunThatCannotStartSaysWhyAndLeavesTheWindowUsable)
{
    // A second connection made only to be destroyed, as the fixture's own client must outlive the
    // test.
    auto gone = std::make_unique<GuiDavClient>(services.services());
    gone->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, "alice", "alice", false, false, false);
    gone->client()->setServices(DavClient::ClientServices::create());
    gone->startTask(DavClient::LoginTask::create(gone->client()));
    ASSERT_TRUE(gone->nonBlockingWaitAllWithWarnAfter(20));
    // Not made through open(), which ties every window to the fixture's client.
    windows.push_back(std::make_unique<ReportController>(services.services(), gone.get(), &host));
    ReportController* orphan = windows.back().get();
    orphan->setServer("Emulator", "T41/Customer", "nonce");
    // The window now outlives its client and has to notice that when it is run. The other window
    // covers a client that still exists but is disconnected.
    gone.reset();
    ReportController* closed = open("T41/Customer", &host);
    // The results of the last run stay when the next cannot start.
    ASSERT_TRUE(runAndWait(closed));
    const int shown = closed->model().rowCount();
    ASSERT_GT(shown, 0);
    gui->disconnect();
    s_emulator->clearRequests();
    for (ReportController* window : {orphan, closed}) {
        // Counted afresh for each window, so that each is shown to raise exactly one alert.
        const size_t asked = services.alerts().requests().size();
        services.alerts().answer({});
        QTest::mouseClick(window->findChild<QPushButton*>("runButton"), Qt::LeftButton);
        ASSERT_EQ(services.alerts().requests().size(), asked + 1);
        EXPECT_EQ(services.alerts().requests().back().message, "The connection is closed.");
        EXPECT_NE(window->statusText(), "Running...");
        EXPECT_TRUE(window->findChild<QPushButton*>("runButton")->isEnabled());
        EXPECT_TRUE(window->findChild<QPushButton*>("closeButton")->isEnabled());
    }
    EXPECT_EQ(closed->model().rowCount(), shown);
    EXPECT_TRUE(closed->findChild<QPushButton*>("csvButton")->isEnabled());
    EXPECT_TRUE(sentOf({"RUNREPORT"}).empty());
}

TEST_F(ReportControllerTest, ServerFailuresShowInTheStatusLine)
{
    ReportController* window = open("T41/Customer", &host);
    const struct
    {
        VelLox::Test::Emulator::Fault fault;
        QString status;
    } cases[] = {
        {fault("status", "RUNREPORT", "/*", 500), "** Error in query **"},
        {fault("stall", "RUNREPORT", "/*", 0, 5), "Timed Out"},
    };
    // The stall of 5 outlasts this limit of 2, so the second case ends by the window's own timeout
    // and not by a late answer.
    PreferenceController::setSearchTimeout(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        s_emulator->addFault(c.fault);
        ASSERT_TRUE(runAndWait(window));
        EXPECT_EQ(window->statusText(), c.status);
        // A failed run leaves nothing to copy, while Run stays usable for another try.
        EXPECT_FALSE(window->findChild<QPushButton*>("csvButton")->isEnabled());
        EXPECT_TRUE(window->findChild<QPushButton*>("runButton")->isEnabled());
        // Removed before the next case, or the error of the first would also answer the second.
        s_emulator->clearFaults();
    }
}

TEST_F(ReportControllerTest, AnswersThatAreNotXmlOrHaveNoDeclaration)
{
    ReportController* window = open("T41/Customer", &host);
    // A 207 whose body is no XML fails in the core: a task error.
    s_emulator->addFault(fault("status", "RUNREPORT", "/*", 207));
    ASSERT_TRUE(runAndWait(window));
    EXPECT_EQ(window->statusText(), "** Error in query **");
    // A failure in the core is told in the status line only. The alerts further down come from the
    // window's own look at the returned text.
    EXPECT_TRUE(services.alerts().requests().empty());
    // Well-formed but without the declaration: the window's own alert.
    services.alerts().answer({});
    // Handed straight to the window, so the server plays no part. The alert is waited for, as it
    // need not be up when the call returns.
    window->onDataReturned("<report/>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.alerts().requests().size() == 1; }, 5000));
    EXPECT_EQ(services.alerts().requests()[0].title, "Unexpected returned data:");
    EXPECT_EQ(services.alerts().requests()[0].message, "<report/>");
    services.alerts().answer({});
    // This text has the declaration and so passes the first check, but its elements are never
    // closed. The different alert title shows that it failed at parsing.
    window->onDataReturned("<?xml version=\"1.0\"?><report><columns>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.alerts().requests().size() == 2; }, 5000));
    EXPECT_EQ(services.alerts().requests()[1].title, "Unable to parse xml:");
    EXPECT_TRUE(window->findChild<QPushButton*>("runButton")->isEnabled());
}

TEST_F(ReportControllerTest, AWindowClosedMidRunGetsNothing)
{
    // Kept out of the fixture's list so that the test decides when it dies.
    auto window = std::make_unique<ReportController>(services.services(), gui.get(), &host);
    window->setServer("Emulator", "T41/Customer", "nonce");
    s_emulator->addFault(fault("stall", "RUNREPORT", "/*", 0, 1));
    window->onRun();
    // Deleted while the server still holds back the answer. The test has no result to compare; it
    // passes when the late answer arrives without reaching the deleted window.
    window.reset();
    EXPECT_TRUE(settle());
    QTest::qWait(50);
}

// A report that does not answer holds Close disabled; the window still goes on Escape and on its close box,
// as a person leaves it, and its late run is dropped.
TEST_F(ReportControllerTest, EscapeAndTheCloseBoxCloseTheWindowWhileItsReportRuns)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the close box");
        s_emulator->addFault(fault("stall", "RUNREPORT", "/*", 0, 1));
        ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
        ASSERT_TRUE(showAndPutPanelAway(window));
        window->onRun();
        auto* close = window->findChild<QPushButton*>("closeButton");
        // Close going disabled is the sign that the run is under way; closing before that would
        // test an idle window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !close->isEnabled(); }, 5000)) << "the run never began";
        if (escape) {
            // A window may have no focused widget, and the key then goes to the window itself.
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
        } else {
            QCloseEvent event;
            // Sent to the native window object, the way the platform reports a click on the close
            // box. This path does not go through the disabled Close button.
            QCoreApplication::sendEvent(window->windowHandle(), &event);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "the window stays open";
        s_emulator->clearFaults();
        // Lets the stalled run finish before the next pass opens a window on the same connection.
        EXPECT_TRUE(settle());
    }
}

TEST_F(ReportControllerTest, DrillInOpenAndQuickLook)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    ASSERT_TRUE(runAndWait(window));
    // No selected row: nothing happens.
    window->drillIn();
    EXPECT_FALSE(window->drillinReport());
    // Row 2 is doc03.txt, since the rows are in path order.
    window->table()->selectRow(2);
    window->drillIn();
    ReportController* drilled = window->drillinReport();
    ASSERT_TRUE(drilled);
    // The three values show the three outcomes of the map: taken from the Name column of the
    // selected row, taken from this window's parameter, and left at the target's default because
    // the named heading is not there.
    EXPECT_EQ(drilled->parameters()[0].paramValue, "doc03.txt");
    EXPECT_EQ(drilled->parameters()[1].paramValue, "O'Brien");
    EXPECT_EQ(drilled->parameters()[2].paramValue, "its default");
    ASSERT_TRUE(waitForEnd(drilled));
    // One row takes the singular form of the message.
    EXPECT_EQ(drilled->statusText(), "1 row found");

    // The click falls on the Name column, but the path opened comes from the row's Path column.
    window->onDoubleClick(window->model().index(2, 1));
    EXPECT_EQ(host.visited, QStringList({"/Home/alice/OBrien/doc03.txt"}));

    window->table()->selectAll();
    // All eleven rows are too many: the answer is an empty list, not the first ten, and Quick Look
    // is then refused. Ten rows, selected just below, all come back.
    EXPECT_TRUE(window->selectedObjects().isEmpty());
    window->onQuicklook();
    EXPECT_EQ(window->statusText(), "Quick Look Not Available");
    window->table()->clearSelection();
    for (int row = 0; row < 10; ++row)
        window->table()->selectionModel()->select(window->model().index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(window->selectedObjects().size(), 10);

    // Opened without a main window controller: nothing to open, no Quick Look.
    ReportController* settings = open("T41/Customer", nullptr, {{"cust", "O'Brien"}});
    ASSERT_TRUE(runAndWait(settings));
    settings->table()->selectRow(0);
    settings->onDoubleClick(settings->model().index(0, 0));
    EXPECT_EQ(settings->statusText(), "Not Supported");
    settings->onQuicklook();
    EXPECT_EQ(settings->statusText(), "Quick Look Not Available");
}

// The drill-in button and the double-click, sent to the real table: a click on a row's button drills into
// that row even while other rows are selected, and a double-click on a row opens its document.
TEST_F(ReportControllerTest, TheClickedRowsButtonDrillsIntoThatRow)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The panel is a popup and would take the first mouse click meant for the table.
    if (window->parameterPanel())
        window->parameterPanel()->hide();
    ASSERT_TRUE(runAndWait(window));
    auto* table = window->table();
    auto& model = window->model();
    const int drillColumn = model.columnCount() - 1;
    ASSERT_EQ(model.headerData(drillColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Drill In");
    // Scrolls first, because visualRect() is relative to the viewport and a cell out of view gives
    // a point that no click can reach.
    const auto centre = [&](int row, int column) {
        table->scrollTo(model.index(row, column));
        return table->visualRect(model.index(row, column)).center();
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 1));
    // Control keeps row 0 selected while row 4 joins it, so the drilled document tells whether the
    // clicked row counts or the first selected one: doc05.txt, not doc01.txt.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(4, drillColumn));
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 2);
    ReportController* drilled = window->drillinReport();
    ASSERT_TRUE(drilled);
    EXPECT_EQ(drilled->parameters()[0].paramValue, "doc05.txt");
    ASSERT_TRUE(waitForEnd(drilled));

    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2, 1));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2, 1));
    // Exactly one visit: the single click before the double-click must not open anything.
    EXPECT_EQ(host.visited, QStringList({"/Home/alice/OBrien/doc03.txt"}));
}

// The table's own keys, sent to the real table: the space bar shows the selection in Quick Look and hides it
// again, Ctrl+A selects every row and Ctrl+Shift+A none.
TEST_F(ReportControllerTest, TheTablesKeysShowQuickLookAndSelectAllOrNone)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    ASSERT_TRUE(runAndWait(window));
    gui->ensureChildUpdate(folder("/Home/alice/OBrien/"));
    // Plain show() puts the window up without the parameter panel that showWindow() brings, which
    // would take the keys.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTableView* table = window->table();
    table->setFocus();
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_TRUE(quickLook->isVisible());
    EXPECT_EQ(quickLook->items().size(), 1);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(quickLook->isVisible());
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    // Compared with the model's row count, so it holds for whatever number of rows the report
    // returns.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), window->model().rowCount());
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}

// A click or an arrow key in the table never waits for the connection's queue: behind an upload or another
// run the window froze at each, once per selected row.
TEST_F(ReportControllerTest, SelectingRowsNeverWaitsForTheQueue)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    ASSERT_TRUE(runAndWait(window));
    // The folder is listed while the queue is still free; once the job below holds it, nothing
    // more could be fetched.
    gui->ensureChildUpdate(folder("/Home/alice/OBrien/"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto held = std::make_shared<VelLox::Test::BlockingJob>();
    ASSERT_TRUE(gui->startTask(held));
    // Without this wait the click could come before the job holds the queue, and the test would
    // prove nothing.
    held->waitUntilStarted();
    // Should a selection wait after all, the queue opens late and the test says so rather than hang.
    bool openedLate = false;
    QTimer late;
    // Declared after the flag and the job that its handler uses, so the timer is destroyed before
    // them.
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] {
        openedLate = true;
        held->open();
    });
    late.start(20000);
    QTableView* table = window->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(window->model().index(2, 1)).center());
    QTest::keyClick(table, Qt::Key_Down);
    // Read before the queue is opened here, so a true value can only come from the timer.
    EXPECT_FALSE(openedLate);
    // The job must be released before the test ends, or the connection's later work would stay
    // behind it.
    held->open();
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    // The click chose row 2 and the Down key moved on to row 3, so both kinds of selection went
    // through.
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 3);
    EXPECT_EQ(quickLook->items().size(), 1);
}

TEST_F(ReportControllerTest, CrossTableOpensTheRightDocuments)
{
    ReportController* window = open("T41/Cross", &host);
    window->showWindow();
    // The report has no parameters to ask for, so showing the window is enough to run it.
    ASSERT_TRUE(waitForEnd(window));
    EXPECT_EQ(window->statusText(), "11 rows found");
    auto& model = window->model();
    // Name, then Bytes from the key, then Path. The columns named Measure and Count no longer
    // appear.
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Bytes");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Path");
    // Sorted by the path column, found by its identifier though the cross table moved it.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "doc01.txt");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "1");
    window->onDoubleClick(model.index(0, 0));
    // Path is now the third column, so opening the right document shows that it is looked up by
    // name and not by its place in the SELECT.
    EXPECT_EQ(host.visited, QStringList({"/Home/alice/OBrien/doc01.txt"}));
    window->table()->selectRow(1);
    const auto selected = window->selectedObjects();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->baseName(), "doc02.txt");
    VelLox::Test::grabToPng(window, "report-window-cross-table");
}

TEST_F(ReportControllerTest, ControlsByTypeAndThePathBar)
{
    ReportController* window = open("T41/Controls", &host);
    window->onShowParameters();
    QFrame* panel = window->parameterPanel();
    ASSERT_TRUE(panel);
    auto* users = panel->findChild<QComboBox*>("parameter_u");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->itemText(0), "<Any User>");
    // The default @{currentuser} is replaced by the signed-in user.
    EXPECT_EQ(users->currentText(), "alice");
    // A default that is no date expression leaves the picker empty.
    auto* date = panel->findChild<DatePickerWithPopup*>("parameter_d");
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->dateValue().isNull());
    auto* text = panel->findChild<QLineEdit*>("parameter_t");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->placeholderText(), "Anything");
    // The session belongs to alice, who is no administrator, so the field is left out of the
    // panel.
    EXPECT_FALSE(panel->findChild<QWidget*>("parameter_a"));
    // Run is off as long as the panel is up; the second onShowParameters() closes the panel and
    // brings it back.
    EXPECT_FALSE(window->findChild<QPushButton*>("runButton")->isEnabled());
    window->onShowParameters();
    EXPECT_TRUE(window->findChild<QPushButton*>("runButton")->isEnabled());

    const auto cells = window->pathBar()->findChildren<QToolButton*>("pathCell");
    // "/Contents/Projects/" gives three cells: one for the server and one for each of its two
    // folders.
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0]->property("imageName").toString(), "computer_small.png");
    EXPECT_EQ(cells[1]->text(), "Contents");
    EXPECT_EQ(cells[1]->property("imageName").toString(), "contents_small.png");
    EXPECT_EQ(cells[2]->text(), "Projects");
    EXPECT_EQ(cells[2]->property("imageName").toString(), "folder.png");
    // Checks that each named picture really loads, since the property alone holds just a name.
    for (const QToolButton* cell : cells)
        EXPECT_FALSE(cell->icon().pixmap(16).isNull()) << cell->text().toStdString();

    // Escape reaching the window closes it, as its Close button does.
    window->showWindow();
    ASSERT_TRUE(waitForEnd(window));
    ASSERT_TRUE(window->isWindowOpen());
    // The key goes to a button that has no use for it, so it travels up to the window.
    QTest::keyClick(window->findChild<QPushButton*>("runButton"), Qt::Key_Escape);
    EXPECT_FALSE(window->isWindowOpen());
    EXPECT_FALSE(window->isVisible());
}

// A drill-in window that goes with the window it came from keeps its widths, as when closed by its own
// button.
TEST_F(ReportControllerTest, ADrillInWindowDeletedWithItsParentKeepsItsWidths)
{
    ReportController* window = open("T41/Customer", &host, {{"cust", "O'Brien"}});
    ASSERT_TRUE(runAndWait(window));
    window->table()->selectRow(2);
    window->drillIn();
    ReportController* drilled = window->drillinReport();
    ASSERT_TRUE(drilled);
    ASSERT_TRUE(waitForEnd(drilled));
    ASSERT_EQ(drilled->model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    // An unusual width, set by hand on the drilled window, that can be recognised in the
    // preferences.
    drilled->table()->setColumnWidth(1, 137);
    // Erasing the entry deletes the first window and with it the drill-in window it owns. Neither
    // pointer may be used after this line.
    windows.erase(std::find_if(windows.begin(), windows.end(),
                               [window](const auto& kept) { return kept.get() == window; }));
    EXPECT_EQ(ReportColumnWidths::read(&services.userDefaults()).value("Name").toInt(), 137);
}

TEST_F(ReportControllerTest, WindowSizeIsRememberedUnderTheStar)
{
    ReportController* window = open("T41/Customer", &host);
    // Holds because SetUp cleared the remembered size.
    EXPECT_EQ(window->size(), QSize(1000, 800));
    window->showWindow();
    window->resize(900, 700);
    window->closeReport();
    // Read back instead of assuming 900 by 700, as the platform may grant another size. The closed
    // window still exists, since the fixture owns it.
    const QSize remembered = window->size();
    // A different report on purpose: the size is shared by all report windows, unlike the widths,
    // which go by column heading.
    ReportController* next = open("T41/Detail", &host);
    EXPECT_EQ(next->size(), remembered);
    // Stored beside the column widths under the key "*", as width and height with a comma: 900 by
    // 700 becomes "*":"900,700".
    EXPECT_EQ(
        services.userDefaults()
            .value("ReportColumnWidths")
            .toString()
            .contains(QStringLiteral("\"*\":\"%1,%2\"").arg(remembered.width()).arg(remembered.height())),
        true)
        << services.userDefaults().value("ReportColumnWidths").toString().toStdString();
}

} // namespace
} // namespace VelLox::App
