#include "platform/QtAutomation.h"
#include "platform/QtMainThread.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/RecordingDesktop.h"
#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

using namespace VelLox::Platform;
using VelLox::Test::DocxBuilder;
using VelLox::Test::waitUntil;

namespace {

namespace fs = std::filesystem;

// Content types for the header and footer parts that the tests add to a package by hand.
const std::string headerType = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const std::string footerType = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";

// Builds one run. xml:space keeps blanks at the ends, without which "Old footer text " would lose
// its last one. The text goes in unescaped, so callers must pass valid XML.
std::string run(const std::string& text, const std::string& properties = {})
{
    return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string paragraph(const std::string& content)
{
    return "<w:p>" + content + "</w:p>";
}

// Builds a complete part for a header or footer. The namespaces are declared on the root, so the
// content can use prefixes such as w: and r: freely.
std::string part(const char* root, const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + std::string(root) + " " +
           VelLox::Test::wordNamespaces + ">" + content + "</" + root + ">";
}

// The picture is made in memory, so no image file has to lie beside the tests. Its 40 by 20 pixels
// have the same 2 to 1 shape as the extent given in the snippet.
std::string pngBytes()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QString qpath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// What a completion reports, and how often it came.
struct Completed
{
    int count = 0;
    bool succeeded = false;
    QString text;
    // Holds the id of no thread until a completion arrives, so it cannot match the main thread by
    // accident.
    std::thread::id thread;

    // The callback keeps a pointer to this object, which must neither move nor die before the
    // completion. The fields have no lock; that works because the completion is expected on the
    // thread that waits, which waitFor verifies.
    Automation::Completion callback()
    {
        return [this](bool ok, const QString& message) {
            ++count;
            succeeded = ok;
            text = message;
            thread = std::this_thread::get_id();
        };
    }
};

// Waits for the completion while a timer on the main thread keeps firing; the completion comes once.
void waitFor(Completed& completed, std::chrono::milliseconds limit = std::chrono::seconds(150))
{
    // Has to be called directly after starting the job: a count above 0 here means that the
    // callback ran before the call returned.
    EXPECT_EQ(completed.count, 0) << "completed inside the call";
    int ticks = 0;
    QTimer timer;
    // The ticks prove that the event loop kept running. A main thread blocked by the work would
    // leave the count at 0.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitUntil([&] { return completed.count > 0; }, limit));
    // Work done within a few timer periods may complete before the first tick.
    if (clock.elapsed() > 50) {
        EXPECT_GT(ticks, 0) << "the main thread was held";
    }
    // The condition is never true, so this simply runs the wait for 50 ms more and gives a wrong
    // second completion time to show up.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(completed.count, 1);
    EXPECT_EQ(completed.thread, std::this_thread::get_id());
}

class AutomationTest : public ::testing::Test
{
protected:
    // A document of many pages, so that the work takes long enough for the timer to fire.
    fs::path master()
    {
        std::string body;
        // The placeholder "{Client}" is split over two runs, the first one bold, as a word
        // processor may store it. A search within single runs would miss it.
        for (int i = 0; i < 3000; ++i)
            body += paragraph(run("Dear {Cl", "<w:b/>") + run("ient}, line " + std::to_string(i)));
        const fs::path path = m_dir.path() / "master.docx";
        DocxBuilder().body(body + "<w:sectPr/>").write(path);
        return path;
    }

    // Tests create QtAutomation as a local built from these members, so it is destroyed before
    // them.
    QtMainThread m_mainThread;
    QtProcesses m_processes;
    VelLox::Test::TempDir m_dir;
};

TEST_F(AutomationTest, MergeAndStampRunOffTheMainThreadAndCompleteOnce)
{
    QtAutomation automation(m_mainThread, m_processes);
    EXPECT_TRUE(automation.canEditDocx());
    const fs::path path = master();

    Completed merged;
    DocxMergeJob merge;
    merge.document = qpath(path);
    // The key is in lower case while the document says "{Client}": matching must ignore case.
    merge.replacements = {{"{client}", "Alice"}};
    // The snippet file does not exist. The merge must still succeed and name the file in its
    // message, so success with a text means a warning.
    merge.snippets = {{"{missing}", qpath(m_dir.path() / "absent.docx")}};
    automation.mergeDocx(merge, merged.callback());
    waitFor(merged);
    EXPECT_TRUE(merged.succeeded);
    EXPECT_TRUE(merged.text.contains("absent.docx")) << merged.text.toStdString();
    const std::string mergedXml = VelLox::Test::zipEntry(path, "word/document.xml");
    EXPECT_EQ(mergedXml.find("{Cl"), std::string::npos);
    // The value lands in the first of the two runs, and the second keeps what followed the brace.
    // The last paragraph, number 2999, is the one checked.
    EXPECT_NE(mergedXml.find("Dear Alice</w:t></w:r><w:r><w:t xml:space=\"preserve\">, line 2999"),
              std::string::npos);

    Completed stamped;
    DocxFooterJob footer;
    footer.document = qpath(path);
    footer.footerText = "Printed *";
    // A field is placed by offset into the footer text: in "Printed *" the star is at 8, counted
    // from 0, and gives way to the date.
    footer.fields = {{8, "DATE"}};
    automation.stampDocxFooter(footer, stamped.callback());
    waitFor(stamped);
    EXPECT_TRUE(stamped.succeeded) << stamped.text.toStdString();
    // An empty list means that the package check found nothing to report.
    EXPECT_EQ(VelLox::Test::packageProblems(path), std::vector<std::string>());

    Completed failed;
    // The job is reused with a document that is no zip archive. Unlike the missing snippet, this
    // must fail, and with a reason.
    merge.document = qpath(m_dir.write("broken.docx", "no zip"));
    automation.mergeDocx(merge, failed.callback());
    waitFor(failed);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_FALSE(failed.text.isEmpty());
}

TEST_F(AutomationTest, ConversionWithoutLibreOfficeIsNotAvailable)
{
    const QByteArray path = qgetenv("PATH");
    // With PATH pointing to a directory that holds no programs, soffice cannot be found there even
    // where it is installed.
    qputenv("PATH", QByteArray(m_dir.path().c_str()));
    EXPECT_TRUE(QtAutomation::officeProgram().isEmpty());
    QtAutomation automation(m_mainThread, m_processes);
    Completed converted;
    automation.convertDocxToPdf(qpath(master()), qpath(m_dir.path() / "out.pdf"), converted.callback());
    waitFor(converted);
    // Put back only after the completion, so the whole conversion runs under the changed PATH, and
    // before the remaining checks, so later tests find the old value.
    qputenv("PATH", path);
    EXPECT_FALSE(converted.succeeded);
    EXPECT_EQ(converted.text, "not available");
    // A refused conversion must not leave a file behind that looks like a result.
    EXPECT_FALSE(fs::exists(m_dir.path() / "out.pdf"));
}

TEST_F(AutomationTest, TheTestImplementationRecordsWhatItIsAsked)
{
    VelLox::Test::RecordingAutomation automation(m_mainThread);
    EXPECT_FALSE(automation.canEditDocx());
    // One answer set beforehand serves both requests that follow.
    automation.setAnswer(false, "refused");
    Completed merged;
    Completed converted;
    DocxMergeJob merge;
    merge.document = "/tmp/a.docx";
    merge.replacements = {{"{a}", "b"}};
    automation.mergeDocx(merge, merged.callback());
    automation.convertDocxToPdf("/tmp/a.docx", "/tmp/a.pdf", converted.callback());
    EXPECT_EQ(merged.count + converted.count, 0) << "completed inside the call";
    EXPECT_TRUE(waitUntil([&] { return merged.count == 1 && converted.count == 1; }));
    EXPECT_FALSE(merged.succeeded);
    EXPECT_EQ(converted.text, "refused");
    // Requests are kept in call order: the merge at 0, the conversion at 1.
    ASSERT_EQ(automation.requests().size(), 2u);
    EXPECT_EQ(automation.requests()[0].merge.replacements, merge.replacements);
    EXPECT_EQ(automation.requests()[1].pdf, "/tmp/a.pdf");
}

// Merged and stamped documents as LibreOffice reads them: every one converts, and the text comes back.
TEST_F(AutomationTest, MergedAndStampedDocumentsOpenInLibreOffice)
{
    // A missing LibreOffice fails the test instead of skipping it, so the gap cannot go unnoticed.
    ASSERT_FALSE(QtAutomation::officeProgram().isEmpty())
        << "LibreOffice (soffice) is needed: scripts/install-deps";
    QtAutomation automation(m_mainThread, m_processes);
    // The header has a placeholder too. The expected text "Header {Client}" below shows that
    // merging replaces in the body and leaves headers alone.
    const std::string header = part("w:hdr", paragraph(run("Header {Client}")));
    // Takes the builder by value and returns the extended copy. The id "rIdH" ties the reference
    // in the section properties to the header part and must be the same in both places.
    const auto withHeader = [&](DocxBuilder builder, const std::string& body) {
        return builder
            .body(body + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>")
            .part("word/header1.xml", header, headerType)
            .relationship("rIdH", "header", "header1.xml");
    };
    const fs::path snippet = m_dir.path() / "snippet.docx";
    // The snippet mixes a paragraph, a picture and a table. The picture lies in a part of its own,
    // reached through "rIdPng", so inserting the snippet takes more than copying body XML.
    DocxBuilder()
        .body(paragraph(run("Snippet heading")) +
              paragraph(
                  "<w:r><w:drawing><wp:inline><wp:extent cx=\"400000\" cy=\"200000\"/><wp:docPr id=\"1\" "
                  "name=\"P\"/><a:graphic><a:graphicData "
                  "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
                  "<pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
                  "r:embed=\"rIdPng\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
                  "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"400000\" cy=\"200000\"/></a:xfrm><a:prstGeom "
                  "prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"
                  "</w:r>") +
              "<w:tbl><w:tr><w:tc>" + paragraph(run("Snippet cell")) + "</w:tc></w:tr></w:tbl><w:sectPr/>")
        .part("word/media/image1.png", pngBytes())
        .defaultType("png", "image/png")
        .relationship("rIdPng", "image", "media/image1.png")
        .write(snippet);

    // One document to produce: make starts the edit, and texts must all be found in the PDF made
    // from it.
    struct Output
    {
        std::string name;
        std::function<void(const fs::path&, Completed&)> make;
        std::vector<QString> texts;
    };
    const auto mergeInto = [&](std::vector<std::pair<QString, QString>> values, bool withSnippet) {
        // The returned function runs after mergeInto has ended, so it copies the values and the
        // path; the automation is held by reference and outlives it.
        return [&automation, values, withSnippet, snippet](const fs::path& path, Completed& done) {
            DocxMergeJob job;
            job.document = qpath(path);
            for (const auto& value : values)
                job.replacements.append(value);
            if (withSnippet)
                job.snippets.append({"{Letterhead}", qpath(snippet)});
            automation.mergeDocx(job, done.callback());
        };
    };
    const auto stampWith = [&](bool appendFooter, bool pageNumber) {
        return [&automation, appendFooter, pageNumber](const fs::path& path, Completed& done) {
            DocxFooterJob job;
            job.document = qpath(path);
            job.footerText = "Stamped on * at * for VelLox";
            // Offsets count from 0 in the text above: the first star is at 11, the second at 16.
            job.fields = {{11, "DATE"}, {16, "TIME"}};
            job.appendFooter = appendFooter;
            job.addPageNumber = pageNumber;
            job.color = QColor(0x80, 0x80, 0x80);
            automation.stampDocxFooter(job, done.callback());
        };
    };
    // An existing footer with text and a page field, for the case that appends to a footer instead
    // of creating one.
    const std::string oldFooter =
        part("w:ftr", paragraph(run("Old footer text ") + "<w:fldSimple w:instr=\" PAGE \">" + run("1") +
                                "</w:fldSimple>"));
    // The rows cover an ampersand, which XML must escape, a value with a line break, a snippet in
    // place of a paragraph and a value of 600 letters. For the long one just 20 letters are
    // searched, because the PDF breaks the text into lines. The stamped rows leave out date and
    // time, which change from run to run.
    const std::vector<std::pair<Output, DocxBuilder>> outputs = {
        {{"merged-values",
          mergeInto({{"{client}", "Alice & Bob"}, {"{address}", "1 Main St\nBern"}}, false),
          {"Dear Alice & Bob,", "1 Main St", "Bern", "Header {Client}"}},
         withHeader(DocxBuilder(),
                    paragraph(run("Dear {Cl", "<w:b/>") + run("ient},")) + paragraph(run("{Address}")))},
        {{"merged-snippet", mergeInto({}, true), {"Before", "Snippet heading", "Snippet cell", "After"}},
         withHeader(DocxBuilder(),
                    paragraph(run("Before")) + paragraph(run("{Letterhead}")) + paragraph(run("After")))},
        {{"merged-long", mergeInto({{"{long}", QString(600, 'x')}}, false), {"xxxxxxxxxxxxxxxxxxxx"}},
         withHeader(DocxBuilder(), paragraph(run("{Long}")))},
        {{"stamped-new", stampWith(false, false), {"Body text", "Stamped on", "for VelLox"}},
         DocxBuilder().body(paragraph(run("Body text")) + "<w:sectPr/>")},
        {{"stamped-old", stampWith(true, true), {"Old footer text", "Stamped on", "for VelLox"}},
         DocxBuilder()
             .body(paragraph(run("Body text")) +
                   "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>")
             .part("word/footer1.xml", oldFooter, footerType)
             .relationship("rIdF", "footer", "footer1.xml")},
    };
    const QString screenshots = QString::fromStdString(VelLox::Test::screenshotDir());
    // Saving an image does not create directories, so this has to come first.
    QDir().mkpath(screenshots);
    for (const auto& [output, builder] : outputs) {
        const fs::path path = m_dir.path() / (output.name + ".docx");
        builder.write(path);
        Completed edited;
        output.make(path, edited);
        // Edits run one after another, so that each document is finished and checked before its
        // conversion starts.
        waitFor(edited);
        ASSERT_TRUE(edited.succeeded) << output.name << ": " << edited.text.toStdString();
        EXPECT_EQ(VelLox::Test::packageProblems(path), std::vector<std::string>()) << output.name;
    }
    // The conversions run side by side, each office suite with its own profile, while the main thread
    // goes on serving its timers.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    // Sized once and not grown afterwards: the callbacks point at the elements, and a reallocation
    // would leave them dangling.
    std::vector<Completed> conversions(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& name = outputs[i].first.name;
        automation.convertDocxToPdf(qpath(m_dir.path() / (name + ".docx")),
                                    qpath(m_dir.path() / (name + ".pdf")), conversions[i].callback());
    }
    // The limit lies 10 seconds above the conversion's own, so a conversion that runs out of time
    // can still report it, and the failure shows up with its document's name below.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(conversions.begin(), conversions.end(),
                               [](const Completed& c) { return c.count > 0; });
        },
        QtAutomation::s_conversionTimeLimit + std::chrono::seconds(10)));
    EXPECT_GT(ticks, 0);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output& output = outputs[i].first;
        EXPECT_EQ(conversions[i].count, 1) << output.name;
        ASSERT_TRUE(conversions[i].succeeded) << output.name << ": " << conversions[i].text.toStdString();
        QPdfDocument document;
        ASSERT_EQ(document.load(qpath(m_dir.path() / (output.name + ".pdf"))), QPdfDocument::Error::None)
            << output.name;
        ASSERT_GE(document.pageCount(), 1) << output.name;
        QString text;
        // The text of all pages is joined, since an expected piece may stand on any page.
        for (int page = 0; page < document.pageCount(); ++page)
            text += document.getAllText(page).text() + "\n";
        for (const QString& expected : output.texts)
            EXPECT_TRUE(text.contains(expected))
                << output.name << ": no \"" << expected.toStdString() << "\" in\n"
                << text.toStdString();
        const QImage page = document.render(0, QSize(595, 842));
        // The first page is kept as a picture under the document's name, for a look by eye.
        EXPECT_TRUE(page.save(screenshots + "/" + QString::fromStdString(output.name) + ".png"));
    }
}

