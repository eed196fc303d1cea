#include "app/importprofiles/ImportController.h"
#include "../masters/MasterSession.h"
#include "app/importprofiles/ImportBrowserModel.h"
#include "app/tags/SetTagsController.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/transfer/ClientScriptRunner.h"
#include "guilib/widgets/TableData.h"
#include "guilib/widgets/TableDataCell.h"
#include "guilib/widgets/TableDataRow.h"
#include "guilib/widgets/TableViewWithPopup.h"
#include "netlib/HttpClientConnection.h"
#include "platform/Alerts.h"
#include "platform/IniUserDefaults.h"
#include "platform/InotifyFileEvents.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TestPaths.h"

#include <QTabBar>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWindow>

namespace VelLox::App::Test {

namespace {

using Platform::AlertAnswer;
using VelLox::Test::waitUntil;

const QString kProfiles = QStringLiteral("VelLoxConfig/ImportProfiles/");

// A profile document; BASE in the text stands for the test's own server folder.
QByteArray invoices()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<importprofile>
  <profiletype>Scans/Invoices</profiletype>
  <description>Supplier invoices</description>
  <localfolder showreadonly="NO">~/Scans</localfolder>
  <onimport action="move" backupfolder="~/Backup/@{date}"/>
  <zoom>0.5</zoom>
  <rules>
    <question prompt="Which kind?">
      <answer value="Tax"><destination value="//BASEScans"><tag key="RAZEZE:/Batch" value="B-1"/></destination></answer>
      <answer value="Other"><question prompt="Which other?"><answer value="Lost"><destination value="/Contents/NoSuchFolder"/></answer></question></answer>
    </question>
  </rules>
</importprofile>
)";
}

QByteArray profile(const QString& type, const QString& folder, const QString& action, const QString& zoom,
                   const QString& rules)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<importprofile><profiletype>%1</profiletype>"
                          "<localfolder showreadonly=\"1\">%2</localfolder><onimport action=\"%3\"/>"
                          "<zoom>%4</zoom><rules>%5</rules></importprofile>\n")
        .arg(type, folder, action, zoom, rules)
        .toUtf8();
}

// The connection's upload scripts: every file goes on unless `answer` says otherwise.
class ImportScripts : public QObject, public Gui::ClientScriptRunner
{
public:
    int applyScriptsForFile(QStringList& files, Properties::PropPatchProperties&, const QVariantMap&,
                            int) override
    {
        return answer ? answer(files.value(0)) : 0;
    }

    std::function<int(const QString&)> answer;
};

} // namespace

// A signed-in session with profiles in the configuration folder (their working copies in the local
// mirror), question folders below the test's own folder and a local folder of scans in the private home.
class ImportControllerTest : public MasterSession
{
protected:
    void SetUp() override
    {
        m_savedFactory = Gui::GuiDavClient::managerFactory();
        Gui::GuiDavClient::ManagerFactory factory = m_savedFactory;
        factory.makeScriptController = [this](Gui::GuiDavClient&) -> std::unique_ptr<QObject> {
            auto made = std::make_unique<ImportScripts>();
            scripts = made.get();
            return made;
        };
        Gui::GuiDavClient::setManagerFactory(factory);
        MasterSession::SetUp();
        const QString base = QString::fromStdString(this->base);
        profiles = {
            {"Invoices", QString::fromUtf8(invoices())
                             .replace(QLatin1String("//BASE"), QLatin1String("//") + base.mid(1))
                             .toUtf8()},
            {"Invoices2", profile("Scans/Invoices", "~/Scans", "keep", "1", "")},
            {"Receipts", profile("Scans/Receipts", "~/Receipts", "Trash", "-0.3",
                                 "<destination value=\"" + base + "Scans\"/>")},
            {"Papers", profile("Scans/Papers", "~/Scans", "keep", "1",
                               "<destination value=\"" + base +
                                   "Scans/2023\"><tag key=\"RAZEZE:/Batch\" "
                                   "value=\"P-7\"/></destination>")},
            {"Broken", "<importprofile><profiletype>Scans/Invoices"},
            {"Other root",
             "<?xml "
             "version=\"1.0\"?><exportprofile><profiletype>Scans/Invoices</profiletype></exportprofile>"},
        };
        asAdmin([&] {
            try {
                mkcol("/VelLoxConfig/ImportProfiles/");
            } catch (const std::exception&) {
                // Made by an earlier test of the suite.
            }
            for (const auto& [name, content] : profiles) {
                const std::string path =
                    "/VelLoxConfig/ImportProfiles/" + name.toStdString() + ".importprofile.xml";
                // An earlier test's copy is checked in and names its own folder: made anew.
                try {
                    DavClient::ClientDELETE::send(connection, url(path));
                } catch (const std::exception&) {
                    // Not there yet.
                }
                upload(path, content.toStdString());
            }
        });
        // The listing the window takes is the one read after these uploads.
        if (const auto listed = folder("/VelLoxConfig/ImportProfiles/")) {
            gui->forceChildUpdate(listed);
            settle();
        }
        const QString local =
            QString::fromStdString(gui->client()->getLocalPath().str()) + QLatin1Char('/') + kProfiles;
        QDir().mkpath(local);
        for (const auto& [name, content] : profiles)
            write(local + name + QStringLiteral(".importprofile.xml"), content);
        // Scans/ asks which year, offers to import into itself, and hides two of its sub-folders.
        folderWithTags(base + "Scans/",
                       {{"RAZEZE:/ImportQuestion", "Which year?"}, {"RAZEZE:/ImportHere", "yes"}});
        folderWithTags(base + "Scans/2023/", {{"RAZEZE:/ImportAnswer", "Last year"}});
        folderWithTags(base + "Scans/2024/", {{"RAZEZE:/ImportAnswer", ""}});
        folderWithTags(base + "Scans/Hidden/", {{"RAZEZE:/ImportNoAnswer", "x"}});
        folderWithTags(base + "Scans/Private/", {{"RAZEZE:/ImportHere", "hide"}});
        // 2024/ has a single way on: Months/.
        folderWithTags(base + "Scans/2024/", {{"RAZEZE:/ImportQuestion", "Which month?"}});
        folderWithTags(base + "Scans/2024/Months/", {});
        scans = QDir::homePath() + QStringLiteral("/Scans");
        QDir(scans).removeRecursively();
        // An earlier test's import moved its scans to the same dated backup folder.
        QDir(backups()).removeRecursively();
        QDir().mkpath(scans + QStringLiteral("/sub"));
        for (const char* name : {"scan10.pdf", "scan2.pdf", "SCAN2.PDF", ".hidden", "archive.tar.gz"})
            write(scans + QLatin1Char('/') + QLatin1String(name), name);
        write(scans + QStringLiteral("/locked.txt"), "locked");
        QFile::setPermissions(scans + QStringLiteral("/locked.txt"), QFile::ReadOwner);
        import = std::make_unique<ImportController>(services.services(), &controller);
    }
    void TearDown() override
    {
        import.reset();
        QDir(scans).removeRecursively();
        QDir(backups()).removeRecursively();
        MasterSession::TearDown();
        Gui::GuiDavClient::setManagerFactory(m_savedFactory);
    }

