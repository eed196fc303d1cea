#pragma once

#include "../../guilib/browser/GuiSession.h"
#include "../../guilib/commands/RecordingController.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "platform/AlertBuilder.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/RecordingWorkspace.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"

#include <QMainWindow>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VelLox::Gui::Test {

// A progress sheet that only counts its runs.
class CountingSheet : public ProgressMonitor
{
public:
    void startWithTitle(const QString& title, CancelFunction cancel) override
    {
        titles << title;
        m_cancel = std::move(cancel);
    }
    void finish() override
    {
        ++finished;
        m_cancel = nullptr;
    }
    void setProgress(double, double) override {}
    void setTaskProgress(double, double) override {}
    void setTaskText(const QString& text) override { texts << text; }
    void error(const QString& error, const QString& message) override { errors << error + "\n" + message; }
    bool isVisible() const override { return false; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return false; }
    void setIndeterminate(bool) override {}

    // The sheet's Cancel button.
    void pressCancel()
    {
        if (const CancelFunction cancel = m_cancel)
            cancel();
    }

    QStringList titles;
    QStringList texts;
    QStringList errors;
    int finished = 0;

private:
    CancelFunction m_cancel;
};

// The pane's part in a command: its selection, its folder, search results or not, its sheet.
class CommandController : public RecordingController
{
    Q_OBJECT

public:
    bool showingSearchResults() const override { return searchResults; }
    // Nothing selected: the folder shown; one folder: that folder; one document: its folder.
    GuiDavFolderPtr singleCollection() const override
    {
        if (selection.isEmpty())
            return containerObject ? containerObject->asCollection() : nullptr;
        if (selection.size() != 1)
            return nullptr;
        return selection.front()->isCollection() ? selection.front()->asCollection() : selection.front()->parent();
    }
    ProgressMonitor* progressController() const override { return sheet; }
    bool addFolderTab(const GuiDavFolderPtr& folder) override
    {
        calls << "addFolderTab " + folder->baseName();
        return --tabsLeft >= 0;
    }

    bool searchResults = false;
    int tabsLeft = 100;
    ProgressMonitor* sheet = nullptr;
};

// Alice signed in on the emulator (GuiSession), a shown main window, the pane's controller over it.
class CommandSession : public GuiSession
{
protected:
    void SetUp() override
    {
        GuiSession::SetUp();
        PreferenceController::setDefaults(&services.userDefaults(), &services.workspace());
        PreferenceController::setApplyToAllSetting(0);
        // Inside the offscreen screen, so that nothing placed at its edges is moved back onto it.
        window.resize(640, 420);
        window.show();
        controller.client = gui.get();
        controller.window = &window;
        controller.sheet = &sheet;
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        GuiSession::TearDown();
        PreferenceController::setDefaults(nullptr);
    }

    // Another interface connection to the emulator, on these platform services.
    std::unique_ptr<GuiDavClient> signedIn(const QString& login, const Platform::Services& platform)
    {
        auto made = std::make_unique<GuiDavClient>(platform);
        made->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, login, login, false, false, false);
        made->client()->setServices(DavClient::ClientServices::create());
        made->startTask(DavClient::LoginTask::create(made->client()));
        EXPECT_TRUE(made->nonBlockingWaitAllWithWarnAfter(20));
        return made;
    }
    // The object at a server path, read with every folder on its way (the folders' children read).
    GuiDavObjectPtr read(const std::string& path) { return read(*gui, path); }
    static GuiDavObjectPtr read(GuiDavClient& on, const std::string& path)
    {
        const auto object = [&on](const std::string& at) { return on.davObjectFromUrl(QString::fromStdString(at)); };
        std::string walked = "/";
        on.ensureChildUpdate(object(walked));
        std::string rest = path.substr(1);
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            walked += rest.substr(0, slash == std::string::npos ? rest.size() : slash + 1);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            if (walked.back() == '/')
                on.ensureChildUpdate(object(walked));
        }
        return object(path);
    }
    void select(const std::vector<std::string>& paths)
    {
        controller.selection.clear();
        for (const auto& path : paths)
            controller.selection << read(path);
    }
    // Runs the command and waits for the job queue and the completion it posts.
    void run(GuiAction& command)
    {
        command.invoke();
        settle();
        VelLox::Test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        settle();
    }
    // Whether the server holds an object at the path.
    static bool exists(const std::string& path)
    {
        return std::filesystem::exists(s_emulator->repository() / "tree" / path.substr(1));
    }
    // "METHOD target" of the changing requests since the log was cleared.
    static std::vector<std::string> changes()
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            if (request.method != "PROPFIND" && request.method != "BPROPFIND" && request.method != "OPTIONS" &&
                request.method != "HEAD" && request.method != "REPORT" && request.method != "GET")
                lines.push_back(request.method + " " + request.target);
        return lines;
    }
    static Platform::AlertAnswer press(int button, bool checked = false)
    {
        Platform::AlertAnswer answer;
        answer.button = button;
        answer.checked = checked;
        return answer;
    }
    VelLox::Test::ScriptedAlerts& alerts() { return services.alerts(); }
    QStringList askedTitles() const
    {
        QStringList titles;
        for (const auto& request : const_cast<CommandSession*>(this)->services.alerts().requests())
            titles << request.title;
        return titles;
    }
    // The alert as the user sees it, grabbed to a PNG of that name.
    static void grabAlert(const Platform::AlertRequest& request, const QString& name)
    {
        auto box = Platform::AlertBuilder::build(request, nullptr);
        EXPECT_FALSE(VelLox::Test::grabToPng(box.get(), name).isEmpty());
    }

    QMainWindow window;
    CommandController controller;
    CountingSheet sheet;
};

} // namespace VelLox::Gui::Test