// The real xdg-email with a recording mail program as the desktop's default, and again with none: a draft
// without subject or text still reaches the mail program, and with none the user reads one sentence.
TEST_F(AutomationTest, TheRealMailCommandTakesAnEmptySubjectAndSaysWhenNoMailProgramIsSetUp)
{
    VelLox::Test::RecordingDesktop desktop;
    QtAutomation automation(m_mainThread, m_processes);
    const QString attachment = qpath(m_dir.path() / "report.txt");
    QFile file(attachment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report");
    // Closing flushes the content to disk before another process may read it.
    file.close();
    // Subject and text stay unset, which is the case under test.
    MailDraft draft;
    draft.attachments = {attachment};
    draft.recipients = {QStringLiteral("bob@example.com")};

    struct Case
    {
        const char* name;
        bool mailProgram;
    };
    for (const Case& row : {Case{"with a mail program", true}, Case{"with none", false}}) {
        SCOPED_TRACE(row.name);
        desktop.setMailProgram(row.mailProgram);
        Completed completed;
        automation.composeMail(draft, completed.callback());
        // The wait is three times the mail deadline, so an answer given at the deadline still
        // arrives in time.
        ASSERT_TRUE(waitUntil([&] { return completed.count > 0; }, QtAutomation::s_mailDeadline * 3));
        if (row.mailProgram) {
            EXPECT_TRUE(completed.succeeded) << completed.text.toStdString();
            // The completion may come before the mail program has recorded its link, so that is
            // waited for separately; ASSERT guards the access to the last entry.
            ASSERT_TRUE(waitUntil([&] { return !desktop.received().isEmpty(); }));
            const QString link = desktop.received().constLast();
            EXPECT_TRUE(link.startsWith(QLatin1String("mailto:bob@example.com?"))) << link.toStdString();
            EXPECT_TRUE(link.contains(QLatin1String("attach=") + attachment)) << link.toStdString();
        } else {
            EXPECT_FALSE(completed.succeeded);
            // The message is meant for the user as one sentence, so raw output of several lines
            // must not get through.
            EXPECT_FALSE(completed.text.contains(QLatin1Char('\n'))) << completed.text.toStdString();
            EXPECT_TRUE(completed.text.startsWith(QLatin1String("No mail program is set up")))
                << completed.text.toStdString();
        }
    }
}

} // namespace
