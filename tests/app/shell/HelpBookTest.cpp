#include "guilib/bridge/GotoHelpPage.h"
#include "platform/BundledHelp.h"
#include "platform/QtServices.h"
#include "qtsupport/RecordingWorkspace.h"
#include "support/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

using Platform::QtServices;

// What every Help button of the built client opens: the book the build put beside the client has each page.
TEST(HelpBook, TheBuiltClientFindsEveryPageItsWindowsOpen)
{
    const QString folder = QtServices::helpBookFolderFor(QStringLiteral(VELLOX_CLIENT_DIR));
    EXPECT_EQ(folder, QStringLiteral(VELLOX_CLIENT_DIR "/help"));
    VelLox::Test::RecordingWorkspace workspace;
    Platform::BundledHelp help(workspace, folder);
    for (const auto page : Gui::GotoHelpPage::pages) {
        const QString path = QString::fromLatin1(page.data(), qsizetype(page.size()));
        EXPECT_EQ(help.gotoPage(path, QString()), 0) << path.toStdString();
    }
    EXPECT_EQ(help.gotoPage(QStringLiteral("index.html"), QString()), 0);
    EXPECT_EQ(workspace.calls.size(), qsizetype(Gui::GotoHelpPage::pages.size() + 1));
}

// Installed, the book is under share/ beside bin/; a client with no book anywhere looks beside itself.
TEST(HelpBook, AnInstalledClientFindsItsBookUnderShare)
{
    VelLox::Test::TempDir root;
    const QString prefix = QString::fromStdString(root.path().string());
    ASSERT_TRUE(QDir(prefix).mkpath("bin"));
    EXPECT_EQ(QtServices::helpBookFolderFor(prefix + "/bin"), prefix + "/bin/help");
    ASSERT_TRUE(QDir(prefix).mkpath("share/vellox/help"));
    QFile index(prefix + "/share/vellox/help/index.html");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    EXPECT_EQ(QtServices::helpBookFolderFor(prefix + "/bin"), prefix + "/share/vellox/help");
}

} // namespace
} // namespace VelLox::App