    // Where the profiles move what they imported (a folder for each day).
    static QString backups() { return QDir::homePath() + QStringLiteral("/Backup"); }
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
    }
    void folderWithTags(const QString& path, const std::vector<std::pair<std::string, std::string>>& tags)
    {
        try {
            mkcol(path.toStdString());
        } catch (const std::exception&) {
            // Tagged again.
        }
        if (tags.empty())
            return;
        DavClient::ClientPROPPATCH patch(connection, url(path.toStdString()));
        for (const auto& [name, text] : tags)
            patch.setString(name, text);
        patch.send();
    }
    QStringList titles() const
    {
        QStringList result;
        for (const auto& object : import->browserModel().objects())
            result << object->imageTitle();
        return result;
    }
    void select(const QStringList& names)
    {
        QItemSelection selection;
        const auto& objects = import->browserModel().objects();
        for (int row = 0; row < objects.size(); ++row)
            if (names.contains(objects.at(row)->imageTitle())) {
                const QModelIndex index = import->browserModel().index(row);
                selection.select(index, index);
            }
        import->imageBrowser()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    QStringList choices(int row) const
    {
        return *import->questionTable()->tableData()->getRow(row)->getCell(1)->choices();
    }
    int rows() const { return import->questionTable()->tableData()->count(); }
    QStringList alertTitles()
    {
        QStringList titles;
        for (const auto& request : services.alerts().requests())
            titles << request.title + QStringLiteral(" / ") + request.message;
        return titles;
    }
    void expectAlert(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            services.alerts().answer(AlertAnswer{});
    }
    // Runs the Invoices profile and answers "Tax", then picks the scan files.
    void toTagsStep(const QStringList& files, const QString& year = QStringLiteral("<Import Here>"))
    {
        import->run(QStringLiteral("Scans/Invoices"));
        ASSERT_EQ(import->shownStep(), ImportController::DocumentsStep);
        select(files);
        import->onNext();
        ASSERT_EQ(import->shownStep(), ImportController::DestinationStep);
        ASSERT_TRUE(import->chooseAnswer(0, QStringLiteral("Tax")));
        ASSERT_TRUE(import->chooseAnswer(1, year));
        import->onNext();
        ASSERT_EQ(import->shownStep(), ImportController::TagsStep);
    }
    std::vector<std::string> puts() const
    {
        std::vector<std::string> targets;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PUT")
                targets.push_back(request.target);
        return targets;
    }

    // The connection's script controller, made on first use.
    ImportScripts& uploadScripts()
    {
        gui->scriptController();
        return *scripts;
    }

    std::vector<std::pair<QString, QByteArray>> profiles;
    QString scans;
    std::unique_ptr<ImportController> import;
    ImportScripts* scripts = nullptr;
    Gui::GuiDavClient::ManagerFactory m_savedFactory;
};

