#include "guilib/scripts/ClientScriptController.h"

#include "TransferSuite.h"
#include "guilib/transfer/PutProcessor.h"
#include "platform/QtProcesses.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gmock/gmock.h>

namespace VelLox::Test {
namespace {

using testing::ElementsAre;

// The real script controller behind the real upload processor, with real /bin/sh.
class ClientScriptsTransferTest : public TransferSuite
{
protected:
    void SetUp() override
    {
        TransferSuite::SetUp();
        platform.processes = &processes;
        // The controller install() makes, on services whose processes are real.
        Gui::GuiDavClient::ManagerFactory factory;
        factory.makeScriptController = [this](Gui::GuiDavClient& client) -> std::unique_ptr<QObject> {
            return std::make_unique<Gui::ClientScriptController>(platform, &client);
        };
        Gui::GuiDavClient::setManagerFactory(factory);
    }

    template <typename Processor> std::shared_ptr<Processor> processor()
    {
        done = false;
        auto made = std::make_shared<Processor>(*connection);
        made->setProgressWindow(sheet, true);
        made->setOnCompleteBlock([this](Gui::TaskProcessor&) { done = true; });
        return made;
    }
    Gui::ClientScriptController& controller()
    {
        auto* made = dynamic_cast<Gui::ClientScriptController*>(connection->scriptController());
        EXPECT_TRUE(made);
        return *made;
    }
    // One pre-upload definition running `script` from a local Scripts folder.
    void useScript(const std::string& script, const std::string& actions)
    {
        write(folder.path() / "Scripts/run.sh", script);
        write(folder.path() / "Scripts/a.preupload.vlscript.xml",
              "<vellox_script><script name=\"run.sh\"><p name=\"fullname\"/></script><actions>" + actions +
                  "</actions></vellox_script>");
        controller().setScriptFolder(QString::fromStdString((folder.path() / "Scripts").string()));
        controller().setScripts({Gui::ClientScriptDefinition::createWithFileName(
            QString::fromStdString((folder.path() / "Scripts/a.preupload.vlscript.xml").string()))});
    }
    QString local(const std::string& name) const
    {
        return QString::fromStdString((folder.path() / name).string());
    }
    static std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& method)
    {
        std::vector<std::string> kept;
        for (const auto& line : lines)
            if (line.rfind(method + " ", 0) == 0)
                kept.push_back(line);
        return kept;
    }
    bool loadScripts()
    {
        bool done = false;
        int result = -1;
        controller().loadScripts([&](int value) {
            done = true;
            result = value;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(20)));
        return result == 0;
    }

    Platform::QtProcesses processes;
    Platform::Services platform = services.services();
};

TEST_F(ClientScriptsTransferTest, ScriptTurnsOneFileIntoTwoWithATag)
{
    const auto destination = serverFolder("Converted");
    write(folder.path() / "report.odt", "odt");
    write(folder.path() / "out/report.pdf", "pdf");
    write(folder.path() / "out/report.txt", "txt");
    useScript("printf '> %s\\n>> %s\\n' '" + (folder.path() / "out/report.pdf").string() + "' '" +
                  (folder.path() / "out/report.txt").string() + "'\n",
              "<a return=\"OK\"><t tag=\"VELLOX:/Customer\" value=\"Converted\"/></a>");
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, {local("report.odt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_THAT(only(changes(), "PUT"),
                ElementsAre("PUT /Home/alice/Converted/report.pdf", "PUT /Home/alice/Converted/report.txt"));
    bool tagged = false;
    for (const auto& request : s_emulator->requests())
        tagged =
            tagged || (request.method == "PROPPATCH" && request.body.find("Converted") != std::string::npos &&
                       request.body.find("Customer") != std::string::npos);
    EXPECT_TRUE(tagged);
}

TEST_F(ClientScriptsTransferTest, StopSendsNothing)
{
    const auto destination = serverFolder("Stopped");
    write(folder.path() / "report.odt", "odt");
    useScript("exit 3\n", "<a scriptreturns=\"3\" return=\"STOP\"/>");
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, {local("report.odt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(only(changes(), "PUT").empty());
}

TEST_F(ClientScriptsTransferTest, AFailedLoadStopsUploadsUntilRefresh)
{
    EXPECT_TRUE(loadScripts());
    EXPECT_EQ(controller().loadState(), Gui::ClientScriptController::LoadState::Loaded);

    s_emulator->addFault({.action = "status", .path = "/VelLoxConfig/*", .status = 500, .times = 0});
    EXPECT_FALSE(loadScripts());
    s_emulator->clearFaults();
    const auto destination = serverFolder("AfterFailure");
    write(folder.path() / "a.txt", "a");
    services.alerts().answer({0});
    auto run = processor<Gui::PutProcessor>();
    run->startWithFolder(destination, {local("a.txt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(only(changes(), "PUT").empty());
    ASSERT_FALSE(services.alerts().requests().empty());
    EXPECT_EQ(services.alerts().requests().back().objectName, "scriptsNotLoadedAlert");

    s_emulator->addFault({.action = "close", .path = "/VelLoxConfig/*", .times = 0});
    EXPECT_FALSE(loadScripts());
    s_emulator->clearFaults();
    EXPECT_TRUE(loadScripts()) << "Refresh loads them again";
    auto again = processor<Gui::PutProcessor>();
    again->startWithFolder(destination, {local("a.txt")}, {}, false);
    ASSERT_TRUE(idle());
    EXPECT_THAT(only(changes(), "PUT"), ElementsAre("PUT /Home/alice/AfterFailure/a.txt"));
}

} // namespace
} // namespace VelLox::Test
