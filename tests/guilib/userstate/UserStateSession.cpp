/*
 * Starts the emulated server once for a suite and gives a test its own platform services and a
 * connection that has gone through the login task. The static helpers send requests on a
 * connection the caller passes in, so a test can change the server's content as one user while it
 * watches another. Two more helpers read the emulator's request log, which SetUp empties after
 * login so that a test sees its own traffic. The order in setting up and tearing down matters,
 * because the connection works with the preferences and services around it.
 */
#include "guilib/userstate/UserStateSession.h"

#include "common/ByteSource.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientMOVE.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/ClientServices.h"
#include "davclient/tasks/LoginTask.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/prefs/PreferenceController.h"
#include "netlib/URL.h"
#include "platform/IniUserDefaults.h"
#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "qtsupport/ScriptedAlerts.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace VelLox::Gui {

// The centre is built from parts of the test services, so `test` has to stay declared before
// `center` in the struct.
StatePlatforms::StatePlatforms() : center(test.mainThread(), test.modalGate())
{
    // Just the address is stored. It has to be set before a connection is made from these
    // services, or that connection would not post through this centre.
    test.threadedNotificationCenter = &center;
}

StatePlatforms::~StatePlatforms()
{
    // Runs when the fixture is destroyed, after the test body and TearDown, so alerts raised
    // during teardown are covered too.
    EXPECT_TRUE(test.alerts().allAnswered());
}

void UserStateSession::SetUpTestSuite()
{
    // Static, so that the folder and its users.json outlive this function; the options hold the
    // file's path.
    static const VelLox::Test::TempDir folder("vellox-userstate");
    std::string users = VelLox::Test::readFile(VelLox::Test::sourceDir() + "/tests/emulator/sample/users.json");
    const std::string more =
        R"({"login": "carol", "password": "carol", "fullName": "carol", "groups": ["Staff"], "level": 1,
            "authentication": 3},
           {"login": "archer", "password": "archer", "fullName": "Alice Archer", "groups": ["Staff"],
            "level": 1, "authentication": 3},
        )";
    const auto at = users.find("\"users\": [");
    // The new entries go right behind the opening bracket and end in a comma, so they join onto
    // the first user of the sample. This needs a sample with at least one user and with the key
    // spelled exactly as searched for.
    users.insert(users.find('[', at) + 1, more);
    const auto file = folder.write("users.json", users);
    VelLox::Test::Emulator::Options options;
    options.users = file;
    startEmulator(options);
}

void UserStateSession::SetUp()
{
    // Set before connecting, so that the preferences are in place while the connection is made.
    PreferenceController::setDefaults(&platforms.test.userDefaults());
    connection = connect("alice");
    // Drops the login's own requests, so that count() and sent() begin with what the test does.
    s_emulator->clearRequests();
}

void UserStateSession::TearDown()
{
    // Faults go first, so that a failure planned by the test meets neither the closing connection
    // nor the next test's login. The preferences are taken away after the connection is gone.
    s_emulator->clearFaults();
    connection.reset();
    PreferenceController::setDefaults(nullptr);
}

std::unique_ptr<GuiDavClient> UserStateSession::connect(const QString& login)
{
    return connect(login, platforms.test.services());
}

std::unique_ptr<GuiDavClient> UserStateSession::connect(const QString& login,
                                                        const Platform::Services& services)
{
    auto made = std::make_unique<GuiDavClient>(services);
    // The login doubles as the password, so this works for users whose two values are the same, as
    // with the two added above.
    made->setHost("127.0.0.1", "Emulator", s_emulator->port(), 0, login, login, false, false, false);
    made->client()->setServices(DavClient::ClientServices::create());
    made->startTask(DavClient::LoginTask::create(made->client()));
    // These expectations record a failure but do not stop, so the caller gets a connection object
    // even when the login did not succeed.
    EXPECT_TRUE(made->nonBlockingWaitAllWithWarnAfter(10));
    EXPECT_TRUE(made->isConnected());
    return made;
}

namespace {

Net::URL urlOf(GuiDavClient& as, const std::string& path)
{
    // Works on a copy of the connection's URL, which keeps host and port and swaps the path.
    Net::URL url = as.client()->getURL();
    url.setPath(path);
    return url;
}

} // namespace

void UserStateSession::put(GuiDavClient& as, const std::string& path, const std::string& content)
{
    // One byte more than the content is allocated, but the source is told the real size, so the
    // extra byte is not sent.
    std::shared_ptr<unsigned char[]> bytes(new unsigned char[content.size() + 1]);
    std::copy(content.begin(), content.end(), bytes.get());
    DavClient::ClientPUT::send(as.client()->getConnection(), urlOf(as, path),
                               std::make_shared<ByteSource>(bytes, content.size()), nullptr);
    // Comes after the PUT because the document has to exist before it can be put under version
    // control.
    DavClient::ClientVERSIONCONTROL::send(as.client()->getConnection(), urlOf(as, path));
}

void UserStateSession::checkOut(GuiDavClient& as, const std::string& path)
{
    DavClient::ClientCHECKOUT::send(as.client()->getConnection(), urlOf(as, path));
}

void UserStateSession::checkIn(GuiDavClient& as, const std::string& path)
{
    DavClient::ClientCHECKIN::send(as.client()->getConnection(), urlOf(as, path));
}

void UserStateSession::mkcol(GuiDavClient& as, const std::string& path)
{
    DavClient::ClientMKCOL::send(as.client()->getConnection(), urlOf(as, path));
}

void UserStateSession::move(GuiDavClient& as, const std::string& from, const std::string& to)
{
    DavClient::ClientMOVE::send(as.client()->getConnection(), urlOf(as, from), urlOf(as, to));
}

void UserStateSession::remove(GuiDavClient& as, const std::string& path)
{
    try {
        DavClient::ClientDELETE::send(as.client()->getConnection(), urlOf(as, path));
    } catch (const std::exception&) {
        // Not there: nothing to remove.
    }
}

QString UserStateSession::idOf(GuiDavClient& as, const std::string& path)
{
    // Starting at size() - 2 skips a closing slash, so a folder path also yields its parent. That
    // parent is then read, which puts the object into the cache for the lookup; an object that is
    // not found gives an empty id.
    const auto slash = path.rfind('/', path.size() - 2);
    read(as, path.substr(0, slash + 1));
    const auto object = as.davObjectFromUrl(QString::fromStdString(path));
    return object ? object->velloxID() : QString();
}

void UserStateSession::read(GuiDavClient& as, const std::string& folder)
{
    const auto refresh = as.client()->getRefreshManager();
    // The returned folder is not used. What counts is that the cache is filled, since
    // davObjectFromUrl is asked right after this.
    refresh->getFolder(UrlName(folder), true);
}

int UserStateSession::count(const std::string& method)
{
    int n = 0;
    for (const auto& request : s_emulator->requests())
        n += request.method == method && request.status != 401;
    return n;
}

std::vector<std::string> UserStateSession::sent()
{
    std::vector<std::string> lines;
    for (const auto& request : s_emulator->requests())
        if (request.status != 401)
            lines.push_back(request.method + " " + request.target);
    return lines;
}

} // namespace VelLox::Gui
