/*
 * Follows a master from selection to the finished copy and checks which merge values reach the
 * automation service and what the user is asked on the way. The fixture defines merge tags on the
 * server, sets their values on the destination folder, and writes a letter with a snippet into the
 * local mirror. openOnLetter() brings the sheet to its tags page, and onCreate() then collects
 * values, asks about missing ones and starts the merge. A merge ends later, so tests wait for the
 * callback or for isMerging() to drop before they check. Most use a recording automation; the last
 * runs the real engine and reads the rendered text.
 */
#include "app/masters/DocumentTemplatesController.h"
#include "app/masters/DocxParser.h"

#include "MasterSession.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davlib/PropertyTypes.h"
#include "platform/AlertBuilder.h"
#include "platform/QtAutomation.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TestPaths.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtPdf/QPdfDocument>

namespace VelLox::App {
namespace {

using Pairs = QList<QPair<QString, QString>>;

// Merge tags the server defines for these tests, and values on the test's folder.
class MasterMergeTest : public Test::MasterSession
{
protected:
    void SetUp() override
    {
        MasterSession::SetUp();
        // Adds to the list the client already has and sets the whole list back, so existing
        // definitions stay.
        auto definitions = gui->client()->getMetaTagDefList();
        for (const auto& [tag, display] : std::vector<std::pair<std::string, std::string>>{
                 {"MERGE:/client", "{Client}"}, {"MERGE:/head", "{Head}"}, {"MERGE:/city", "{City}"}})
            definitions.add(tag, display, Properties::StringPropertyType::create(), false, true, true, true, false,
                            "", "", "", 0, 0, 0);
        gui->client()->setMetaTagDefList(definitions);
        gui->unsetTags();
        DavClient::ClientPROPPATCH patch(connection, url(base));
        patch.setString("MERGE:/client", "Smith & Co");
        // A value of the form {@name} refers to a snippet document. Here it leads to
        // Snippets/letterhead.docx, which contains a {City} field of its own, so the tests also
        // cover a field that arrives with a snippet.
        patch.setString("MERGE:/head", "{@letterhead}");
        patch.setString("MERGE:/city", "Oslo");
        patch.send();
        // The patch went straight to the server over the connection, so the folder object is
        // marked out of date and does not go on using its older properties.
        destination->davObject()->setNeedUpdate();
        useServices(services.services());
        // The mirror's path comes from the controller, so useServices() has to run before any
        // master is written.
        root = chooser->localMasterRoot();
        QDir(root).removeRecursively();
        writeFile(root, "Letter.docx",
                  docx(paragraph("{Head}") + paragraph("Dear {Client},") + paragraph("We meet in {City}.")));
        writeFile(root, "Snippets/letterhead.docx", docx(paragraph("VelLox Letters, {City}")));
    }
    void TearDown() override
    {
        chooser.reset();
        MasterSession::TearDown();
    }
    // Builds a new controller on the given services, replacing any earlier one. The personal
    // values belong to the controller and are set again each time; a test may call this before
    // opening the sheet to swap a service.
    void useServices(const Platform::Services& with)
    {
        chooser = std::make_unique<DocumentTemplatesController>(with, gui.get(), &window);
        chooser->setPersonalValues([] { return QMap<QString, QString>{{"{myName}", "Ann"}}; });
    }
    // Leaves the sheet on the tags page, ready for onCreate(). A failed assertion in here ends
    // only this helper, and the calling test carries on.
    void openOnLetter(const QString& name)
    {
        chooser->setCollection(destination);
        ended.reset();
        chooser->runWithModalWindow(&window, [this](bool accepted) { ended = accepted; });
        chooser->selectMaster("Letter.docx");
        chooser->nameField()->setText(name);
        chooser->onNext();
        ASSERT_TRUE(chooser->onTagsPage());
    }