TEST_F(ImportControllerTest, TypesComeFromTheProfilesThatParse)
{
    EXPECT_EQ(import->getProfileTypes(),
              QStringList({"Scans/Invoices", "Scans/Invoices", "Scans/Papers", "Scans/Receipts"}));
    expectAlert();
    import->run(QStringLiteral("Letters"));
    EXPECT_EQ(alertTitles(), QStringList({"Logic Error... / No import profiles of type Letters found"}));
    EXPECT_FALSE(import->isVisible());
}

TEST_F(ImportControllerTest, LoadingAProfileFillsTheProfileStep)
{
    import->run(QStringLiteral("Scans/Invoices"));
    ASSERT_EQ(import->profileMenu()->count(), 2);
    EXPECT_EQ(import->profileMenu()->itemText(0), "Invoices");
    EXPECT_EQ(import->profileMenu()->toolTip(), "Supplier invoices");
    EXPECT_EQ(import->profileNameLabel()->text(), "Profile: Invoices");
    EXPECT_EQ(import->filenameField()->text(), "~/Scans");
    EXPECT_FALSE(import->showReadonlyButton()->isChecked());
    EXPECT_EQ(import->actionMenu()->currentData().toInt(), 2);
    EXPECT_EQ(import->afterImportMenu()->currentData().toInt(), 2);
    EXPECT_TRUE(import->backupFolderField()->isEnabled());
    EXPECT_EQ(import->backupFolderField()->text(), "~/Backup/@{date}");
    EXPECT_EQ(import->getAfterImportMoveToFolder(),
              QDir::homePath() + "/Backup/" + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    EXPECT_EQ(import->zoomSlider()->value(), 50);
    // A usable profile passes its step: the window opens on the documents.
    EXPECT_EQ(import->shownStep(), ImportController::DocumentsStep);
    EXPECT_EQ(import->folder(), scans);

    // "keep", showreadonly "1", a zoom of 1 that is ignored, no description.
    import->profileMenu()->setCurrentIndex(1);
    import->onChangeProfile();
    EXPECT_EQ(import->profileMenu()->toolTip(), "No description");
    EXPECT_TRUE(import->showReadonlyButton()->isChecked());
    EXPECT_EQ(import->actionMenu()->currentData().toInt(), 3);
    EXPECT_FALSE(import->backupFolderField()->isEnabled());
    EXPECT_EQ(import->zoomSlider()->value(), 50);
    import->onClose();
}

// A profile whose file name ends in capitals is read under that name, as it is listed.
TEST_F(ImportControllerTest, AProfileWithItsSuffixInCapitalsIsReadByItsOwnName)
{
    const QString file = QStringLiteral("Letters.IMPORTPROFILE.XML");
    const std::string path = "/VelLoxConfig/ImportProfiles/" + file.toStdString();
    const QByteArray content = profile("Scans/Letters", "~/Scans", "keep", "1", "");
    asAdmin([&] { upload(path, content.toStdString()); });
    // The other tests list the fixture's profiles only.
    struct Removed
    {
        std::function<void()> remove;
        ~Removed() { remove(); }
    } removed{[&] {
        asAdmin([&] {
            try {
                DavClient::ClientDELETE::send(connection, url(path));
            } catch (const std::exception&) {
                // Never made.
            }
        });
    }};
    if (const auto listed = folder("/VelLoxConfig/ImportProfiles/")) {
        gui->forceChildUpdate(listed);
        settle();
    }
    write(QString::fromStdString(gui->client()->getLocalPath().str()) + QLatin1Char('/') + kProfiles + file,
          content);
    import->run(QStringLiteral("Scans/Letters"));
    ASSERT_EQ(import->profileMenu()->count(), 1);
    EXPECT_EQ(import->profileMenu()->itemText(0), "Letters");
    EXPECT_EQ(alertTitles(), QStringList{});
    EXPECT_EQ(import->profileNameLabel()->text(), "Profile: Letters");
    EXPECT_EQ(import->shownStep(), ImportController::DocumentsStep);
    import->onClose();
}

TEST_F(ImportControllerTest, ProfilesThatCannotBeUsedStopAtTheProfileStep)
{
    // All types: the five documents, in the folder's order; the first, Broken, does not parse, so the
    // window asks whether to go on.
    expectAlert(2);
    import->run(QString());
    EXPECT_EQ(alertTitles().value(0), "Error... / Unable to parse xml");
    EXPECT_TRUE(alertTitles().value(1).startsWith("Problem With Profile..."));
    QStringList names;
    for (int i = 0; i < import->profileMenu()->count(); ++i)
        names << import->profileMenu()->itemText(i);
    // The profile this test writes below may be on the server already when an earlier test of the same
    // process ran it: the five of the fixture are what counts.
    QStringList fixtures = names;
    fixtures.removeAll(QStringLiteral("Invoices2"));
    EXPECT_EQ(fixtures.size(), 5) << names.join(',').toStdString();
    for (const auto& [profile, message] :
         {std::pair{QStringLiteral("Broken"), QStringLiteral("Error... / Unable to parse xml")},
          std::pair{QStringLiteral("Other root"),
                    QStringLiteral("Error... / Invalid root element in xml... expecting importprofile")}}) {
        SCOPED_TRACE(profile.toStdString());
        services.alerts().answer(AlertAnswer{});
        import->profileMenu()->setCurrentIndex(names.indexOf(profile));
        import->onChangeProfile();
        EXPECT_EQ(alertTitles().last(), message);
        EXPECT_FALSE(import->profileTabIsOK());
        EXPECT_FALSE(import->canSelectStep(ImportController::DocumentsStep));
    }
    // Rules that begin with neither a question nor a destination: the element is shown as written.
    write(QString::fromStdString(gui->client()->getLocalPath().str()) + QLatin1Char('/') + kProfiles +
              QStringLiteral("Invoices2.importprofile.xml"),
          profile("Scans/Invoices", "~/Scans", "keep", "0.5", "<tag key=\"RAZEZE:/Batch\" value=\"B-1\"/>"));
    services.alerts().answer(AlertAnswer{});
    import->profileMenu()->setCurrentIndex(names.indexOf(QStringLiteral("Invoices2")));
    import->onChangeProfile();
    EXPECT_EQ(alertTitles().last(), "Invalid XML... / <tag key=\"RAZEZE:/Batch\" value=\"B-1\"/>");
    EXPECT_EQ(rows(), 0);
    // A local folder that does not exist: "Problem With Profile..." and Exit closes.
    QDir(QDir::homePath() + "/Receipts").removeRecursively();
    AlertAnswer exit;
    exit.button = 1;
    services.alerts().answer(exit);
    import->run(QStringLiteral("Scans/Receipts"));
    EXPECT_TRUE(alertTitles().last().startsWith("Problem With Profile... / This normally means"));
    EXPECT_FALSE(import->isVisible());
    // Escape and the window's close button exit too, as Cancel would.
    const auto ending = VelLox::Test::endingAnswers(services.alerts().requests().back());
    EXPECT_EQ(ending.escape, 1);
    EXPECT_EQ(ending.close, 1);
}

TEST_F(ImportControllerTest, TheScanListsTheFolderFilesInFinderOrder)
{
    import->run(QStringLiteral("Scans/Invoices"));
    // No hidden file, no folder, no read-only file (root may write it all the same), one of two names
    // differing in case, scan2 before scan10.
    QStringList listed = titles();
    if (::geteuid() == 0)
        listed.removeAll("locked.txt");
    EXPECT_EQ(listed, QStringList({"archive.tar.gz", "SCAN2.PDF", "scan10.pdf"}));
    EXPECT_EQ(import->screenNumberLabel()->text(), "Step 1 of 3");
    EXPECT_FALSE(import->backButton()->isEnabled());
    EXPECT_FALSE(import->nextButton()->isEnabled());
    EXPECT_EQ(import->nextButton()->toolTip(), "Please select one or more items");
    EXPECT_EQ(import->imageBrowser()->toolTip(), "Please select one or more items");

    select({"archive.tar.gz", "SCAN2.PDF", "scan10.pdf"});
    EXPECT_FALSE(import->renameFileField()->isEnabled());
    EXPECT_EQ(import->renameFileField()->text(), "<3 Files>");
    EXPECT_TRUE(import->nextButton()->isEnabled());
    select({"archive.tar.gz"});
    EXPECT_TRUE(import->renameFileField()->isEnabled());
    EXPECT_EQ(import->renameFileField()->text(), "archive.tar");
    EXPECT_EQ(import->renameFileExtension()->text(), ".gz");

    // Clicking the tags step while no destination is chosen does nothing.
    import->tabView()->setCurrentIndex(ImportController::TagsStep);
    EXPECT_EQ(import->shownStep(), ImportController::DocumentsStep);

    // The box: the read-only file comes with the next visit of the documents step.
    import->onBack();
    EXPECT_EQ(import->shownStep(), ImportController::ProfileStep);
    EXPECT_EQ(import->screenNumberLabel()->text(), "");
    EXPECT_FALSE(import->backButton()->isEnabled());
    import->showReadonlyButton()->setChecked(true);
    import->onChangeReadOnly();
    import->onNext();
    EXPECT_TRUE(titles().contains("locked.txt"));

    // A vanished file stays until Refresh.
    QFile::remove(scans + "/scan10.pdf");
    import->appendImages();
    EXPECT_TRUE(titles().contains("scan10.pdf"));
    import->onRefresh();
    EXPECT_FALSE(titles().contains("scan10.pdf"));
    import->onClose();
}

TEST_F(ImportControllerTest, TheWatcherAppendsNewFilesOncePerBatch)
{
    Platform::InotifyFileEvents events(services.mainThread());
    Platform::Services withEvents = services.services();
    withEvents.fileEvents = &events;
    ImportController::setWatchLatency(std::chrono::milliseconds(300));
    import = std::make_unique<ImportController>(withEvents, &controller);
    import->run(QStringLiteral("Scans/Invoices"));
    const auto before = titles().size();
    ASSERT_GE(before, 3);
    int inserts = 0;
    QObject::connect(&import->browserModel(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    write(scans + "/scan11.pdf", "x");
    write(scans + "/scan12.pdf", "x");
    // A sub-folder's change is no new file.
    write(scans + "/sub/inner.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return titles().size() == before + 2; }));
    EXPECT_EQ(titles().mid(before), QStringList({"scan11.pdf", "scan12.pdf"}));
    EXPECT_EQ(inserts, 1);

    // The folder changes while a batch of the old one is pending: the list is the new folder's alone, and
    // the new folder is the one watched.
    const QString receipts = QDir::homePath() + "/Receipts";
    QDir(receipts).removeRecursively();
    write(receipts + "/receipt1.pdf", "r");
    write(scans + "/scan13.pdf", "x");
    import->onBack();
    ASSERT_EQ(import->shownStep(), ImportController::ProfileStep);
    import->filenameField()->setText("~/Receipts");
    import->onNext();
    ASSERT_EQ(import->shownStep(), ImportController::DocumentsStep);
    EXPECT_EQ(titles(), QStringList({"receipt1.pdf"}));
    QTest::qWait(600);
    EXPECT_EQ(titles(), QStringList({"receipt1.pdf"}));
    write(receipts + "/receipt2.pdf", "r");
    write(scans + "/scan14.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 2; }));
    QTest::qWait(600);
    EXPECT_EQ(titles(), QStringList({"receipt1.pdf", "receipt2.pdf"}));

    // A close with a batch pending: nothing arrives afterwards.
    write(receipts + "/receipt3.pdf", "x");
    import->onClose();
    QTest::qWait(600);
    EXPECT_TRUE(titles().isEmpty());
    QDir(receipts).removeRecursively();
    ImportController::setWatchLatency(std::chrono::milliseconds(5000));
    // The window goes before the events service it was given.
    import.reset();
}

TEST_F(ImportControllerTest, QuestionsWalkTheProfileAndTheTaggedFolders)
{
    import->run(QStringLiteral("Scans/Invoices"));
    select({"scan10.pdf"});
    import->onNext();
    ASSERT_EQ(import->shownStep(), ImportController::DestinationStep);
    EXPECT_EQ(import->screenNumberLabel()->text(), "Step 2 of 3");
    EXPECT_TRUE(import->backButton()->isEnabled());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(choices(0), QStringList({"<Please Choose>", "Tax", "Other"}));
    EXPECT_FALSE(import->destinationTabIsOK());

    // Tax leads to Scans/: its question offers itself, then the answers sorted; the hidden ones are missing.
    ASSERT_TRUE(import->chooseAnswer(0, "Tax"));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(choices(1), QStringList({"<Please Choose>", "<Import Here>", "2024", "Last year"}));
    const QString scansPath = QString::fromStdString(base) + "Scans";
    EXPECT_EQ(import->destinationField()->text(), "//" + scansPath.mid(1));
    // The destination is set but the last row waits for a choice.
    EXPECT_FALSE(import->destinationTabIsOK());
    ASSERT_TRUE(import->chooseAnswer(1, "<Import Here>"));
    EXPECT_TRUE(import->destinationTabIsOK());
    EXPECT_TRUE(import->nextButton()->isEnabled());

    // Last year: the sub-folder 2023, which asks nothing more.
    ASSERT_TRUE(import->chooseAnswer(1, "Last year"));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(import->destinationField()->text(), scansPath + "/2023/");
    EXPECT_TRUE(import->destinationTabIsOK());

    // 2024 asks again with a single answer: the walk takes it by itself.
    ASSERT_TRUE(import->chooseAnswer(1, "2024"));
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(choices(2), QStringList({"Months"}));
    EXPECT_EQ(import->destinationField()->text(), scansPath + "/2024/Months/");

    // <Please Choose> drops the rows below and Next.
    import->chooseAnswer(1, "<Please Choose>");
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(import->nextButton()->isEnabled());

    // Re-answering the first row drops every row below; a destination that does not exist is refused.
    ASSERT_TRUE(import->chooseAnswer(0, "Other"));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(choices(1), QStringList({"<Please Choose>", "Lost"}));
    expectAlert();
    import->chooseAnswer(1, "Lost");
    EXPECT_EQ(alertTitles().last(), "Importing... / Destination folder: /Contents/NoSuchFolder not found");
    EXPECT_TRUE(import->destinationField()->text().isEmpty());
    EXPECT_FALSE(import->destinationTabIsOK());

    // Path forms.
    QString doubled = scansPath;
    doubled.replace(QLatin1String("/Scans"), QLatin1String("//Scans"));
    for (const QString& form :
         {scansPath, scansPath.mid(1), "//" + scansPath.mid(1).toUpper(), doubled + "/"}) {
        SCOPED_TRACE(form.toStdString());
        const auto folder = import->getFolder(form);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->baseName(), "Scans");
    }
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-destination-questions"));
    // The answers fill the table's width: no empty header strip beside them.
    const QHeaderView* header = import->questionTable()->horizontalHeader();
    EXPECT_GE(header->length(), header->viewport()->width());
    import->onClose();
}

TEST_F(ImportControllerTest, AFixedDestinationAsksItsFolderQuestion)
{
    QDir().mkpath(QDir::homePath() + "/Receipts");
    import->run(QStringLiteral("Scans/Receipts"));
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(choices(0), QStringList({"<Please Choose>", "<Import Here>", "2024", "Last year"}));
    EXPECT_EQ(import->destinationField()->text(), QString::fromStdString(base) + "Scans");
    import->onClose();
}

// A profile that names a folder asking no question imports there: the step shows the folder, Next is on and
// the files are uploaded into it with the destination's tags, with no alert on the way.
TEST_F(ImportControllerTest, AFixedDestinationWithoutAQuestionIsWhereTheFilesGo)
{
    const QString folder = QString::fromStdString(base) + "Scans/2023";
    import->run(QStringLiteral("Scans/Papers"));
    select({"scan10.pdf"});
    import->onNext();
    ASSERT_EQ(import->shownStep(), ImportController::DestinationStep);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(choices(0), QStringList{folder});
    EXPECT_EQ(import->destinationField()->text(), folder);
    EXPECT_TRUE(import->destinationTabIsOK());
    EXPECT_TRUE(import->nextButton()->isEnabled());
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-fixed-destination"));
    import->onNext();
    ASSERT_EQ(import->shownStep(), ImportController::TagsStep);
    s_emulator->clearRequests();
    import->onNext();
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    EXPECT_EQ(puts(), std::vector<std::string>({target(base + "Scans/2023/scan10.pdf")}));
    EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join('\n').toStdString();
    import->onClose();
}

// The comment, which the server defines no tag for, is named as the details pane names it.
TEST_F(ImportControllerTest, TheTagsStepNamesTheCommentByItsTitle)
{
    toTagsStep({"scan10.pdf"});
    QTableView* table = import->tagsController()->table();
    ASSERT_GE(table->model()->rowCount(), 1);
    // The Tag column.
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Comment");
    import->onClose();
}

// A comment typed into its row on the tags step goes with the file; at the end the window says what was
// imported, and the file it moved away is no longer chosen on the documents step.
TEST_F(ImportControllerTest, TheTypedCommentGoesWithTheFileAndTheEndIsTold)
{
    toTagsStep({"scan10.pdf"});
    QTableView* table = import->tagsController()->table();
    const QModelIndex comment = table->model()->index(0, 1);
    ASSERT_EQ(table->model()->index(0, 0).data().toString(), "Comment");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(comment).center());
    auto* field = table->findChild<QLineEdit*>("tableValueField");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "Scanned at the front desk");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(comment.data().toString(), "Scanned at the front desk");
    s_emulator->clearRequests();
    QTest::mouseClick(import->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    settle();
    EXPECT_EQ(puts(), std::vector<std::string>({target(base + "Scans/scan10.pdf")}));
    const auto requests = s_emulator->requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
        return request.method != "PUT" && request.target == target(base + "Scans/scan10.pdf") &&
               request.body.find("Scanned at the front desk") != std::string::npos;
    })) << "the comment was not sent";
    EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join('\n').toStdString();

    ASSERT_EQ(import->shownStep(), ImportController::DocumentsStep);
    EXPECT_FALSE(titles().contains("scan10.pdf"));
    auto* told = import->findChild<QLabel*>("mImportingLabel");
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->isVisible());
    EXPECT_TRUE(told->text().startsWith("1 file was imported into ")) << told->text().toStdString();
    EXPECT_FALSE(import->nextButton()->isEnabled());
    EXPECT_EQ(import->nextButton()->toolTip(), "Please select one or more items");
    import->onClose();
}

