#pragma once

#include "platform/Services.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/TestServices.h"
#include "support/EmulatorSuite.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <string>

namespace VelLox::Gui {

class GuiDavClient;

// Platform services with the threaded centre connections post through.
struct StatePlatforms
{
    StatePlatforms();
    ~StatePlatforms();

    Test::TestServices test;
    Platform::ThreadedNotificationCenter center;
};

// The emulator with two more users ("carol", whose full name is her login, and "archer", who shares
// alice's full name "Alice Archer"), and for each test a connection logged in as alice on the test's
// platform services.
class UserStateSession : public Test::EmulatorSuite
{
protected:
    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // A connection logged in through the login task, on `services` (the test's own when not given).
    std::unique_ptr<GuiDavClient> connect(const QString& login);
    std::unique_ptr<GuiDavClient> connect(const QString& login, const Platform::Services& services);

    // Requests straight on a connection, outside the code under test; they raise on failure. A document
    // put is under version control.
    static void put(GuiDavClient& as, const std::string& path, const std::string& content);
    static void checkOut(GuiDavClient& as, const std::string& path);
    static void checkIn(GuiDavClient& as, const std::string& path);
    static void mkcol(GuiDavClient& as, const std::string& path);
    static void move(GuiDavClient& as, const std::string& from, const std::string& to);
    // DELETE, its failure ignored.
    static void remove(GuiDavClient& as, const std::string& path);
    // The id of a server object, read now.
    static QString idOf(GuiDavClient& as, const std::string& path);
    // The path's object read into the connection's cache, with its folder's children.
    static void read(GuiDavClient& as, const std::string& folder);
    // How many requests of the method the emulator answered since the log was last cleared; a 401
    // challenge does not count.
    static int count(const std::string& method);
    // "METHOD target" of every answered request other than a 401 challenge, in order.
    static std::vector<std::string> sent();

    StatePlatforms platforms;
    std::unique_ptr<GuiDavClient> connection;
};

} // namespace VelLox::Gui
