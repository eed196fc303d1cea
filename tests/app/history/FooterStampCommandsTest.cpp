/*
 * Checks the commands that stamp a footer on a copy of a document and then print, mail or download
 * it, along with the plain mail command. The footer text is checked alone, with a lookup in place
 * of a document. The commands run against an emulated server: the fixture uploads files, a test
 * selects some, invokes a command and serves events until download, stamping and hand-over are
 * through. Results are read from the recorded server requests, automation requests and alerts.
 * Answers to expected alerts are queued before the command runs.
 */
#include "app/history/DavGuiAction_MakeSpecial.h"
#include "app/history/GuiAction_createEmail.h"
#include "app/history/FooterStampCommands.h"

#include "../commands/CommandSession.h"
#include "platform/Pdf.h"
#include "qtsupport/FilePrintPanel.h"
#include "qtsupport/RecordingAutomation.h"
#include "support/client/CachedTreeBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using namespace VelLox::Gui;
using Field = DavGuiAction_MakeSpecial::WordField;

// A PDF of `pages` pages with a line of text near the top of each.
std::string pdfWithPages(int pages)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("made.pdf");
    {
        // The inner scope matters: the PDF is complete only once the painter and then the writer
        // are destroyed, and the file is read after that.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            // The writer starts with a page open; a new page before the first text would give one
            // page too many.
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(72, 100), QStringLiteral("Page text %1").arg(page));
        }
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// The footer template cases: template, Word or not, expected text, expected fields.
struct TemplateCase
{
    const char* name;
    QString footerTemplate;
    bool word;
    QString text;
    QList<Field> fields;
};

TEST(MakeSpecialFooterText, ExpandsTheTemplateForPdfAndWord)
{
    // Takes the place of the document's properties: {ID} asks for VELLOX:/documentid and {VERSION}
    // for DAV:/version-name, while a tag passes its own name. An unknown name gives an empty
    // string, which the missing property case relies on.
    const auto lookup = [](const QString& name) -> QString {
        if (name == "VELLOX:/documentid")
            return "4711";
        if (name == "DAV:/version-name")
            return "3";
        if (name == "Client Name")
            return "Acme";
        return {};
    };
    // A fixed moment: the local short time shows seconds, so a clock read twice can tell two times.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59));
    const QString date = DavGuiAction_MakeSpecial::dateString(now.date());
    const QString time = DavGuiAction_MakeSpecial::timeString(now.time());
    // For Word an open field leaves a * in the text and its position in the list. "Output on: "
    // has 11 characters, so DATE sits at 11; its * and " at " take 5 more, so TIME sits at 16.
    // With the later one first, filling in position 16 leaves 11 valid, while the other order
    // would shift the second position.
    const QList<TemplateCase> cases = {
        {"default on a PDF", "Output on: {DATE} at {TIME} Document ID: {ID} Version: {VERSION}", false,
         "Output on: " + date + " at " + time + " Document ID: 4711 Version: 3", {}},
        {"default on Word: the later field first", "Output on: {DATE} at {TIME} Document ID: {ID} Version: {VERSION}",
         true, "Output on: * at * Document ID: 4711 Version: 3", {{16, "TIME"}, {11, "DATE"}}},
        {"tag with a space, prefix in capitals", "[{TAG:Client Name}]", false, "[Acme]", {}},
        {"unknown key on a PDF adds nothing", "a{nothing here}b", false, "ab", {}},
        {"unknown key on Word is a field", "a{PAGE \\* roman}b", true, "a*b", {{1, "PAGE \\* roman"}}},
        {"unclosed field is lost", "Doc {ID", false, "Doc ", {}},
        {"missing property adds nothing", "v{tag:Nope}.", false, "v.", {}},
    };
    for (const TemplateCase& c : cases) {
        QString text;
        QList<Field> fields;
        DavGuiAction_MakeSpecial::makeFooterText(c.footerTemplate, c.word, lookup, text, fields, now);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(fields, c.fields) << c.name;
    }
}

class FooterStampCommandsTest : public Gui::Test::CommandSession
{
protected:
    void SetUp() override
    {
        CommandSession::SetUp();
        services.userDefaults().setValue(VelLoxKey_FooterType, 1);
        services.userDefaults().setValue(VelLoxKey_MailAutomation, "Mail");
        upload(base + "report.pdf", pdfWithPages(3));
        upload(base + "letter.docx", "not really a docx");
        upload(base + "old.doc", "doc");
        upload(base + "other.pdf", pdfWithPages(1));
        // Reads the folder listing so that the uploads are known to the client. The requests made
        // so far are then dropped, so later counts cover only what the test itself causes.
        gui->requestChildUpdate(folder(base));
        ASSERT_TRUE(settle());
        s_emulator->clearRequests();
    }