TEST_F(ImportControllerTest, ImportUploadsRenamedAndAppliesTheAction)
{
    // One file under a new name typed with its extension: a private copy is uploaded under that name.
    toTagsStep({"scan10.pdf"});
    EXPECT_EQ(import->newFileField()->text(), "scan10");
    EXPECT_EQ(import->newFileExtension()->text(), ".pdf");
    EXPECT_EQ(import->nextButton()->text(), "Import");
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-tags-step"));
    import->newFileField()->setText("Invoice 42.pdf");
    s_emulator->clearRequests();
    import->onNext();
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    EXPECT_EQ(puts(), std::vector<std::string>({target(base + "Scans/Invoice 42.pdf")}));
    // Moved to the dated backup folder; the list lost it; the window is back on the documents.
    const QString backup = import->getAfterImportMoveToFolder();
    EXPECT_TRUE(QFileInfo::exists(backup + "/scan10.pdf"));
    EXPECT_FALSE(QFileInfo::exists(scans + "/scan10.pdf"));
    EXPECT_FALSE(titles().contains("scan10.pdf"));
    EXPECT_EQ(import->shownStep(), ImportController::DocumentsStep);
    import->onClose();
}

TEST_F(ImportControllerTest, SeveralFilesGoHighestIndexFirstAndAClashRefusesAll)
{
    toTagsStep({"archive.tar.gz", "scan10.pdf"});
    import->afterImportMenu()->setCurrentIndex(import->afterImportMenu()->findData(-1));
    s_emulator->clearRequests();
    import->onNext();
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    EXPECT_EQ(puts(), std::vector<std::string>(
                          {target(base + "Scans/scan10.pdf"), target(base + "Scans/archive.tar.gz")}));
    // -1 leaves them listed and in place.
    EXPECT_TRUE(titles().contains("scan10.pdf"));
    EXPECT_TRUE(QFileInfo::exists(scans + "/scan10.pdf"));

    // Again: SCAN10.PDF is there now (another letter case), so nothing is imported.
    select({"SCAN2.PDF", "scan10.pdf"});
    import->onNext();
    ASSERT_TRUE(import->chooseAnswer(0, "Tax"));
    ASSERT_TRUE(import->chooseAnswer(1, "<Import Here>"));
    import->onNext();
    s_emulator->clearRequests();
    expectAlert();
    import->onNext();
    EXPECT_EQ(
        alertTitles().last(),
        "Unable to Import / A file or folder with the name scan10.pdf already exists in the destination "
        "folder of VelLox");
    EXPECT_TRUE(puts().empty());
    import->onClose();
}

