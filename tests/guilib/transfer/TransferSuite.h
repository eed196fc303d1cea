#pragma once

#include "guilib/ConnectionSuite.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/tasks/TaskProcessor.h"
#include "guilib/transfer/CheckinTagPrompt.h"
#include "guilib/transfer/FakeScripts.h"
#include "platform/AlertBuilder.h"
#include "platform/Alerts.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/RecordingWorkspace.h"

#include <QMessageBox>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace VelLox::Test {

// The user's answer: the button pressed, the box ticked.
inline Platform::AlertAnswer press(int button, bool checked = false)
{
    Platform::AlertAnswer answer;
    answer.button = button;
    answer.checked = checked;
    return answer;
}

// A progress sheet that writes down what it is told; its error alert records the error and returns.
class RecordingSheet : public Gui::ProgressMonitor
{
public:
    void startWithTitle(const QString& title, CancelFunction cancel) override
    {
        calls.push_back("start " + title);
        m_cancel = std::move(cancel);
        m_visible = true;
    }
    void finish() override
    {
        calls.push_back("finish");
        m_cancel = nullptr;
        m_visible = false;
    }
    void setProgress(double, double) override {}
    void setTaskProgress(double, double) override {}
    void setTaskText(const QString& text) override { texts.push_back(text); }
    void setCountText(const QString& text) override { counts.push_back(text); }
    void error(const QString& error, const QString& message) override
    {
        errors.push_back(error + "\n" + message);
    }
    bool isVisible() const override { return m_visible; }
    QWidget* window() const override { return nullptr; }
    bool indeterminate() const override { return m_indeterminate; }
    void setIndeterminate(bool indeterminate) override { m_indeterminate = indeterminate; }
    void pressCancel()
    {
        if (const CancelFunction cancel = m_cancel)
            cancel();
    }

    QStringList calls;
    QStringList texts;
    QStringList counts;
    QStringList errors;

private:
    CancelFunction m_cancel;
    bool m_visible = false;
    bool m_indeterminate = false;
};

// The logged-in connection of ConnectionSuite with the preferences on the test's store, a sheet, and the
// requests that change or fetch content read from the emulator's log.
class TransferSuite : public ConnectionSuite
{
protected:
    void SetUp() override
    {
        Gui::GuiDavClient::ManagerFactory factory;
        factory.makeScriptController = [this](Gui::GuiDavClient&) -> std::unique_ptr<QObject> {
            auto made = std::make_unique<FakeScripts>();
            scripts = made.get();
            return made;
        };
        Gui::GuiDavClient::setManagerFactory(factory);
        ConnectionSuite::SetUp();
        Gui::PreferenceController::setDefaults(&services.userDefaults(), &services.workspace());
        Gui::PreferenceController::setApplyToAllSetting(0);
        s_emulator->clearRequests();
    }
    void TearDown() override
    {
        Gui::PreferenceController::setDefaults(nullptr);
        connection.reset();
        Gui::GuiDavClient::setManagerFactory({});
        ConnectionSuite::TearDown();
    }

    // "METHOD target" of the requests since the last clear, reads and logins left out.
    static std::vector<std::string> changes()
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests()) {
            if (request.method == "PROPFIND" || request.method == "BPROPFIND" ||
                request.method == "OPTIONS" || request.method == "HEAD" || request.method == "REPORT")
                continue;
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }
    Gui::GuiDavObjectPtr object(const std::string& path)
    {
        return connection->davObjectFromUrlIfExists(QString::fromStdString(path));
    }
    static void write(const std::filesystem::path& path, const std::string& content)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool idle()
    {
        return waitUntil([&] { return done; }) && queueIdle();
    }

    // A server folder of the test's own below alice's home, read into the cache.
    Gui::GuiDavFolderPtr serverFolder(const std::string& name);
    // A document in the folder, checked out to alice into its working path.
    Gui::GuiDavObjectPtr checkedOut(const Gui::GuiDavFolderPtr& parent, const std::string& name,
                                    const std::string& content);
    // Runs the script controller into being so that `scripts` is set.
    FakeScripts& fakeScripts()
    {
        connection->scriptController();
        return *scripts;
    }

    // The alert as the user sees it, grabbed to a PNG of that name.
    static void grabAlert(const Platform::AlertRequest& request, const QString& name)
    {
        auto box = Platform::AlertBuilder::build(request, nullptr);
        EXPECT_FALSE(grabToPng(box.get(), name).isEmpty());
    }

    // The working path of a server object.
    std::filesystem::path workingCopy(const Gui::GuiDavObjectPtr& object) const;
    // The processor reports to the sheet; its completion sets `finished` and `done`.
    void observe(Gui::TaskProcessor& processor);
    // A tag question that records the file texts, is cancelled `cancelTags` times, then answers with the
    // comment.
    Gui::CheckinTagPrompt tagPrompt(const std::string& comment);

    FakeScripts* scripts = nullptr;
    bool finished = false;
    QStringList tagRequests;
    int cancelTags = 0;
    std::shared_ptr<RecordingSheet> sheet = std::make_shared<RecordingSheet>();
    bool done = false;
};

} // namespace VelLox::Test
