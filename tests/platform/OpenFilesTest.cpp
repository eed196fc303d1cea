/*
 * Starts child processes that keep files open and checks which of them a process snapshot reports
 * as being written. A Holder ties the open file to a child's lifetime, and the fixture supplies
 * temporary files and their resolved paths, the form in which the snapshot's keys are looked up.
 * Holders must have started before a snapshot is taken. Lock files beside a document are checked
 * separately and need no process.
 */
#include "platform/ProcOpenFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace VelLox::Platform {
namespace {

namespace fs = std::filesystem;

// A child process that opens the file with the shell's redirection and waits: ">>" opens it for writing,
// "<" read-only, "<>" for both.
class Holder
{
public:
    Holder(const QString& redirection, const fs::path& file)
    {
        // For ">>" the script reads: exec 3>>"$1"; exec sleep 30. Descriptor 3 stays open across
        // the second exec, so the process named "sleep" holds the file.
        const QString script = QStringLiteral("exec 3%1\"$1\"; exec sleep 30").arg(redirection);
        // The argument after the script becomes $0 and the file $1; quoting "$1" keeps paths with
        // blanks whole.
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("holder"),
                                                    QString::fromStdString(file.string())});
        // Ready once the shell has opened the file and become "sleep".
        m_started = m_process.waitForStarted(5000) && waitForSleep();
    }
    ~Holder()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }
    void end()
    {
        // Waiting matters: until the child has ended, a following snapshot could still find its
        // descriptor. The destructor may repeat both calls on an ended process.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    bool waitForSleep() const
    {
        const ProcOpenFiles proc;
        // Polls for up to 500 x 10 ms = 5 s, because the child has started before the shell has
        // replaced itself.
        for (int i = 0; i < 500; ++i) {
            if (proc.processName(QString::number(m_process.processId())) == QStringLiteral("sleep"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    QProcess m_process;
    bool m_started = false;
};

class OpenFilesTest : public ::testing::Test
{
protected:
    fs::path make(const std::string& name)
    {
        const fs::path path = folder.path() / name;
        std::ofstream(path) << "content";
        return path;
    }
    QString real(const fs::path& path) const
    {
        // The temporary folder may itself lie behind a link, so expected paths are resolved;
        // canonicalFilePath is empty for a missing file.
        return QFileInfo(QString::fromStdString(path.string())).canonicalFilePath();
    }

    VelLox::Test::TempDir folder;
    ProcOpenFiles openFiles;
};

// Writers count, readers do not; the holder is named by its short process name; an ended holder is gone.
TEST_F(OpenFilesTest, ChildProcessesHoldingFilesForWritingAreFound)
{
    const auto written = make("written.docx");
    const auto both = make("both.txt");
    const auto read = make("read.pdf");
    Holder writer(QStringLiteral(">>"), written);
    Holder readWriter(QStringLiteral("<>"), both);
    Holder reader(QStringLiteral("<"), read);
    ASSERT_TRUE(writer.started() && readWriter.started() && reader.started());
    auto open = openFiles.snapshot();
    EXPECT_EQ(open.value(real(written)), "sleep");
    EXPECT_EQ(open.value(real(both)), "sleep");
    EXPECT_FALSE(open.contains(real(read)));
    writer.end();
    open = openFiles.snapshot();
    EXPECT_FALSE(open.contains(real(written)));
    EXPECT_TRUE(open.contains(real(both)));
}

// Paths compare exactly: through a link, or in another letter case, the file is not found.
TEST_F(OpenFilesTest, PathsCompareExactly)
{
    const auto written = make("Exact.txt");
    fs::create_symlink(written, folder.path() / "link.txt");
    // Opened through the link, the descriptor refers to the target, so the snapshot lists the
    // target's path.
    Holder writer(QStringLiteral(">>"), folder.path() / "link.txt");
    ASSERT_TRUE(writer.started());
    const auto open = openFiles.snapshot();
    EXPECT_TRUE(open.contains(real(written)));
    EXPECT_FALSE(open.contains(QString::fromStdString((folder.path() / "link.txt").string())));
    EXPECT_FALSE(open.contains(real(written).replace("Exact", "exact")));
}

TEST_F(OpenFilesTest, OfficeLockFileBesideTheFileCountsAsWriting)
{
    const auto document = make("report.odt");
    const QString path = QString::fromStdString(document.string());
    EXPECT_TRUE(openFiles.lockHolder(path).isEmpty());
    // The lock name is ".~lock." + file name + "#", here for report.odt.
    std::ofstream(folder.path() / ".~lock.report.odt#") << "Alice,host,alice,14.12.2026 09:00,file:///x;";
    EXPECT_FALSE(openFiles.lockHolder(path).isEmpty());
    // other.odt lies in the same folder, so a lock must match its own document's name.
    EXPECT_TRUE(openFiles.lockHolder(QString::fromStdString(make("other.odt").string())).isEmpty());
}

} // namespace
} // namespace VelLox::Platform