// While files go up, Back, the step tabs and the after-import action stay as the run started: the files
// keep their destination and the action chosen for them.
TEST_F(ImportControllerTest, AnImportHoldsWhatItWasStartedWith)
{
    toTagsStep({"archive.tar.gz", "scan10.pdf"});
    QComboBox* action = import->afterImportMenu();
    action->setCurrentIndex(action->findData(-1));
    s_emulator->clearRequests();
    QTest::mouseClick(import->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(import->isImporting());
    EXPECT_FALSE(import->backButton()->isEnabled());
    QTabBar* tabs = import->tabView()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(ImportController::DestinationStep).center());
    EXPECT_EQ(import->shownStep(), ImportController::TagsStep);
    action->setCurrentIndex(action->findData(4));
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    EXPECT_EQ(puts(), std::vector<std::string>(
                          {target(base + "Scans/scan10.pdf"), target(base + "Scans/archive.tar.gz")}));
    EXPECT_TRUE(QFileInfo::exists(scans + "/scan10.pdf"));
    EXPECT_TRUE(QFileInfo::exists(scans + "/archive.tar.gz"));
    import->onClose();
}

TEST_F(ImportControllerTest, ANameThatIsNoFileNameIsRefused)
{
    toTagsStep({"scan10.pdf"});
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("a/b")}) {
        import->newFileField()->setText(name);
        expectAlert();
        s_emulator->clearRequests();
        import->onNext();
        EXPECT_TRUE(alertTitles().last().endsWith("is not a file name"))
            << alertTitles().last().toStdString();
        EXPECT_TRUE(puts().empty());
        EXPECT_TRUE(QFileInfo::exists(scans + "/scan10.pdf"));
    }
    import->onClose();
}

