/*
 * Exercises the file handling around an import on real files: expanding folder texts, splitting
 * titles, listing a folder, moving without overwriting, stamping and the after-import action.
 * Tests create their inputs with write(), and names() cuts listed paths down to file names because
 * the temporary folder differs on each run. Trashing goes through a workspace object passed to
 * applyAction, so one test can make it fail on demand while another sends a file to a real desktop
 * trash.
 */
#include "app/importprofiles/ImportFiles.h"

#include "platform/XdgWorkspace.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/RecordingWorkspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace VelLox;
using namespace VelLox::App;
using namespace VelLox::App::ImportFiles;

namespace {

// The assertion ends only this helper, so a failed open is reported but the calling test runs on.
// An existing file is truncated, and the content is flushed when the QFile goes out of scope.
void write(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Keeps the order of the input, so comparing the result also checks the sorting.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

} // namespace

TEST(ImportFilesTest, OnlyALeadingTildeIsTheHomeFolder)
{
    const QString home = QDir::homePath();
    // The tilde counts only when it is the whole text or is followed by a slash; "~user" is not
    // looked up as another user's home.
    const std::vector<std::pair<QString, QString>> cases = {
        {"~", home},
        {"~/Scans", home + "/Scans"},
        {"/data/Scans~old", "/data/Scans~old"},
        {"~user/Scans", "~user/Scans"},
        {"Scans/~/x", "Scans/~/x"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expandHome(text), expected) << text.toStdString();
    // Both placeholders are filled in, with month and day padded to two digits, after the same
    // tilde expansion.
    EXPECT_EQ(backupFolder("~/Backup/@{date}/@{date}", QDate(2026, 3, 7)),
              home + "/Backup/2026-03-07/2026-03-07");
}

TEST(ImportFilesTest, TitlesSplitIntoNameAndShortExtension)
{
    // Only the last dot can split, and not when it is the first or last character. Length matters
    // too: ".ninechars" (10 characters with its dot) is still an extension, ".extension10" (12)
    // stays part of the name.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"scan.pdf", "scan", ".pdf"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"report.extension10", "report.extension10", ""},
        {"report.ninechars", "report", ".ninechars"},
        {"noext", "noext", ""},
        {".pdf", ".pdf", ""},
        {"a.pdf", "a", ".pdf"},
        {"trailing.", "trailing.", ""},
    };
    for (const auto& [title, name, extension] : cases) {
        SCOPED_TRACE(title.toStdString());
        const TitleParts parts = splitTitle(title);
        EXPECT_EQ(parts.name, name);
        EXPECT_EQ(parts.extension, extension);
    }
}

TEST(ImportFilesTest, ScanListsNewWritableTopLevelFilesInFinderOrder)
{
    QTemporaryDir folder;
    // A plain character sort would put "Scan1.pdf" first and "scan10.pdf" before "scan2.pdf", so
    // these names tell the two orders apart.
    for (const char* name : {"scan10.pdf", "scan2.pdf", "Scan1.pdf", ".hidden", "b.txt"})
        write(folder.filePath(name));
    QDir(folder.path()).mkdir("sub");
    write(folder.filePath("sub/inner.pdf"));
    write(folder.filePath("locked.pdf"));
    ::chmod(QFile::encodeName(folder.filePath("locked.pdf")).constData(), 0400);

    // Root may write a file whatever its mode bits say, so for root the locked file still counts
    // as writable.
    const bool root = ::geteuid() == 0;
    QStringList expected = {"b.txt", "locked.pdf", "Scan1.pdf", "scan2.pdf", "scan10.pdf"};
    if (!root)
        expected.removeAll("locked.pdf");
    EXPECT_EQ(names(newFiles(folder.path(), false, {})), expected);
    // With true as second argument read-only files are listed as well, so the result is the same
    // for every user.
    EXPECT_EQ(names(newFiles(folder.path(), true, {})),
              QStringList({"b.txt", "locked.pdf", "Scan1.pdf", "scan2.pdf", "scan10.pdf"}));

    // Known paths, in another case too, are not listed again: a rescan only appends.
    const QStringList known = {folder.filePath("B.TXT"), folder.filePath("scan2.pdf")};
    EXPECT_EQ(names(newFiles(folder.path(), true, known)),
              QStringList({"locked.pdf", "Scan1.pdf", "scan10.pdf"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(newFiles(folder.filePath("missing"), true, {}).isEmpty());
}

TEST(ImportFilesTest, FinderOrderComparesNumbersByValue)
{
    // Case is ignored and digit runs compare as numbers: "Scan2.pdf" and "scan02b.pdf" tie on 2,
    // then "." sorts before "b". The blank in "Scan 3.pdf" sorts before any digit.
    QStringList names = {"scan10.pdf", "Scan2.pdf", "scan1.pdf", "scan02b.pdf", "a.pdf", "Scan 3.pdf"};
    std::sort(names.begin(), names.end(), finderLess);
    EXPECT_EQ(names,
              QStringList({"a.pdf", "Scan 3.pdf", "scan1.pdf", "Scan2.pdf", "scan02b.pdf", "scan10.pdf"}));
}

TEST(ImportFilesTest, MoveNeverReplacesAFile)
{
    QTemporaryDir folder;
    write(folder.filePath("a.pdf"), "new");
    QDir(folder.path()).mkdir("backup");
    write(folder.filePath("backup/a.pdf"), "old");
    QString error;
    // A refused move must leave both sides untouched: the target keeps "old" and the source is
    // still there.
    EXPECT_FALSE(moveNoReplace(folder.filePath("a.pdf"), folder.filePath("backup/a.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile kept(folder.filePath("backup/a.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    EXPECT_TRUE(QFile::exists(folder.filePath("a.pdf")));

    EXPECT_TRUE(moveNoReplace(folder.filePath("a.pdf"), folder.filePath("backup/b.pdf"), &error));
    EXPECT_FALSE(QFile::exists(folder.filePath("a.pdf")));
    EXPECT_TRUE(QFile::exists(folder.filePath("backup/b.pdf")));
}

// The first argument selects the action: -1 and 0 leave the file alone and in the list, 1 trashes,
// 2 moves to the backup folder, 3 makes it read-only, 4 deletes. leavesList is separate from ok,
// since an action can succeed and still keep the entry.
TEST(ImportFilesTest, AfterImportActionsOnTheLocalFile)
{
    QTemporaryDir folder;
    VelLox::Test::RecordingWorkspace workspace;
    // The folder is not created here, so the first move has to make both "Backup" and
    // "2026-01-02".
    const QString backup = backupFolder(folder.filePath("Backup/@{date}"), QDate(2026, 1, 2));

    write(folder.filePath("none.pdf"));
    ActionResult result = applyAction(-1, folder.filePath("none.pdf"), backup, workspace);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.leavesList);
    EXPECT_TRUE(QFile::exists(folder.filePath("none.pdf")));

    write(folder.filePath("move.pdf"));
    result = applyAction(2, folder.filePath("move.pdf"), backup, workspace);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.leavesList);
    EXPECT_TRUE(QFile::exists(folder.filePath("Backup/2026-01-02/move.pdf")));

    // A second file of that name stays where it is, and the user is told.
    write(folder.filePath("move.pdf"));
    result = applyAction(2, folder.filePath("move.pdf"), backup, workspace);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.leavesList);
    EXPECT_EQ(result.alertTitle, "Error in cleanup");
    EXPECT_TRUE(QFile::exists(folder.filePath("move.pdf")));

    write(folder.filePath("keep.pdf"));
    result = applyAction(3, folder.filePath("keep.pdf"), backup, workspace);
    EXPECT_TRUE(result.leavesList);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("keep.pdf")).constData(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions to compare: read for
    // the owner, nothing else.
    EXPECT_EQ(info.st_mode & 07777, 0400u);

    write(folder.filePath("delete.pdf"));
    result = applyAction(4, folder.filePath("delete.pdf"), backup, workspace);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(QFile::exists(folder.filePath("delete.pdf")));
    // The file is already gone, so the second delete fails and its message names the path before
    // the reason.
    result = applyAction(4, folder.filePath("delete.pdf"), backup, workspace);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.alertMessage.startsWith("Unable to delete " + folder.filePath("delete.pdf") + " : "));

    // A trash that did not take the file (a volume without one) never deletes it.
    write(folder.filePath("trash.pdf"));
    workspace.succeeds = false;
    result = applyAction(1, folder.filePath("trash.pdf"), backup, workspace);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.alertMessage, "Unable to move " + folder.filePath("trash.pdf") + " to trash");
    EXPECT_TRUE(QFile::exists(folder.filePath("trash.pdf")));

    write(folder.filePath("ask.pdf"));
    // The workspace is still set to fail, so success here shows that action 0 does not depend on
    // it.
    result = applyAction(0, folder.filePath("ask.pdf"), backup, workspace);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.leavesList);
    EXPECT_TRUE(QFile::exists(folder.filePath("ask.pdf")));
}

TEST(ImportFilesTest, StampTellsAChangedFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("a.pdf");
    write(path, "one");
    const FileStamp before = FileStamp::of(path);
    EXPECT_TRUE(before.exists);
    EXPECT_EQ(FileStamp::of(path), before);
    // The new content has 6 bytes instead of 3, so a stamp that includes the size differs even if
    // both writes share one file time.
    write(path, "longer");
    EXPECT_NE(FileStamp::of(path), before);
    QFile::remove(path);
    EXPECT_FALSE(FileStamp::of(path).exists);
}

TEST(ImportFilesTest, TrashActionPutsTheFileInTheDesktopTrash)
{
    // The test main gives this process a private home, so the trash is the test's own.
    QDir(QDir::homePath()).mkpath("Scans");
    const QString path = QDir::homePath() + "/Scans/trashed-by-import.pdf";
    write(path);
    VelLox::Test::RecordingProcesses processes;
    Platform::XdgWorkspace workspace(processes);
    const ActionResult result = applyAction(1, path, {}, workspace);
    EXPECT_TRUE(result.ok) << result.alertMessage.toStdString();
    EXPECT_TRUE(result.leavesList);
    EXPECT_FALSE(QFile::exists(path));
    // Relies on XDG_DATA_HOME being set for the process; if it were empty the checks would look in
    // "/Trash".
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    // A desktop trash keeps the file under "files" and its record under "info". The wildcard
    // allows for the record's own suffix and for a name changed to avoid a clash.
    EXPECT_FALSE(QDir(trash + "/files").entryList({"trashed-by-import*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(trash + "/info").entryList({"trashed-by-import*"}, QDir::Files).isEmpty());
}
