/*
 * Exercises the saved server list against a real settings folder and an in-memory keyring. The
 * fixture empties the folder, installs the notification centre and the secret store, and records
 * what the list posts. The tests then edit through ServerList and compare its connection objects
 * with the entries read back through ClientConfig, the keyring and the recorded notices.
 * Persistence is shown by letting one list go out of scope and building a second over the same
 * services. The secret store is set through a static call, so each fixture installs its own and
 * withdraws it at the end.
 */
#include "app/connection/ServerList.h"
#include "app/connection/KeychainSecretStore.h"
#include "app/connection/ServerListNotification.h"

#include "davclient/client/ClientConfig.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/MemoryKeychain.h"
#include "qtsupport/TestServices.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace VelLox::App {
namespace {

namespace fs = std::filesystem;
using DavClient::ClientConfig;
using Gui::GuiDavClient;

// XDG_DATA_HOME has to be set, since a path cannot be built from a null pointer, and has to name a
// scratch directory, because the fixture deletes the folder returned here with all its contents.
fs::path appFolder()
{
    return fs::path(std::getenv("XDG_DATA_HOME")) / "VelLox";
}

// The services, the threaded centre and the keyring adapter the application installs before the list is
// read; records every add and remove notification as "+name" or "-name".
class ServerListTest : public testing::Test
{
protected:
    ServerListTest()
    {
        // Entries left by an earlier test would be loaded by the next list, so the folder goes
        // before a test body can construct one.
        fs::remove_all(appFolder());
        m_test.threadedNotificationCenter = &m_center;
        ClientConfig::setSecretStore(m_store);
        for (const auto& [name, sign] : {std::pair{ServerList::EVENT_addServer(), QStringLiteral("+")},
                                         std::pair{ServerList::EVENT_delServer(), QStringLiteral("-")}}) {
            // One observer object serves both notifications, which lets a single removeObserver
            // call end them. The sign is captured by value because the pair it comes from ends
            // with the loop.
            m_center.addObserver(
                &m_observer,
                [this, sign](const Platform::Notification& notification) {
                    auto* posted = qobject_cast<ServerListNotification*>(notification.object.data());
                    // A failed assertion returns from this lambda and not from the test, but it
                    // keeps the null pointer from being used below.
                    ASSERT_NE(posted, nullptr);
                    m_notified.push_back(sign + posted->server()->connectionName());
                    m_notifiedLists.push_back(posted->serverList());
                },
                name, nullptr);
        }
    }
    ~ServerListTest() override
    {
        // The callbacks hold this fixture's address, so they are taken off before its members are
        // destroyed.
        m_center.removeObserver(&m_observer);
        // The store was built on this test's keychain; ClientConfig must let go of it before
        // m_test is destroyed.
        ClientConfig::setSecretStore(nullptr);
    }

    // Entries made here share host, port and login, so the name alone tells them apart. The true
    // after remember asks for a secure connection, which is why the keyring account in the
    // password test starts with https.
    std::shared_ptr<GuiDavClient> add(ServerList& list, const QString& name, bool remember = true,
                                      const QString& password = QStringLiteral("secret"))
    {
        return list.addHost(QStringLiteral("dms.example"), name, 3984, 2, QStringLiteral("alice"), password,
                            remember, true, false);
    }

    // The connection names of the stored file, in stored order.
    static QStringList storedNames()
    {
        QStringList names;
        // A fresh ClientConfig bypasses the list under test, so the names show what was saved and
        // not what the list holds in memory.
        const auto config = ClientConfig::create();
        for (const auto& entry : *config)
            names << QString::fromStdString(entry->getConnectionName());
        return names;
    }

    static QStringList names(const ServerList& list)
    {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names << list.objectAtIndex(i)->connectionName();
        return names;
    }

