/*
 * Checks how a file is matched to an application and how that application's Exec line becomes a
 * command. The tests write desktop entries, and where needed a mimeapps.list, into the XDG
 * folders, then ask XdgWorkspace to choose or open. Launches go to RecordingProcesses, from which
 * startedCommand reads them back as program plus arguments. The last test goes through
 * BundledHelp, which opens its pages by way of the same workspace.
 */
#include "platform/BundledHelp.h"
#include "platform/XdgWorkspace.h"
#include "qtsupport/RecordingProcesses.h"
#include "qtsupport/RecordingWorkspace.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

using namespace VelLox::Platform;
using VelLox::Test::RecordingProcesses;

namespace {

// Desktop entries and mimeapps.list in the test's own XDG folders (the Qt test main points them into a
// temporary home), removed after each test.
class WorkspaceTest : public testing::Test
{
protected:
    // The XDG folders are shared by the tests of this process, so an entry left behind could be
    // picked up as a candidate by the next test.
    void TearDown() override
    {
        QDir(applications()).removeRecursively();
        QFile::remove(configHome() + QStringLiteral("/mimeapps.list"));
    }

    static QString applications()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    }
    static QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

    // Creates missing parent folders and replaces existing content. A failed ASSERT returns from
    // this helper only; the calling test carries on.
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // A subfolder in relativePath becomes part of the id: vendor/added.desktop is known as
    // vendor-added.desktop. The fixed Name and Icon are what %c and %i draw on in the Exec cases.
    static void installEntry(const QString& relativePath, const QByteArray& exec,
                             const QByteArray& mimeTypes = {})
    {
        write(applications() + QLatin1Char('/') + relativePath,
              "[Desktop Entry]\nType=Application\nName=Text Tool\nIcon=tool-icon\nExec=" + exec +
                  "\nMimeType=" + mimeTypes + "\n");
    }

    static void setMimeApps(const QByteArray& content)
    {
        write(configHome() + QStringLiteral("/mimeapps.list"), content);
    }

    // Gives the program followed by its arguments, provided there was exactly one launch and it
    // was detached. Otherwise it returns a text holding the number of calls, which makes the
    // comparison fail and shows the count.
    QStringList startedCommand() const
    {
        const auto calls = m_processes.calls();
        if (calls.size() != 1 || !calls[0].detached)
            return {QStringLiteral("<%1 calls>").arg(calls.size())};
        return QStringList{calls[0].request.program} + calls[0].request.arguments;
    }

    // Declared before m_workspace, which is constructed from it; members are initialised in
    // declaration order.
    RecordingProcesses m_processes;
    XdgWorkspace m_workspace{m_processes};
    QTemporaryDir m_files;
};

struct ExecCase
{
    const char* exec;     // as written in the desktop file
    QStringList expected; // "<file>", "<url>" and "<entry>" stand for the file's path, its address, the entry
};

} // namespace

TEST_F(WorkspaceTest, ExecLinesAreSplitByTheDesktopEntryRules)
{
    // Spaces and both kinds of quote in the name show that the path is inserted as one finished
    // argument and not split again.
    const QString file = m_files.filePath(QStringLiteral("a b's \"notes\".txt"));
    write(file, "text");
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // The escaped quotes pass three layers: the C++ literal yields two backslashes and a quote,
    // the desktop file's string rules reduce these to one backslash and a quote, and the quoting
    // rules leave the quote. No shell syntax applies, so the semicolon and tilde stay literal. %i
    // gives two arguments, the codes from %d to %m vanish, and a line without a file code gets no
    // file.
    const std::vector<ExecCase> cases{
        {"tool %f", {"tool", "<file>"}},
        {"tool  --new-window\t%F", {"tool", "--new-window", "<file>"}},
        {"\"/opt/Text Tool/bin/tool\" %u", {"/opt/Text Tool/bin/tool", "<url>"}},
        {"tool --urls %U", {"tool", "--urls", "<url>"}},
        {"tool --ratio=50%% %f", {"tool", "--ratio=50%", "<file>"}},
        {"tool \"say \\\\\"hi\\\\\" \\\\$HOME \\\\`x\\\\` \\\\\\\\\" %f",
         {"tool", "say \"hi\" $HOME `x` \\", "<file>"}},
        {"tool \"\" %f", {"tool", "", "<file>"}},
        {"tool \"%%f in quotes\" %f", {"tool", "%f in quotes", "<file>"}},
        {"tool %i %c %k %f", {"tool", "--icon", "tool-icon", "Text Tool", "<entry>", "<file>"}},
        {"tool %d %D %n %N %v %m %f", {"tool", "<file>"}},
        {"tool;rm -rf ~ %f", {"tool;rm", "-rf", "~", "<file>"}},
        {"tool", {"tool"}},
    };
    setMimeApps("[Default Applications]\ntext/plain=tool.desktop\n");
    for (const ExecCase& c : cases) {
        installEntry(QStringLiteral("tool.desktop"), c.exec);
        // startedCommand accepts a single call, so the previous case's launch has to be cleared
        // first.
        m_processes.clearCalls();
        EXPECT_TRUE(m_workspace.openFile(file)) << c.exec;
        QStringList expected;
        for (const QString& part : c.expected)
            expected.append(part == "<file>"    ? file
                            : part == "<url>"   ? url
                            : part == "<entry>" ? applications() + QStringLiteral("/tool.desktop")
                                                : part);
        EXPECT_EQ(startedCommand(), expected) << c.exec;
    }
}

TEST_F(WorkspaceTest, AnUnclosedQuoteStartsNothing)
{
    const QString file = m_files.filePath(QStringLiteral("a.txt"));
    write(file, "text");
    setMimeApps("[Default Applications]\ntext/plain=tool.desktop\n");
    installEntry(QStringLiteral("tool.desktop"), "\"tool %f");
    EXPECT_FALSE(m_workspace.openFile(file));
    EXPECT_TRUE(m_processes.calls().empty());
}