    template <typename Command> std::shared_ptr<Command> made()
    {
        return Command::createWithController(&controller);
    }
    // Runs the command through its download and the hand-over.
    void runSpecial(DavGuiAction_MakeSpecial& command)
    {
        command.invoke();
        ASSERT_TRUE(settle());
        // The condition is never true, so this only serves events for 100 ms, for steps that start
        // after the download has settled. The second settle takes in server traffic those steps
        // may cause.
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        settle();
    }
    // Counts requests whose body holds the text, not occurrences: a body that has it twice counts
    // once.
    int requestsWith(const std::string& text) const
    {
        int count = 0;
        for (const auto& request : s_emulator->requests())
            count += request.body.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(FooterStampCommandsTest, CanFollowsFooterTypeAndFileTypeAndSelection)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> selection;
        int footerType;
        bool docx;
        bool expected;
    };
    // Each refusal has one cause. Word editing is switched on for footer type 0, the .doc and the
    // two PDFs, so its absence cannot be what refuses them.
    const std::vector<Case> cases = {
        {"pdf", {"report.pdf"}, 1, false, true},
        {"footer type 0", {"report.pdf"}, 0, true, false},
        {"docx without Automation", {"letter.docx"}, 1, false, false},
        {"docx with Automation", {"letter.docx"}, 1, true, true},
        {"binary .doc has no stand-in", {"old.doc"}, 1, true, false},
        {"two objects", {"report.pdf", "other.pdf"}, 1, true, false},
    };
    for (const Case& c : cases) {
        services.userDefaults().setValue(VelLoxKey_FooterType, c.footerType);
        services.automation().setCanEditDocx(c.docx);
        std::vector<std::string> paths;
        for (const auto& name : c.selection)
            paths.push_back(base + name);
        select(paths);
        EXPECT_EQ(made<GuiAction_printSpecial>()->can(), c.expected) << c.name;
    }
}

TEST_F(FooterStampCommandsTest, ADocumentCheckedOutToTheUserIsRefused)
{
    checkout(base + "report.pdf");
    select({base + "report.pdf"});
    // The selected object may still hold the state from before the check-out, so it is refreshed
    // before can() judges it.
    gui->forceFullUpdate(controller.selection.front());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(made<GuiAction_printSpecial>()->can());
}

TEST_F(FooterStampCommandsTest, PrintSpecialStampsAPrivateCopyAndPrintsIt)
{
    QTemporaryDir out;
    VelLox::Test::FilePrintPanel panel(out.filePath("printed.pdf"));
    services.userDefaults().setValue(VelLoxKey_FooterAddPageNumber, true);
    select({base + "report.pdf"});
    auto command = made<GuiAction_printSpecial>();
    command->setPrintPanel(&panel);
    ASSERT_TRUE(command->can());
    runSpecial(*command);
    ASSERT_FALSE(command->fileURL().isEmpty()) << askedTitles().join(", ").toStdString();
    // The document's properties, which fill the footer's tag fields, are read afresh before its download.
    std::vector<std::string> order;
    // Keeps only property reads and downloads of targets ending in report.pdf, which has 10
    // characters. The length is tested first, because size() - 10 on a shorter target would wrap
    // round to a huge offset and compare would throw.
    for (const auto& request : s_emulator->requests())
        if (request.target.size() >= 10 &&
            request.target.compare(request.target.size() - 10, 10, "report.pdf") == 0 &&
            (request.method == "PROPFIND" || request.method == "GET"))
            order.push_back(request.method);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "PROPFIND");
    EXPECT_EQ(order.back(), "GET");
    const QString copy = command->fileURL();
    // A private copy, never beside the document.
    EXPECT_NE(QFileInfo(copy).absolutePath(), QFileInfo(gui->cachePathOfDavObject(controller.selection[0])).absolutePath());
    EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    const QList<Platform::PdfPageText> pages = Platform::Pdf::readPageText(copy);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(panel.shown, 1);
    // Printing may go on after the command has handed over, so the output file is read only once
    // it is finished, with up to two minutes allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !command->printing(); }, 120000));
    EXPECT_EQ(Platform::Pdf::readPageText(panel.outputFile()).size(), 3);
    // The cached original is untouched.
    EXPECT_EQ(Platform::Pdf::readPageText(gui->cachePathOfDavObject(controller.selection[0])).size(), 3);
}

TEST_F(FooterStampCommandsTest, AFailingWordStampStopsTheCommand)
{
    services.automation().setCanEditDocx(true);
    services.automation().setAnswer(false, "the document is damaged");
    alerts().answer({});
    select({base + "letter.docx"});
    auto command = made<GuiAction_createEmailSpecial>();
    runSpecial(*command);
    ASSERT_EQ(services.automation().requests().size(), 1u);
    const auto& stamp = services.automation().requests()[0];
    EXPECT_EQ(stamp.kind, VelLox::Test::RecordingAutomation::Request::Kind::Stamp);
    // DATE and TIME are left as fields for Word to fill, while the document ID and version are
    // already plain text by then.
    EXPECT_EQ(stamp.footer.fields.size(), 2);
    EXPECT_TRUE(command->fileURL().isEmpty());
    EXPECT_EQ(askedTitles(), QStringList({"Stamping letter.docx"}));
    EXPECT_EQ(requestsWith("logEvent"), 0);
}