TEST_F(ImportControllerTest, ARefusedUploadLeavesTheFileInPlace)
{
    toTagsStep({"scan10.pdf"});
    import->afterImportMenu()->setCurrentIndex(import->afterImportMenu()->findData(4));
    VelLox::Test::Emulator::Fault fault;
    fault.method = "PUT";
    fault.status = 507;
    fault.message = "Insufficient Storage";
    fault.times = 0;
    s_emulator->addFault(fault);
    // The upload's own alert, then the window's list of files left in place.
    expectAlert(2);
    import->onNext();
    ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
    s_emulator->clearFaults();
    EXPECT_TRUE(QFileInfo::exists(scans + "/scan10.pdf"));
    EXPECT_TRUE(titles().contains("scan10.pdf"));
    EXPECT_TRUE(alertTitles().last().contains(scans + "/scan10.pdf"));
    import->onClose();
}

// A trash move that fails is told and the file stays listed; so does a backup move onto a name the backup
// folder holds, which is never replaced. Read-only leaves the file in place as 0400 and out of the list.
TEST_F(ImportControllerTest, AfterImportActionsOnTheLocalFile)
{
    struct Case
    {
        const char* file;
        int action;
        bool trashWorks;
        bool backupClash;
        bool staysListed;
    };
    for (const Case& test : {Case{"scan10.pdf", 1, false, false, true}, Case{"SCAN2.PDF", 2, true, true, true},
                             Case{"archive.tar.gz", 3, true, false, false}}) {
        SCOPED_TRACE(test.file);
        services.workspace().succeeds = test.trashWorks;
        toTagsStep({test.file});
        import->afterImportMenu()->setCurrentIndex(import->afterImportMenu()->findData(test.action));
        const QString backup = import->getAfterImportMoveToFolder();
        if (test.backupClash)
            write(backup + "/" + test.file, "older");
        const bool told = test.action == 1 || test.backupClash;
        if (told)
            expectAlert();
        import->onNext();
        ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
        const QString path = scans + "/" + test.file;
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(titles().contains(test.file), test.staysListed);
        if (test.action == 1) {
            EXPECT_EQ(alertTitles().last(), "Error in cleanup / Unable to move " + path + " to trash");
        } else if (test.backupClash) {
            EXPECT_TRUE(alertTitles().last().startsWith("Error in cleanup / Unable to move " + path + " to " +
                                                        backup))
                << alertTitles().last().toStdString();
            QFile kept(backup + "/" + test.file);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "older");
        } else {
            // Owner, group and others: the "User" bits tell what the running user may do (root writes all).
            EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner);
        }
        import->onClose();
    }
}

