/*
 * Checks how recipients, attachments and RTF text become a mail draft. The scripted services
 * record the draft and hand out prepared alert answers, so an answer is queued before each call
 * that raises an alert. Two tests swap one pointer in a copy of the service set for the real
 * implementation, which runs the desktop's mail helper or the RTF converter, while alerts stay
 * scripted. The last test swaps in a process runner that blocks until released, to show that the
 * calling thread goes on serving events.
 */
#include "guilib/mail/MailScripter.h"

#include "platform/AlertBuilder.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtAutomation.h"
#include "platform/QtMainThread.h"
#include "platform/QtProcesses.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/RecordingAutomation.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace VelLox::Gui;
using VelLox::Test::RecordingAutomation;
using VelLox::Test::TempDir;

// A file that cannot be opened gives a null string, so a missing result shows up as a failed
// comparison in the caller.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An address is refused if a mail program could take it for something else: a leading dash for an
// option, a scheme for a whole link, and "?" or "&" for extra mailto fields. Blanks, line ends and
// the empty string are refused too. An apostrophe is fine in an address, although it makes a file
// path need a copy.
TEST(MailScripterTest, PlainAddressesAndNamesAsATable)
{
    const struct
    {
        QString address;
        bool plain;
    } addresses[] = {
        {"bob@example.org", true},
        {"Bob.O'Neil@example.org", true},
        {"-bob@example.org", false},
        {"mailto:bob@example.org", false},
        {"MAILTO:x", false},
        {"a@b?cc=c@d", false},
        {"a@b&x", false},
        {"a b@c", false},
        {"a@b\n", false},
        {"", false},
    };
    for (const auto& c : addresses)
        EXPECT_EQ(MailScripter::isPlainAddress(c.address), c.plain) << c.address.toStdString();
    // Spaces and slashes alone do not call for a copy. Quotes, commas, backslashes and control
    // characters such as a tab do.
    EXPECT_FALSE(MailScripter::needsCleanCopy("/home/a/Report 1.pdf"));
    for (const char* path : {"/a/it's.pdf", "/a/\"q\".pdf", "/a/a,b.pdf", "/a/a\\b.pdf", "/a/a\tb.pdf"})
        EXPECT_TRUE(MailScripter::needsCleanCopy(QString::fromLatin1(path))) << path;
    // Each special character becomes one underscore and the space stays: the apostrophe, the
    // comma, both quotes and the backslash give five underscores, so the length does not change.
    EXPECT_EQ(MailScripter::cleanedFileName("it's, \"a\"\\b.pdf"), "it_s_ _a__b.pdf");
}