TEST_F(WorkspaceTest, TheDefaultComesFromMimeAppsThenAddedThenDeclaredApplications)
{
    const QString file = m_files.filePath(QStringLiteral("a.txt"));
    write(file, "x");
    installEntry(QStringLiteral("declared.desktop"), "declared %f", "text/plain;");
    installEntry(QStringLiteral("vendor/added.desktop"), "added %f");
    installEntry(QStringLiteral("removed.desktop"), "removed %f", "text/plain;");
    installEntry(QStringLiteral("preferred.desktop"), "preferred %f");
    // missing.desktop is not installed and is passed over, so preferred.desktop leads although it
    // declares no MIME type. removed.desktop declares text/plain but is struck out by the last
    // section.
    setMimeApps("[Default Applications]\ntext/plain=missing.desktop;preferred.desktop;\n"
                "[Added Associations]\ntext/plain=vendor-added.desktop;\n"
                "[Removed Associations]\ntext/plain=removed.desktop;\n");
    QStringList ids;
    for (const DesktopApplication& application : m_workspace.applicationsForFile(file))
        ids.append(application.id);
    ASSERT_GE(ids.size(), 3);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{"preferred.desktop", "vendor-added.desktop", "declared.desktop"}));
    EXPECT_FALSE(ids.contains("removed.desktop"));
    ASSERT_TRUE(m_workspace.defaultApplication(file).has_value());
    EXPECT_EQ(m_workspace.defaultApplication(file)->id, "preferred.desktop");
}

// A terminal program (vim's entry says Terminal=true) started without a terminal ends at once and shows
// nothing: it runs inside the desktop's terminal, and without one it is no choice at all.
TEST_F(WorkspaceTest, ATerminalProgramRunsInTheTerminalAndIsNoChoiceWithoutOne)
{
    const QString file = m_files.filePath(QStringLiteral("a.txt"));
    write(file, "x");
    write(applications() + QStringLiteral("/editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\nTerminal=true\n");
    installEntry(QStringLiteral("viewer.desktop"), "viewer %f");
    setMimeApps("[Default Applications]\ntext/plain=editor.desktop;viewer.desktop;\n");
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir bin;
    // Both lookups run with PATH reduced to the given folder, and the old value is put back before
    // returning so later code is unaffected.
    const auto runWithPath = [&](const QByteArray& searched) {
        qputenv("PATH", searched);
        const auto chosen = m_workspace.defaultApplication(file);
        const bool opened = m_workspace.openFile(file);
        qputenv("PATH", path);
        return std::make_pair(chosen ? chosen->id : QString(), opened);
    };
    // The folder is still empty, so editor.desktop is skipped although it is listed first.
    EXPECT_EQ(runWithPath(bin.path().toUtf8()), std::make_pair(QStringLiteral("viewer.desktop"), true));
    EXPECT_EQ(startedCommand(), (QStringList{"viewer", file}));

    const QString terminal = bin.filePath(QStringLiteral("x-terminal-emulator"));
    write(terminal, "#!/bin/sh\n");
    // A program on PATH has to be executable, which a newly written file is not.
    QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner);
    m_processes.clearCalls();
    EXPECT_EQ(runWithPath(bin.path().toUtf8()), std::make_pair(QStringLiteral("editor.desktop"), true));
    EXPECT_EQ(startedCommand(), (QStringList{terminal, "-e", "editor", file}));
}

TEST_F(WorkspaceTest, HasApplicationOnlyForAnInstalledEntry)
{
    installEntry(QStringLiteral("org.example.Mail.desktop"), "mail %u");
    installEntry(QStringLiteral("kde/mailer.desktop"), "mailer %u");
    EXPECT_TRUE(m_workspace.hasApplication(QStringLiteral("org.example.Mail.desktop")));
    EXPECT_TRUE(m_workspace.hasApplication(QStringLiteral("kde-mailer.desktop")));
    EXPECT_FALSE(m_workspace.hasApplication(QStringLiteral("org.example.Missing.desktop")));
}

TEST_F(WorkspaceTest, HelpOpensTheBundledPageAtItsAnchorInTheBrowser)
{
    QTemporaryDir book;
    write(book.filePath(QStringLiteral("pgs/topicServerConnection.html")), "<html></html>");
    installEntry(QStringLiteral("browser.desktop"), "browser %u");
    setMimeApps("[Default Applications]\ntext/html=browser.desktop\n");
    BundledHelp help(m_workspace, book.path());

    EXPECT_EQ(help.gotoPage(QStringLiteral("pgs/topicServerConnection.html"), QStringLiteral("login")), 0);
    const QString page = book.filePath(QStringLiteral("pgs/topicServerConnection.html"));
    EXPECT_EQ(startedCommand(),
              (QStringList{"browser", QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded) + "#login"}));
    // A missing page is logged once, however often its help button is pressed.
    static QStringList logged;
    // The list is static because the handler is a plain function pointer and its lambda cannot
    // capture; it is cleared since it outlives a single run of the test.
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    // Nine calls, three for each name, must leave three messages. One name climbs out of the book
    // folder and one is a folder instead of a page; both count as not found.
    for (int round = 0; round < 3; ++round)
        for (const char* missing : {"pgs/missing.html", "../outside.html", "pgs"})
            EXPECT_EQ(help.gotoPage(missing, {}), Help::FileNotFound) << missing;
    // The handler is process-wide, so the former one is restored before the test ends.
    qInstallMessageHandler(before);
    EXPECT_EQ(logged.size(), 3) << logged.join('\n').toStdString();
}