TEST_F(FooterStampCommandsTest, AttachSpecialMailsTheStampedDocxAndLogsOnce)
{
    services.automation().setCanEditDocx(true);
    select({base + "letter.docx"});
    auto command = made<GuiAction_createEmailSpecial>();
    runSpecial(*command);
    ASSERT_FALSE(command->fileURL().isEmpty());
    const auto& requests = services.automation().requests();
    // The stamp comes first, then the mail, which must carry the stamped copy and not the cached
    // document.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, VelLox::Test::RecordingAutomation::Request::Kind::Mail);
    EXPECT_EQ(requests[1].mail.attachments, QStringList({command->fileURL()}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsWith("logEvent"), 1);
    // The composer may read the copy after it returned: it stays.
    EXPECT_TRUE(QFileInfo::exists(command->fileURL()));
}

TEST_F(FooterStampCommandsTest, DownloadSpecialWithoutAnApplicationSaysCantOpen)
{
    alerts().answer({});
    select({base + "report.pdf"});
    auto command = made<DavGuiAction_DownloadSpecial>();
    runSpecial(*command);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !askedTitles().isEmpty(); }));
    EXPECT_EQ(askedTitles(), QStringList({"Can't open"}));
    // The stamped copy is where the user can find it, and the alert says where.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString saved = QDir(downloads).filePath("report.pdf");
    EXPECT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    const QString told = alerts().requests().back().message;
    EXPECT_TRUE(told.contains(saved)) << told.toStdString();
    // A second run keeps the first copy.
    alerts().answer({});
    auto again = made<DavGuiAction_DownloadSpecial>();
    runSpecial(*again);
    // The first run's alert is still in the list, so the second run has reported once there are
    // two.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return alerts().requests().size() == 2; }));
    EXPECT_TRUE(QFileInfo::exists(QDir(downloads).filePath("report (2).pdf")));
    QFile::remove(saved);
    QFile::remove(QDir(downloads).filePath("report (2).pdf"));
}

TEST_F(FooterStampCommandsTest, MailAttachesLocalCopiesInOrderAndLogsOneEvent)
{
    // Not the order in which the fixture uploaded them, so the attachments show that the
    // selection's order is kept.
    select({base + "other.pdf", base + "report.pdf"});
    auto command = made<GuiAction_createEmail>();
    ASSERT_TRUE(command->can());
    run(*command);
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !services.automation().requests().empty(); }));
    const auto& mail = services.automation().requests().back().mail;
    EXPECT_EQ(mail.attachments, QStringList({gui->localPathOfDavObject(controller.selection[0]),
                                             gui->localPathOfDavObject(controller.selection[1])}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(requestsWith("logEvent"), 1);
    EXPECT_EQ(requestsWith("EMail"), 1);
}

TEST_F(FooterStampCommandsTest, NoMailAfterAFailedDownload)
{
    // The fault is limited to the download of this one document, so the test reaches the failure
    // at that step and not at an earlier property read.
    VelLox::Test::Emulator::Fault refused;
    refused.method = "GET";
    refused.path = base + "report.pdf";
    refused.times = 0;
    s_emulator->addFault(refused);
    alerts().answer({});
    select({base + "report.pdf"});
    auto command = made<GuiAction_createEmail>();
    run(*command);
    // There is no event to wait for when nothing should happen, so events are served for a fixed
    // 200 ms in which a wrongly sent mail could show up.
    VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(services.automation().requests().empty());
    EXPECT_EQ(requestsWith("logEvent"), 0);
}

TEST_F(FooterStampCommandsTest, MailIsOffWithoutAutomationOrOnFixedFolders)
{
    select({base + "report.pdf"});
    EXPECT_TRUE(made<GuiAction_createEmail>()->can());
    controller.selection = {read("/Contents/")};
    EXPECT_FALSE(made<GuiAction_createEmail>()->can());
    // Back to the document that was accepted above, so that the last check differs from the first
    // only in the mail preference.
    select({base + "report.pdf"});
    services.userDefaults().setValue(VelLoxKey_MailAutomation, "");
    EXPECT_FALSE(made<GuiAction_createEmail>()->can());
}

TEST(MailEventData, ListsDecodedServerPathsEscaped)
{
    auto tree = VelLox::Test::CachedTreeBuilder()
                    .add({{.path = "/Contents/R&D <1>.txt", .versions = {"1"}}, {.path = "/Contents/b.txt", .versions = {"1"}}})
                    .build();
    const QList<GuiDavObjectPtr> objects = {
        GuiDavObject::createWithObject(tree->findKnownDocument("/Contents/R&D <1>.txt")),
        GuiDavObject::createWithObject(tree->findKnownDocument("/Contents/b.txt"))};
    // The path keeps its space as a plain space, not as %20, and the characters special to XML are
    // escaped: R&D becomes R&amp;D.
    EXPECT_EQ(GuiAction_createEmail::eventData(objects),
              "<email><attachment>/Contents/R&amp;D &lt;1&gt;.txt</attachment><attachment>/Contents/b.txt</attachment></email>");
    EXPECT_EQ(GuiAction_createEmail::eventData({}), "<email/>");
}

} // namespace
} // namespace VelLox::App