TEST(MailScripterTest, ComposerGetsPlainRecipientsAndCleanCopiesInOrder)
{
    VelLox::Test::TestServices services;
    TempDir dir;
    const QString plain = QString::fromStdString(dir.write("Report 1.pdf", "one").string());
    const QString quoted = QString::fromStdString(dir.write("it's, \"2\".pdf", "two").string());
    const QString last = QString::fromStdString(dir.write("c.txt", "three").string());
    // Queued first because the call below raises one alert about the recipients it leaves out.
    services.alerts().answer({0});
    EXPECT_TRUE(
        MailScripter::openMailToAddress(services.services(),
                                        {"bob@example.org", "--help", " carol@example.org ", "",
                                         "Dan Demo <dan@example.org>", "mailto:x@y", "eve@example.org"},
                                        "Subject -x", "Body\nline", {plain, quoted, last}));
    const auto& requests = services.automation().requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& draft = requests[0].mail;
    EXPECT_EQ(draft.recipients,
              (QStringList{"bob@example.org", "carol@example.org", "dan@example.org", "eve@example.org"}));
    // The user is told which were left out.
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    // The refused entries end the message, one per line in the order given. The empty entry must
    // not add a line of its own.
    EXPECT_TRUE(services.alerts().requests()[0].message.endsWith("\n\n--help\nmailto:x@y"))
        << services.alerts().requests()[0].message.toStdString();
    // The rule about dashes is for recipients only; a subject containing "-x" goes through
    // unchanged.
    EXPECT_EQ(draft.subject, "Subject -x");
    EXPECT_EQ(draft.body, "Body\nline");
    ASSERT_EQ(draft.attachments.size(), 3);
    EXPECT_EQ(draft.attachments[0], plain);
    // Only the second attachment is replaced by a copy with a cleaned name. It keeps its place
    // between the other two, which are passed by their original paths.
    EXPECT_EQ(QFileInfo(draft.attachments[1]).fileName(), "it_s_ _2_.pdf");
    EXPECT_TRUE(draft.attachments[1].startsWith(MailScripter::copiesFolder() + "/"));
    EXPECT_EQ(readAll(draft.attachments[1]), "two");
    EXPECT_EQ(draft.attachments[2], last);
    EXPECT_TRUE(MailScripter::copiesFolder().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/mail-attachments-"));

    // From here the automation reports failure with this text. An empty recipient list is no
    // reason for an alert, so the second alert recorded is the one for the failure, and it shows
    // the text unchanged.
    services.automation().setAnswer(false, "no mail program");
    services.alerts().answer({0});
    EXPECT_FALSE(MailScripter::openMailToAddress(services.services(), {}, "s", "t", {}));
    ASSERT_EQ(services.alerts().requests().size(), 2u);
    EXPECT_EQ(services.alerts().requests()[1].message, "no mail program");
}

// Needs xdg-email on the machine. It honours the MAILER variable, so a small script can stand in
// for the mail program and write down the arguments it receives.
TEST(MailScripterTest, RealXdgEmailRunsTheMailerWithOneUri)
{
    VelLox::Test::TestServices services;
    TempDir dir;
    // This path is placed between single quotes in the script, so it must not contain a single
    // quote itself.
    const QString record = QString::fromStdString((dir.path() / "argv").string());
    const auto stub =
        dir.write("mailer.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                   record.toStdString() + "'\n");
    // A script with an interpreter line must be readable as well as executable for the interpreter
    // to load it.
    QFile::setPermissions(QString::fromStdString(stub.string()),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString attachment = QString::fromStdString(dir.write("a b.txt", "x").string());
    // The variable belongs to the whole process and is inherited by the programs it starts. It is
    // removed after the call so that later tests do not see it; the check in between is an EXPECT,
    // which does not leave the test early.
    qputenv("MAILER", stub.string().c_str());
    VelLox::Platform::QtProcesses processes;
    VelLox::Platform::QtAutomation automation(services.mainThread(), processes);
    auto platform = services.services();
    platform.automation = &automation;
    services.alerts().answer({0}); // "-x" was left out
    EXPECT_TRUE(MailScripter::openMailToAddress(platform, {"bob@example.org", "-x"}, "Hello $(touch pwned)",
                                                "Line one", {attachment}));
    qunsetenv("MAILER");
    // Read straight after the call, so the call must not return before the mailer has written its
    // record.
    const QString argv = readAll(record);
    EXPECT_TRUE(argv.startsWith("[mailto:bob@example.org?")) << argv.toStdString();
    // The script prints one line per argument, so one line end means that recipient, subject, body
    // and attachment all arrived in a single URI.
    EXPECT_EQ(argv.count("\n"), 1) << "one argument: " << argv.toStdString();
    EXPECT_TRUE(argv.contains("subject=Hello")) << argv.toStdString();
    EXPECT_TRUE(argv.contains("attach=")) << argv.toStdString();
    // Had a shell evaluated the subject, the command in it would have left this file in the
    // working directory.
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

// Needs unrtf on the machine, as the real process runner is used here.
TEST(MailScripterTest, PasteGoesThroughUnrtfAndTheClipboard)
{
    VelLox::Test::TestServices services;
    TempDir dir;
    const QString rtf = QString::fromStdString(
        dir.write("Offer.eml.rtfd/TXT.rtf",
                  "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Dear {\\b customer}\\par}")
            .string());
    VelLox::Platform::QtProcesses processes;
    auto platform = services.services();
    platform.processes = &processes;
    services.alerts().answer({0});
    QString error;
    // The folder is passed, not the TXT.rtf inside it. The draft's subject comes from the folder's
    // name without both endings: "Offer.eml.rtfd" gives "Offer".
    ASSERT_TRUE(MailScripter::pasteMailFromRTF(platform, QFileInfo(rtf).path(), &error))
        << error.toStdString();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // Only one word is looked for, because the markup for bold text stands between "Dear" and
    // "customer" in the HTML. The plain text has no markup and is checked for both words.
    EXPECT_TRUE(data->html().contains("customer"));
    EXPECT_TRUE(data->text().contains("Dear customer")) << data->text().toStdString();
    // The clipboard also carries the RTF source, so the program pasted into can choose among three
    // formats.
    EXPECT_TRUE(data->data("text/rtf").startsWith("{\\rtf1"));
    ASSERT_EQ(services.automation().requests().size(), 1u);
    EXPECT_EQ(services.automation().requests()[0].mail.subject, "Offer");
    ASSERT_EQ(services.alerts().requests().size(), 1u);
    EXPECT_EQ(services.alerts().requests()[0].objectName, "mailPasteHint");

    // How the hint looks to the user.
    const auto box = VelLox::Platform::AlertBuilder::build(services.alerts().requests()[0], nullptr);
    box->adjustSize();
    VelLox::Test::grabToPng(box.get(), "mailPasteHint");

    EXPECT_FALSE(MailScripter::pasteMailFromRTF(
        platform, QString::fromStdString((dir.path() / "none.rtf").string()), &error));
}

// unrtf runs while the main thread serves events: the conversion here ends only once a main-thread timer has
// fired (a blocked main thread lets it fail after a generous wait instead of hanging).
TEST(MailScripterTest, PasteConvertsWhileTheWindowKeepsPainting)
{
    class GatedProcesses : public VelLox::Platform::Processes
    {
    public:
        VelLox::Platform::ProcessResult run(const VelLox::Platform::ProcessRequest& request) override
        {
            // Written without the lock; the test reads it only after the paste has returned.
            program = request.program;
            VelLox::Platform::ProcessResult result;
            std::unique_lock lock(mutex);
            // The wait gives up the mutex, which lets release() take it. The condition also covers
            // a release that came before the wait began, when the notification itself would be
            // missed.
            result.started = opened.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
            // If the gate stays shut for the full minute, the result looks like a program that
            // never started, and the paste is expected to report failure.
            result.exitCode = result.started ? 0 : -1;
            result.output = "<html><body>Dear customer</body></html>";
            return result;
        }
        bool startDetached(const VelLox::Platform::ProcessRequest&) override { return false; }
        void release()
        {
            // The flag changes under the mutex so that the change cannot fall between the waiter's
            // check and its going to sleep.
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
        QString program;
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };

    VelLox::Test::TestServices services;
    TempDir dir;
    // A single RTF file this time, where the test above passes a folder.
    const QString rtf = QString::fromStdString(dir.write("Offer.eml.rtf", "{\\rtf1 Dear customer\\par}").string());
    GatedProcesses processes;
    auto platform = services.services();
    platform.processes = &processes;
    services.alerts().answer({0});
    // The timer does not fire here but when the main thread next serves events, which has to
    // happen inside the paste call.
    QTimer::singleShot(0, [&processes] { processes.release(); });
    QString error;
    EXPECT_TRUE(MailScripter::pasteMailFromRTF(platform, rtf, &error)) << error.toStdString();
    EXPECT_EQ(processes.program, "unrtf");
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->html().contains("Dear customer"));
}

} // namespace
