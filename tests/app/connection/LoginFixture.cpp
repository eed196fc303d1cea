/*
 * Works the log-in sheet as a user would for the tests derived from this fixture: it opens the
 * sheet, fills in an entry for the local emulator, presses Connect and reads back the alerts. The
 * callback given to the sheet stores the end code in m_returnCode, which ended() tests. Both
 * openNew and connectAndWait clear it first, so an earlier code is not taken for a new one.
 */
#include "app/connection/LoginFixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace VelLox::App::Test {

void LoginFixture::openNew()
{
    m_returnCode.reset();
    // The sheet opens for a new entry in the form it would show; automatic log-in needs a saved one.
    m_sheet->showWindowWithServer(nullptr,
                                  [this](ConnectDialogController&, int code) { m_returnCode = code; });
}

void LoginFixture::fillNewEntry(const QString& name, int kind, const QString& login, const QString& password,
                                std::uint16_t port)
{
    openNew();
    m_sheet->setAuthenticationType(kind);
    field<QLineEdit>("nameField")->setText(name);
    field<QLineEdit>("hostField")->setText(QStringLiteral("127.0.0.1"));
    field<QLineEdit>("loginField")->setText(login);
    field<QLineEdit>("passwordField")->setText(password);
    auto* ssl = field<QCheckBox>("sslBox");
    if (ssl->isChecked())
        ssl->click();
    // Unticking SSL can rewrite the port, and setChecked emits no clicked signal, so the slot is
    // called by hand and the port text goes in last.
    field<QCheckBox>("defaultPortBox")->setChecked(false);
    m_sheet->onDefPortTick();
    field<QLineEdit>("portField")->setText(QString::number(port ? port : s_emulator->port()));
}

void LoginFixture::connectAndWait()
{
    m_returnCode.reset();
    auto* connect = field<QPushButton>("connectButton");
    ASSERT_TRUE(connect->isEnabled());
    connect->click();
    // An open host field means the attempt failed and the sheet takes input again.
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return ended() || field<QLineEdit>("hostField")->isEnabled(); },
                                        std::chrono::seconds(30)));
}

QStringList LoginFixture::alertTitles()
{
    QStringList titles;
    for (const auto& request : m_test.alerts().requests())
        titles << request.title;
    return titles;
}

} // namespace VelLox::App::Test

namespace VelLox::App::Test {

VelLox::Test::Emulator::Fault LoginFixture::stall(double seconds, int times)
{
    VelLox::Test::Emulator::Fault fault;
    fault.action = "stall";
    fault.method = "OPTIONS";
    fault.seconds = seconds;
    fault.times = times;
    return fault;
}

} // namespace VelLox::App::Test