    std::unique_ptr<DocumentTemplatesController> chooser;
    QString root;
    std::optional<bool> ended;
};

TEST_F(MasterMergeTest, CreateHandsAutomationTheValuesOfTheFolderChain)
{
    // Tells the recording automation to report that it can edit docx files; without this the copy
    // is made unmerged.
    services.automation().setCanEditDocx(true);
    openOnLetter("Merged");
    chooser->onCreate();
    // The merge reports back after onCreate() has returned, so the result is waited for.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(*ended);
    ASSERT_EQ(services.automation().requests().size(), 1u);
    const auto& job = services.automation().requests()[0].merge;
    const QString copy = chooser->getFilesToAdd().first();
    // The merge works on a copy named after the new document and kept outside the mirror, so the
    // master itself is not altered.
    EXPECT_EQ(job.document, copy);
    EXPECT_TRUE(copy.endsWith("/Merged.docx"));
    EXPECT_FALSE(copy.startsWith(root));
    // {Head} has the value {@letterhead}, which is resolved to the path of the snippet file and
    // passed as a snippet, not as replacement text.
    EXPECT_EQ(job.snippets, (Pairs{QPair<QString, QString>("{Head}", root + "/Snippets/letterhead.docx")}));
    // Only fields the letter needs are passed: {Client} and {City} with the folder's values. The
    // personal value {myName} is absent because no field asks for it.
    EXPECT_EQ(job.replacements, (Pairs{{"{Client}", "Smith & Co"}, {"{City}", "Oslo"}}));
    // The copy holds a user's document, so neither the group nor others may read it.
    EXPECT_EQ(QFile(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(MasterMergeTest, MissingValuesAreAskedAboutAndCancelKeepsTheTagsPage)
{
    // Replaces the letter from SetUp. {Client} has a value and is not reported, {Unknown} matches
    // no tag, and {@nosuch} names a snippet that does not exist.
    writeFile(root, "Letter.docx", docx(paragraph("{Client} {Unknown} {@nosuch}")));
    services.automation().setCanEditDocx(true);
    openOnLetter("Asked");
    // Queues the answer that presses the second button, which here is the one that cancels.
    services.alerts().answer({1, false, {}});
    chooser->onCreate();
    // No wait is needed: the question comes up within onCreate(), before any merge starts.
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto asked = services.alerts().requests()[0];
    EXPECT_EQ(asked.title, "Value Not Set");
    EXPECT_EQ(asked.message, "The following placeholders expect values:\n  * {Unknown}\n  * @nosuch ({@nosuch})\n\n"
                             "If you continue there will be merge values that won't be satisfied");
    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(chooser->onTagsPage());
    EXPECT_TRUE(chooser->createButton()->isEnabled());
    // Builds the real message box from the recorded request, so the screenshot shows the text just
    // compared.
    auto box = Platform::AlertBuilder::build(asked, nullptr);
    VelLox::Test::grabToPng(box.get(), "master-value-not-set");
    chooser->onClose();
}

// A snippet script that fails is named with its error, apart from the placeholders that only lack a value.
TEST_F(MasterMergeTest, FailedSnippetScriptIsNamedWithItsError)
{
    writeFile(root, "Letter.docx", docx(paragraph("{Unknown}") + paragraph("{!closing}")));
    // {!closing} runs Snippets/closing.txt as a script. Plain text is neither an if nor an else
    // line, so the script fails, and the alert quotes the offending line.
    writeFile(root, "Snippets/closing.txt", "Kind regards");
    services.automation().setCanEditDocx(true);
    openOnLetter("Scripted");
    services.alerts().answer({1, false, {}});
    chooser->onCreate();
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    const auto asked = services.alerts().requests()[0];
    EXPECT_EQ(asked.title, "Value Not Set");
    EXPECT_EQ(asked.message, "The following placeholders expect values:\n  * {Unknown}\n\n"
                             "These snippet scripts failed; their places will read {*** ERROR ***}:\n"
                             "  * {!closing}: ScriptLine is not if or else:  Kind regards\n\n"
                             "If you continue there will be merge values that won't be satisfied");
    auto box = Platform::AlertBuilder::build(asked, nullptr);
    VelLox::Test::grabToPng(box.get(), "master-script-failed");
    chooser->onClose();
}

TEST_F(MasterMergeTest, WithoutTheEngineTheCopyGoesUnmergedAfterAWarning)
{
    // With no engine to edit docx files, a warning is shown and the sheet is still accepted, all
    // within onCreate(). The empty request list shows that no merge was tried.
    services.automation().setCanEditDocx(false);
    openOnLetter("Unmerged");
    services.alerts().answer({});
    chooser->onCreate();
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(*ended);
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].title, "VelLox Warning");
    EXPECT_TRUE(services.automation().requests().empty());
}

TEST_F(MasterMergeTest, FailedMergeUploadsNothingAndCreateMayBePressedAgain)
{
    services.automation().setCanEditDocx(true);
    services.automation().setAnswer(false, "No space left on device");
    openOnLetter("Failed");
    services.alerts().answer({});
    chooser->onCreate();
    // Waits for the merge to stop, not for ended, since a failed merge leaves the sheet open and
    // the callback does not run.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return !chooser->isMerging(); }));
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].message, "No space left on device");
    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(chooser->createButton()->isEnabled());
    // The next try reads the master again from the mirror, not from the discarded copy.
    services.automation().setAnswer(true, {});
    chooser->onCreate();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(*ended);
    // One request from the failed try and one from the second, so pressing Create again starts a
    // full merge.
    EXPECT_EQ(services.automation().requests().size(), 2u);
}

TEST_F(MasterMergeTest, UnreadableMasterMergesEveryValueAsFound)
{
    // Not a zip archive, so the fields the letter uses cannot be read from it.
    writeFile(root, "Letter.docx", "PK not a zip");
    services.automation().setCanEditDocx(true);
    openOnLetter("Raw");
    chooser->onCreate();
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.has_value(); }));
    ASSERT_EQ(services.automation().requests().size(), 1u);
    const auto& job = services.automation().requests()[0].merge;
    // Raw values: "{@letterhead}" is no snippet reference until a field's expansion makes it one.
    EXPECT_EQ(job.replacements, (Pairs{{"{city}", "Oslo"},
                                       {"{client}", "Smith & Co"},
                                       {"{head}", "{@letterhead}"},
                                       {"{myname}", "Ann"}}));
    EXPECT_TRUE(job.snippets.isEmpty());
}

