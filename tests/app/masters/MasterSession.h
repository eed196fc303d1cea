/*
 * Common ground for the tests of master documents, built on a GUI session. SetUp points the shared
 * preferences at this test's services and has the destination folder loaded; TearDown detaches the
 * preferences again. The helpers create master files, minimal docx contents and a default
 * application, so a derived fixture only has to build its controller after this SetUp and release
 * it before this TearDown.
 */
#pragma once

#include "app/masters/DocumentTemplatesController.h"

#include "davclient/client/ClientHEAD.h"
#include "guilib/browser/GuiSession.h"
#include "netlib/HttpClientConnection.h"
#include "guilib/commands/RecordingController.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/RecordingWorkspace.h"
#include "support/docx/DocxPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <filesystem>

namespace VelLox::App::Test {

// A signed-in session with a main window, a recording controller on the test's own folder, the
// preferences on the test's defaults, and helpers that lay out masters in the local mirror.
class MasterSession : public Gui::Test::GuiSession
{
protected:
    void SetUp() override
    {
        // Comes first, as the steps below use the gui session and the base folder.
        GuiSession::SetUp();
        Gui::PreferenceController::setDefaults(&services.userDefaults(), &services.workspace());
        window.resize(900, 650);
        controller.client = gui.get();
        controller.window = &window;
        controller.searchResults = false;
        destination = folder(base);
        gui->ensureBasicUpdate(destination);
        controller.containerObject = destination;
    }
    void TearDown() override
    {
        // The preferences hold pointers to this test's services, so they are cleared before the
        // session goes.
        Gui::PreferenceController::setDefaults(nullptr);
        GuiSession::TearDown();
    }

    // Writes a file below `root` (made with its folders); returns its path.
    static QString writeFile(const QString& root, const QString& relative, const QByteArray& content = "x")
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening for writing truncates, so writing the same relative path again replaces a master
        // laid out earlier.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
        return path;
    }
    static QByteArray docx(const std::string& body)
    {
        // The builder writes to a path, so the bytes take a detour through a temporary file. The
        // process id in its name keeps test programs that run side by side apart.
        const auto path = std::filesystem::temp_directory_path() /
                          ("vellox-master-" + std::to_string(::getpid()) + ".docx");
        VelLox::Test::DocxBuilder().body(body).write(path);
        QFile file(QString::fromStdString(path.string()));
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        std::filesystem::remove(path);
        return bytes;
    }
    static std::string paragraph(const std::string& text)
    {
        // The text goes in unescaped, so a caller must write & or < as XML entities. The space
        // attribute keeps leading and trailing blanks.
        return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    }
    // Server changes only an administrator may make (the configuration folder).
    void asAdmin(const std::function<void()>& work)
    {
        // Swaps the member itself, so whatever work() sends over connection goes out as the
        // administrator; the user's connection is put back afterwards.
        const auto alice = connection;
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(url(""), "admin", "admin", true);
        DavClient::ClientHEAD::send(connection, url(""));
        work();
        connection = alice;
    }
    void useApplication(const QString& name)
    {
        // Replaces the whole list, leaving one application. A second call therefore switches the
        // default, as from LibreOffice Writer to Microsoft Word, and does not add a choice.
        services.workspace().applications = {{QStringLiteral("writer.desktop"), name, QStringLiteral("writer %U"),
                                              QStringLiteral("/usr/share/applications/writer.desktop")}};
    }

    QWidget window;
    Gui::Test::RecordingController controller;
    Gui::GuiDavFolderPtr destination;
};

} // namespace VelLox::App::Test
