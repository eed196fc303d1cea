// The client scripts of the open connection are read at login and again by Refresh: after a failed load,
// which stops every upload, Refresh is what the user is told to use.

#include "app/shell/MainWindowSuite.h"

#include "guilib/bridge/GuiDavClient.h"
#include "guilib/scripts/ClientScriptController.h"

#include <gtest/gtest.h>

namespace VelLox::App::Test {
namespace {

using namespace std::chrono_literals;
using Gui::ClientScriptController;

class RefreshScriptsTest : public MainWindowSuite
{
protected:
    RefreshScriptsTest() : m_savedFactory(Gui::GuiDavClient::managerFactory())
    {
        // As the application sets up every connection.
        ClientScriptController::install();
        window();
    }
    ~RefreshScriptsTest() override { Gui::GuiDavClient::setManagerFactory(m_savedFactory); }

    ClientScriptController* scripts()
    {
        const auto server = m_window->selectedServer();
        return server ? qobject_cast<ClientScriptController*>(server->scriptController()) : nullptr;
    }
    bool scriptsLoadState(ClientScriptController::LoadState state)
    {
        return VelLox::Test::waitUntil([&] { return scripts() && scripts()->loadState() == state; }, 30s);
    }

    Gui::GuiDavClient::ManagerFactory m_savedFactory;
};

TEST_F(RefreshScriptsTest, RefreshReadsTheScriptsAgainAfterAFailedLoad)
{
    VelLox::Test::Emulator::Fault failing;
    failing.path = "/VelLoxConfig/Scripts*";
    failing.status = 500;
    failing.times = 0;
    s_emulator->addFault(failing);
    login();
    ASSERT_TRUE(scriptsLoadState(ClientScriptController::LoadState::Failed));

    s_emulator->clearFaults();
    m_window->dispatch(QStringLiteral("onRefresh"));
    EXPECT_TRUE(scriptsLoadState(ClientScriptController::LoadState::Loaded));
}

} // namespace
} // namespace VelLox::App::Test
