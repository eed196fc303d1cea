#pragma once

#include "app/connection/ConnectDialogController.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/connection/ServerList.h"
#include "davclient/client/ClientConfig.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PreferenceController.h"
#include "platform/Alerts.h"
#include "platform/IniUserDefaults.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/ScriptedAlerts.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QtWidgets/QMainWindow>

#include <filesystem>
#include <functional>
#include <optional>

namespace VelLox::App::Test {

// Alerts answered by the script, with a hook that runs while an alert of a given name is on screen.
class HookedAlerts : public Platform::Alerts
{
public:
    explicit HookedAlerts(VelLox::Test::ScriptedAlerts& script) : m_script(script) {}

    Platform::AlertAnswer run(const Platform::AlertRequest& request) override
    {
        if (m_hook && request.objectName == m_hookName) {
            auto hook = std::move(m_hook);
            m_hook = nullptr;
            hook();
        }
        return m_script.run(request);
    }
    void runSheet(QWidget* parent, const Platform::AlertRequest& request, Completion completion) override
    {
        m_script.runSheet(parent, request, std::move(completion));
    }
    void whileOpen(const QString& objectName, std::function<void()> hook)
    {
        m_hookName = objectName;
        m_hook = std::move(hook);
    }

private:
    VelLox::Test::ScriptedAlerts& m_script;
    QString m_hookName;
    std::function<void()> m_hook;
};

// The platform services, the threaded centre, the keyring adapter, the preferences and the server list as
// the application sets them up, a main window for the sheet, and the sheet.
class LoginFixture : public VelLox::Test::EmulatorSuite
{
protected:
    LoginFixture()
    {
        std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "VelLox");
        m_test.threadedNotificationCenter = &m_center;
        Gui::PreferenceController::setDefaults(&m_test.userDefaults());
        DavClient::ClientConfig::setSecretStore(m_store);
        m_services = m_test.services();
        m_services.alerts = &m_alerts;
        m_list.emplace(m_services);
        m_window.resize(900, 600);
        m_sheet.emplace(m_services, *m_list, m_store, &m_window);
    }
    ~LoginFixture() override
    {
        m_sheet.reset();
        m_list.reset();
        DavClient::ClientConfig::setSecretStore(nullptr);
        Gui::PreferenceController::setDefaults(nullptr);
        s_emulator->clearFaults();
    }

    template <typename T> T* field(const char* name) const
    {
        return m_sheet->findChild<T*>(QString::fromLatin1(name));
    }
    // A new entry for the emulator (plain HTTP, its port) in the given kind.
    void fillNewEntry(const QString& name, int kind, const QString& login, const QString& password,
                      std::uint16_t port = 0);
    // Presses Connect and waits until the sheet has ended or is back in its interactive state.
    void connectAndWait();
    bool ended() const { return m_returnCode.has_value(); }
    void openNew();
    // The alert titles asked so far.
    QStringList alertTitles();
    // The user presses the alert button at `index`.
    void answerAlert(int index) { m_test.alerts().answer({index, false, {}}); }
    // Every login to the sample server shows its welcome message first.
    void answerWelcome() { answerAlert(0); }
    static VelLox::Test::Emulator::Fault stall(double seconds, int times);

    VelLox::Test::TestServices m_test;
    Platform::ThreadedNotificationCenter m_center{m_test.mainThread(), m_test.modalGate()};
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>(m_test.keychain());
    HookedAlerts m_alerts{m_test.alerts()};
    Platform::Services m_services;
    std::optional<ServerList> m_list;
    QMainWindow m_window;
    std::optional<ConnectDialogController> m_sheet;
    std::optional<int> m_returnCode;
};

} // namespace VelLox::App::Test