// The after-import action (here a deletion) runs only for a file the destination holds as it was sent: a
// cut upload, a skip by an upload script and a change after the upload started leave it in place, listed,
// and the user is told.
TEST_F(ImportControllerTest, AFileNotHeldAsSentStaysInPlace)
{
    const QString path = scans + "/scan10.pdf";
    struct Case
    {
        const char* name;
        // The upload's own alert comes before the window's.
        int alerts;
        // PUTs the server saw; a cut one counts its challenge and the client's resend too, so at least.
        std::size_t puts;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"cut mid-body", 2, 1,
         [&] {
             VelLox::Test::Emulator::Fault cut;
             cut.action = "close-mid-request";
             cut.method = "PUT";
             cut.path = base + "Scans/scan10.pdf";
             // The client sends a cut upload once more on a new connection: both tries are cut.
             cut.times = 2;
             s_emulator->addFault(cut);
         }},
        {"skipped by a script", 1, 0,
         [&] { uploadScripts().answer = [](const QString& file) { return file.endsWith("/scan10.pdf"); }; }},
        // Same size, another time: only the modification time tells.
        {"changed after the upload started", 1, 1,
         [&] {
             uploadScripts().answer = [path](const QString&) {
                 QFile file(path);
                 if (file.open(QIODevice::ReadWrite)) {
                     file.write("SCAN10.PDF");
                     file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                      QFileDevice::FileModificationTime);
                 }
                 return 0;
             };
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        toTagsStep({"scan10.pdf"});
        import->afterImportMenu()->setCurrentIndex(import->afterImportMenu()->findData(4));
        test.arrange();
        expectAlert(test.alerts);
        s_emulator->clearRequests();
        import->onNext();
        ASSERT_TRUE(waitUntil([&] { return !import->isImporting(); }, std::chrono::seconds(30)));
        s_emulator->clearFaults();
        uploadScripts().answer = nullptr;
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(titles().contains("scan10.pdf"));
        EXPECT_TRUE(alertTitles().last().contains(path)) << alertTitles().last().toStdString();
        if (test.puts)
            EXPECT_GE(puts().size(), test.puts);
        else
            EXPECT_EQ(puts().size(), 0u);
        import->onClose();
    }
}