TEST_F(MasterMergeTest, OneCreateThroughTheRealEngine)
{
    Platform::QtProcesses processes;
    Platform::QtAutomation automation(services.mainThread(), processes);
    // A copy of the test's services with only the automation replaced, so alerts and workspace
    // calls are still recorded.
    Platform::Services real = services.services();
    real.automation = &automation;
    useServices(real);
    openOnLetter("Real");
    chooser->onCreate();
    // The real engine does the work here, so the wait is given thirty seconds.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*ended);
    const QString copy = chooser->getFilesToAdd().first();
    EXPECT_EQ(VelLox::Test::packageProblems(copy.toStdString()), std::vector<std::string>());
    // Reads the fields of the finished copy again. An empty list means that the {City} field
    // brought in by the letterhead was replaced as well.
    const QStringList left = DocxParser::getMergeFields(copy);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();

    // The checks above need no office suite and have already run; only the rendering below is
    // skipped.
    if (Platform::QtAutomation::officeProgram().isEmpty())
        GTEST_SKIP() << "no office suite to render the merged document";
    QTemporaryDir out;
    const QString pdf = out.filePath("Real.pdf");
    // Stays empty until the conversion reports back, so an unfinished conversion can be told from
    // a failed one.
    std::optional<bool> converted;
    QString error;
    automation.convertDocxToPdf(copy, pdf, [&](bool ok, const QString& text) {
        converted = ok;
        error = text;
    });
    // Waits ten seconds beyond the conversion's own time limit, so a conversion that runs too long
    // can report its own error before this wait gives up.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return converted.has_value(); },
                                        Platform::QtAutomation::s_conversionTimeLimit + std::chrono::seconds(10)));
    ASSERT_TRUE(*converted) << error.toStdString();
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    // The first line comes from the snippet with its own field filled in, the other two from the
    // letter's body.
    for (const char* expected : {"VelLox Letters, Oslo", "Dear Smith & Co,", "We meet in Oslo."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " not in " << text.toStdString();
    const QImage page = document.render(0, QSize(595, 842));
    EXPECT_TRUE(page.save(QString::fromStdString(VelLox::Test::screenshotDir()) + "/master-merged-page-1.png"));
}

} // namespace
} // namespace VelLox::App