    // Declared first because the centre and the store below are built from its main thread, modal
    // gate and keychain; being destroyed last, it also outlives them.
    VelLox::Test::TestServices m_test;
    Platform::ThreadedNotificationCenter m_center{m_test.mainThread(), m_test.modalGate()};
    std::shared_ptr<KeychainSecretStore> m_store = std::make_shared<KeychainSecretStore>(m_test.keychain());
    QObject m_observer;
    QStringList m_notified;
    std::vector<ServerList*> m_notifiedLists;
};

TEST_F(ServerListTest, StoredEntriesBecomeConnectionObjectsInStoredOrder)
{
    {
        // This list lives in its own scope, so the second one has to get its entries from storage.
        ServerList list(m_test.services());
        list.addHost(QStringLiteral("dms.example/vellox/"), QStringLiteral("Office"), 4000, 4,
                     QStringLiteral("alice"), QStringLiteral("pw"), true, true, true,
                     QStringLiteral("AB:CD"));
        list.addHost(QStringLiteral("plain.example"), QStringLiteral("Lab"), 3983, 0, {}, {}, false, false,
                     false);
    }
    ServerList list(m_test.services());
    ASSERT_EQ(names(list), (QStringList{"Office", "Lab"}));
    const auto office = list.objectAtIndex(0);
    EXPECT_EQ(office->serverName(), "dms.example");
    EXPECT_EQ(office->client()->getURL().toString(), "https://dms.example:4000/vellox/");
    EXPECT_EQ(office->port(), 4000);
    EXPECT_EQ(office->authType(), 4);
    EXPECT_EQ(office->login(), "alice");
    EXPECT_EQ(office->password(), "pw");
    EXPECT_TRUE(office->rememberPassword());
    EXPECT_TRUE(office->isSecure());
    EXPECT_TRUE(office->client()->getConnection()->allowsInsecure());
    EXPECT_EQ(office->certificateFingerprint(), "AB:CD");
    const auto lab = list.objectAtIndex(1);
    EXPECT_EQ(lab->port(), 3983);
    EXPECT_FALSE(lab->isSecure());
    EXPECT_FALSE(lab->rememberPassword());
    EXPECT_EQ(lab->certificateFingerprint(), "");
}

struct EditCase
{
    const char* name;
    // "+Name" saves an entry, "-Name" removes the connection object of that name.
    std::vector<QString> steps;
    QStringList stored;
    QStringList objects;
};

class ServerListEdits : public ServerListTest, public testing::WithParamInterface<EditCase>
{
};

// Saving replaces by exact name and moves the entry to the end; every save and removal is announced.
TEST_P(ServerListEdits, StoredListObjectsAndNotificationsAgree)
{
    const EditCase& c = GetParam();
    ServerList list(m_test.services());
    QStringList expectedNotices;
    for (const QString& step : c.steps) {
        // The first character is the action and the rest the name: "+Srv" saves "Srv".
        const QString name = step.mid(1);
        if (step.startsWith(u'+'))
            add(list, name);
        else
            list.removeServer(list.getServerWithName(name));
        // The observer writes its notices in the same notation as the steps, so the steps
        // themselves are the expected notices.
        expectedNotices << step;
    }
    EXPECT_EQ(storedNames(), c.stored);
    EXPECT_EQ(names(list), c.objects);
    EXPECT_EQ(m_notified, expectedNotices);
    for (ServerList* notified : m_notifiedLists)
        EXPECT_EQ(notified, &list);
}

// In the first case the third step replaces A and appends it, so A, B becomes B, A; its notices
// are +A, +B, +A, with no -A for the replaced object. "Srv" and "SRV" differ as saved names, so
// both stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerListEdits,
    testing::Values(EditCase{"SameNameTwiceEndsLast", {"+A", "+B", "+A"}, {"B", "A"}, {"B", "A"}},
                    EditCase{"CaseDifferenceKeepsBoth", {"+Srv", "+SRV"}, {"Srv", "SRV"}, {"Srv", "SRV"}},
                    EditCase{"RemoveOne", {"+A", "+B", "-A"}, {"B"}, {"B"}},
                    EditCase{"RemoveThenSaveAgain", {"+A", "-A", "+A"}, {"A"}, {"A"}}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(ServerListTest, LookupByNameIgnoresCaseAndFindsTheEarlier)
{
    ServerList list(m_test.services());
    const auto first = add(list, QStringLiteral("Srv"));
    add(list, QStringLiteral("srv"));
    // "SRV" equals neither saved name exactly. Both match when case is ignored, and the one added
    // first is returned.
    EXPECT_EQ(list.getServerWithName(QStringLiteral("SRV")), first);
    EXPECT_EQ(list.getServerWithName(QStringLiteral("none")), nullptr);
}

TEST_F(ServerListTest, ReplacedObjectIsANewOneAndTheOldIsNotAnnouncedAsRemoved)
{
    ServerList list(m_test.services());
    // Holding the first pointer keeps the old object alive, so the new one cannot reuse its
    // address and the comparison below is meaningful.
    const auto first = add(list, QStringLiteral("A"));
    const auto second = add(list, QStringLiteral("A"));
    EXPECT_NE(first, second);
    EXPECT_EQ(list.objectAtIndex(0), second);
    EXPECT_EQ(m_notified, (QStringList{"+A", "+A"}));
}

TEST_F(ServerListTest, PasswordIsKeptInTheKeyringOnlyWhenRemembered)
{
    {
        ServerList list(m_test.services());
        EXPECT_EQ(add(list, QStringLiteral("Kept"), true, QStringLiteral("kept-pw"))->password(), "kept-pw");
        const auto forgotten = add(list, QStringLiteral("Forgotten"), false, QStringLiteral("once-pw"));
        EXPECT_EQ(forgotten->password(), "once-pw");
        EXPECT_FALSE(forgotten->rememberPassword());
    }
    // The file is searched as raw bytes, so the password would be found in whatever field it had
    // been written in clear.
    std::ifstream file(appFolder() / "settings" / "client.cfg", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("kept-pw"), std::string::npos);
    // The account is the login, an @, the server URL and the connection name after a #, so two
    // connections to one server with the same login get separate secrets.
    EXPECT_EQ(m_test.keychain()
                  .read(KeychainSecretStore::serviceName(), "alice@https://dms.example:3984/#Kept")
                  .secret,
              "kept-pw");

    ServerList list(m_test.services());
    // The file does not contain this password in clear, so the second list must have fetched it
    // from the keyring. The other password lived in the first list's object and ended with it.
    EXPECT_EQ(list.getServerWithName(QStringLiteral("Kept"))->password(), "kept-pw");
    EXPECT_TRUE(list.getServerWithName(QStringLiteral("Kept"))->rememberPassword());
    EXPECT_EQ(list.getServerWithName(QStringLiteral("Forgotten"))->password(), "");
}

TEST_F(ServerListTest, WithoutKeyringNothingIsRemembered)
{
    m_test.keychain().setAvailable(false);
    EXPECT_FALSE(m_store->isAvailable());
    {
        ServerList list(m_test.services());
        add(list, QStringLiteral("A"), true, QStringLiteral("pw"));
    }
    // The keyring answers again before the list is read, so an empty password below means that
    // nothing was stored while it was unavailable, not that reading failed.
    m_test.keychain().setAvailable(true);
    const auto fresh = std::make_shared<KeychainSecretStore>(m_test.keychain());
    ClientConfig::setSecretStore(fresh);
    EXPECT_TRUE(fresh->isAvailable());
    ServerList list(m_test.services());
    EXPECT_EQ(list.getServerWithName(QStringLiteral("A"))->password(), "");
    // The entry was added with remember set to true; without a keyring to hold the secret, that
    // flag does not survive either.
    EXPECT_FALSE(list.getServerWithName(QStringLiteral("A"))->rememberPassword());
}

TEST_F(ServerListTest, RemovingDeletesTheServersDataFolder)
{
    ServerList list(m_test.services());
    const auto server = add(list, QStringLiteral("A"));
    const fs::path data(server->client()->getDataPath().str());
    // A file inside the folder shows that removal takes the contents too, and not just an empty
    // directory.
    std::ofstream(data / "favourites") << "x";
    ASSERT_TRUE(fs::exists(data / "favourites"));
    list.removeServer(server);
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(m_notified, (QStringList{"+A", "-A"}));
}

TEST_F(ServerListTest, LoginTimeIsStampedOnTheMatchingEntry)
{
    ServerList list(m_test.services());
    add(list, QStringLiteral("A"));
    const auto b = list.addHost(QStringLiteral("other.example"), QStringLiteral("B"), 3984, 2,
                                QStringLiteral("bob"), {}, false, true, false);
    // Taken before the stamp, so the comparison holds even when both fall in the same second.
    // Entry A was not logged in to and keeps 0.
    const auto before = std::time(nullptr);
    list.updateLoggedInTime(b);
    std::vector<std::int64_t> stamps;
    const auto config = ClientConfig::create();
    for (const auto& entry : *config)
        stamps.push_back(entry->getLastLogin());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0], 0);
    EXPECT_GE(stamps[1], before);
}

} // namespace
} // namespace VelLox::App