TEST_F(ImportControllerTest, TheDocumentsStepShowsThumbnailsAndAList)
{
    // A real image and a real PDF among the scans.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(scans + "/photo.png");
    {
        QPdfWriter pdf(scans + "/page.pdf");
        QPainter painter(&pdf);
        painter.drawText(QRect(0, 0, 4000, 1000), QStringLiteral("Invoice 42"));
    }
    services.userDefaults().setValue(ImportController::viewModeKey(), 0);
    import = std::make_unique<ImportController>(services.services(), &controller);
    import->run(QStringLiteral("Scans/Invoices"));
    import->imageBrowser()->resize(700, 400);
    import->show();
    ASSERT_TRUE(waitUntil([&] { return import->browserModel().pendingThumbnails() == 0; }));
    EXPECT_FALSE(ImportBrowserModel::makeThumbnail(scans + "/photo.png").isNull());
    EXPECT_FALSE(ImportBrowserModel::makeThumbnail(scans + "/page.pdf").isNull());
    EXPECT_TRUE(ImportBrowserModel::makeThumbnail(scans + "/archive.tar.gz").isNull());
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-documents-zoom-50"));
    // A page's thumbnail is as tall as the icon size and taller than a type icon: its name still shows below it.
    for (int row = 0; row < import->browserModel().rowCount(); ++row) {
        const QModelIndex index = import->browserModel().index(row);
        if (index.data().toString() == QLatin1String("page.pdf")) {
            EXPECT_GE(import->imageBrowser()->visualRect(index).height(),
                      import->imageBrowser()->iconSize().height() + import->fontMetrics().height());
        }
    }
    import->zoomSlider()->setValue(15);
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-documents-zoom-15"));
    select({"photo.png"});
    import->viewmodeControl()->button(1)->click();
    EXPECT_EQ(services.userDefaults().intValue(ImportController::viewModeKey()), 1);
    EXPECT_TRUE(import->listView()->isVisibleTo(import.get()));
    EXPECT_FALSE(import->imageBrowser()->isVisibleTo(import.get()));
    EXPECT_EQ(import->listView()->selectionModel()->selectedRows().size(), 1);
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-documents-list"));
    import->listView()->doubleClicked(import->browserModel().index(0));
    EXPECT_EQ(services.workspace().calls.size(), 1);
    import->tabView()->setCurrentIndex(ImportController::ProfileStep);
    VelLox::Test::grabToPng(import.get(), QStringLiteral("import-profile-step"));
    import->onClose();
}

TEST_F(ImportControllerTest, RealWindowOverTheMainWindow)
{
    VELLOX_REQUIRE_REAL_WINDOWS();
    window.setWindowTitle("VelLox");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    import->run(QStringLiteral("Scans/Invoices"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(import.get()));
    EXPECT_EQ(import->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_TRUE(import->isModal() || import->windowModality() == Qt::WindowModal);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(VelLox::Test::screenshotDir()) +
                                                         "/RealWindowImport.png");
    // Escape closes it.
    QTest::keyClick(import.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !import->isVisible(); }));
}

} // namespace VelLox::App::Test
