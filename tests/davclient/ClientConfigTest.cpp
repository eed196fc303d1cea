/*
 * Runs the client's stored server list against a real file below XDG_DATA_HOME, with passwords
 * diverted to a store held in memory. A test starts from a deleted application folder, writes XML
 * by hand or adds entries through a ClientConfig, and then checks the result with a second
 * ClientConfig or by inflating and parsing the file. Many tests give the first ClientConfig a
 * block of its own, because its end is what saves pending changes; the file may only be inspected
 * after that. The last tests cover the folders derived from a server's URL and the move of data
 * from the old folder to the new one.
 */
#include "davclient/client/ClientConfig.h"
#include "davclient/client/ISecretStore.h"

#include "common/ByteSource.h"
#include "common/CompressedFile.h"
#include "common/System.h"
#include "common/XML_Reader.h"
#include "support/TempDir.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace fs = std::filesystem;

namespace {

// Keeps secrets in a map that outlives the ClientConfig objects of a test, so a second
// configuration can read what the first one stored.
class MemorySecretStore : public ISecretStore
{
public:
    // Only isAvailable() looks at this flag; storePassword() works either way. An empty map after
    // a save with the flag off therefore shows that the caller asked first.
    bool available = true;
    std::map<std::string, std::string> secrets;

    bool isAvailable() const override { return available; }
    bool storePassword(const std::string& key, const std::string& password) override
    {
        secrets[key] = password;
        return true;
    }
    std::optional<std::string> readPassword(const std::string& key) const override
    {
        // An unknown key gives nullopt, which stays distinct from a stored empty password.
        const auto found = secrets.find(key);
        return found == secrets.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void deletePassword(const std::string& key) override { secrets.erase(key); }
};

class ClientConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is cleared before the test, not after it, so files left by an earlier test or
        // an aborted run cannot leak in.
        fs::remove_all(appFolder());
        ClientConfig::setSecretStore(store);
    }
    // The store is set on the class, not on an instance, so it would otherwise stay in use after
    // this test has ended.
    void TearDown() override { ClientConfig::setSecretStore(nullptr); }

    // XDG_DATA_HOME must be set, since getenv() returns null otherwise and fs::path cannot be
    // built from that. SetUp() deletes the folder named here, so the variable must not point at a
    // real user's data.
    static fs::path appFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "VelLox"; }
    static fs::path configFile() { return appFolder() / "settings" / "client.cfg"; }
    static void writePlain(const std::string& servers)
    {
        // Written uncompressed, so tests using this also need ClientConfig to accept plain XML.
        // The servers text goes in as it is, which lets a test pass a truncated element.
        fs::create_directories(configFile().parent_path());
        std::ofstream(configFile()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><clientConfig>" << servers
                                    << "</clientConfig>";
    }
    // The stored document as text, inflated.
    static std::string storedText()
    {
        std::string text;
        // Not deleted here: by the Crypto++ convention a source owns the filter handed to it, and
        // a filter owns what is attached to it. The sink only refers to the string, which must
        // outlive both.
        auto* reader = new CompressedReader();
        reader->Attach(new CryptoPP::StringSink(text));
        FileSource(FileName(configFile().string()), true, reader);
        return text;
    }
    static std::shared_ptr<const IStructuredReader> storedServer(XML_Reader& reader, int index)
    {
        // Parses the file anew on each call, so the result reflects what is on disk now. The index
        // counts from zero: 3 steps three times and lands on the fourth server.
        reader.fromCompressedFile(FileName(configFile().string()));
        auto list = reader.getReader()->getTagList("server");
        for (int i = 0; i < index; ++i)
            list->next();
        return list->hasItems() ? list->get() : nullptr;
    }
    static std::shared_ptr<ServerInfo> server(const std::string& name, const std::string& url,
                                              const std::string& login = "", const std::string& password = "")
    {
        // An empty password stands for an entry with nothing to remember. The URL may be empty too
        // when the entry only serves to name another one for removeServer().
        auto info = ServerInfo::create();
        info->setConnectionName(name);
        info->setUrl(Net::URL(url));
        info->setLogin(login);
        info->setPassword(password);
        return info;
    }
    static std::vector<std::shared_ptr<ServerInfo>> entries(const ClientConfig& config)
    {
        // Copies the pointers, not the entries. A change made through the result reaches the
        // configuration, and the entries stay valid after a temporary configuration is gone.
        return {config.begin(), config.end()};
    }

    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
};

} // namespace

TEST_F(ClientConfigTest, OlderEntriesGetTheirSignInKindAndName)
{
    // The first three entries lack an authType, so the kind is derived: password "*" means
    // internal, "!" means ADFS, and neither user name nor password means Kerberos. The two markers
    // must not come back as passwords. An unknown word such as "carrier-pigeon" becomes AuthNone.
    writePlain(
        "<server><url>https://dms.example:3984/</url><userName>u</userName><password>*</password></server>"
        "<server><url>https://adfs.example/</url><userName>u</userName><password>!</password></server>"
        "<server><url>https://krb.example/</url></server>"
        "<server><url>https://odd.example/</url><authType>carrier-pigeon</authType></server>"
        "<server><url>https://totp.example/</url><authType>TOTP</authType><lastLogin>5000000000</lastLogin>"
        "<secure/><insecure/></server>");
    const auto config = ClientConfig::create();
    const auto list = entries(*config);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->getAuthType(), AuthInternal);
    EXPECT_EQ(list[0]->getPassword(), "");
    // Without a connectionName the host serves as the name, and the port 3984 is dropped.
    EXPECT_EQ(list[0]->getConnectionName(), "dms.example");
    EXPECT_EQ(list[1]->getAuthType(), AuthADFS);
    EXPECT_EQ(list[1]->getPassword(), "");
    EXPECT_EQ(list[2]->getAuthType(), AuthKerberos);
    EXPECT_EQ(list[3]->getAuthType(), AuthNone);
    EXPECT_EQ(list[4]->getAuthType(), AuthTOTP);
    EXPECT_TRUE(list[4]->isSecure());
    EXPECT_TRUE(list[4]->allowsInsecure());
    // 5000000000 lies above 4294967295, the largest 32-bit value, so a narrower type on loading or
    // saving would corrupt it.
    EXPECT_EQ(list[4]->getLastLogin(), 5000000000);
    // Filling in missing values on load does not count as a change, which is why the flush below
    // has to be forced.
    EXPECT_FALSE(config->isChanged());

    config->flush(true);
    XML_Reader reader;
    EXPECT_EQ(storedServer(reader, 3)->getUtf8String("authType"), "none");
    EXPECT_EQ(storedServer(reader, 4)->getUtf8String("lastLogin"), "5000000000");
}

TEST_F(ClientConfigTest, TrustedCertificateIsStoredWithItsEntryAndOlderFilesHaveNone)
{
    writePlain("<server><url>https://old.example:3984/</url><secure/><insecure/></server>");
    const std::string fingerprint = "AB:CD:EF:01";
    {
        const auto config = ClientConfig::create();
        EXPECT_EQ(entries(*config).at(0)->getCertificateFingerprint(), "");
        auto pinned = server("pinned", "https://new.example:3984/");
        pinned->setAllowInsecure(true);
        pinned->setCertificateFingerprint(fingerprint);
        config->addServer(pinned);
    }
    XML_Reader reader;
    // An entry without a fingerprint leaves the tag out instead of writing an empty one.
    EXPECT_FALSE(storedServer(reader, 0)->hasTag("certificateSHA256"));
    EXPECT_EQ(storedServer(reader, 1)->getUtf8String("certificateSHA256"), fingerprint);
    const auto list = entries(*ClientConfig::create());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->allowsInsecure());
    EXPECT_EQ(list[0]->getCertificateFingerprint(), "");
    EXPECT_EQ(list[1]->getCertificateFingerprint(), fingerprint);
}

TEST_F(ClientConfigTest, MinimalEntryWritesOnlyUrlKindAndLastLogin)
{
    {
        const auto config = ClientConfig::create();
        // No name, login or password is given, so their tags must be missing from the file. The
        // secure tag appears only because the flag is set below.
        auto info = server("", "http://h:80/");
        info->setSecure(true);
        config->addServer(info);
    }
    XML_Reader reader;
    std::vector<std::string> names;
    for (auto list = storedServer(reader, 0)->getTagList(); list->hasItems(); list->next())
        names.push_back(list->get()->getName());
    // Compares the names in file order, so an added, missing or moved tag fails the test.
    EXPECT_EQ(names, (std::vector<std::string>{"url", "authType", "secure", "lastLogin"}));
    EXPECT_EQ(entries(*ClientConfig::create()).at(0)->getConnectionName(), "h");
}

TEST_F(ClientConfigTest, FileHoldsNoPasswordAndIsPrivate)
{
    {
        const auto config = ClientConfig::create();
        config->addServer(server("Office", "https://dms.example/", "anna", "s3cret"));
        config->flush(false);
    }
    EXPECT_EQ(storedText().find("s3cret"), std::string::npos);
    // Finding the login proves that the text was really inflated; without this, the missing
    // password above would prove nothing.
    EXPECT_NE(storedText().find("anna"), std::string::npos);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(configFile().c_str(), &status), 0);
    // The mask removes the file type bits: 0100600 becomes 0600, read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(configFile().string() + ".tmp"));
    EXPECT_EQ(store->secrets.size(), 1u);

    const auto again = ClientConfig::create();
    // The file has no password, so this value can only come from the store.
    EXPECT_EQ(entries(*again).at(0)->getPassword(), "s3cret");
    EXPECT_TRUE(entries(*again).at(0)->getRememberPassword());
}

TEST_F(ClientConfigTest, PasswordOfAnOlderFileMovesIntoTheStore)
{
    writePlain("<server><url>https://dms.example/</url><connectionName>Old</connectionName><authType>internal"
               "</authType><userName>bob</userName><password>plain</password></server>");
    {
        // Nothing is edited in this block, yet the password has left the file afterwards: finding
        // one there is reason enough to save.
        const auto config = ClientConfig::create();
        EXPECT_EQ(entries(*config).at(0)->getPassword(), "plain");
    }
    EXPECT_EQ(storedText().find("plain"), std::string::npos);
    EXPECT_EQ(store->secrets.begin()->second, "plain");
    EXPECT_EQ(entries(*ClientConfig::create()).at(0)->getPassword(), "plain");
}

TEST_F(ClientConfigTest, WithoutKeyringPasswordsAreNotRemembered)
{
    // Has to precede the save, which is when passwords would go to the store.
    store->available = false;
    {
        const auto config = ClientConfig::create();
        config->addServer(server("Office", "https://dms.example/", "anna", "s3cret"));
    }
    EXPECT_EQ(storedText().find("s3cret"), std::string::npos);
    EXPECT_TRUE(store->secrets.empty());
    EXPECT_FALSE(entries(*ClientConfig::create()).at(0)->getRememberPassword());
}

TEST_F(ClientConfigTest, ForgettingOrRemovingDropsTheSecret)
{
    {
        const auto config = ClientConfig::create();
        config->addServer(server("A", "https://a.example/", "anna", "pa"));
        config->addServer(server("B", "https://b.example/", "bob", "pb"));
    }
    // Makes sure there are two secrets to lose, so that the empty store at the end means
    // something.
    ASSERT_EQ(store->secrets.size(), 2u);
    {
        const auto config = ClientConfig::create();
        // Set on the shared entry itself, without a call on the configuration; the save at the end
        // of the block has to pick it up.
        entries(*config).at(0)->setRememberPassword(false);
        // Removal goes by name, so the empty URL does not matter.
        config->removeServer(server("B", ""));
    }
    EXPECT_TRUE(store->secrets.empty());
}

TEST_F(ClientConfigTest, EntriesForOneServerAndLoginKeepSecretsOfTheirOwn)
{
    {
        const auto config = ClientConfig::create();
        // Both entries share URL and login. A secret filed under those two alone would hand "pa"
        // to the second entry as well.
        config->addServer(server("Remembered", "https://dms.example/", "anna", "pa"));
        config->addServer(server("Asks", "https://dms.example/", "anna"));
    }
    const auto list = entries(*ClientConfig::create());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->getPassword(), "pa");
    EXPECT_EQ(list[1]->getPassword(), "");
}

TEST_F(ClientConfigTest, ListEditsReplaceByNameAndStampLogins)
{
    const auto config = ClientConfig::create();
    config->addServer(server("A", "https://a.example/", "anna"));
    config->addServer(server("B", "https://b.example/", "bob"));
    config->flush(false);
    // Replacing drops the old A and appends the new one, so the order A, B becomes B, A: list[0]
    // is B from here on.
    config->addServer(server("A", "https://a2.example/", "anna"));
    const auto list = entries(*config);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->getUrl().getServer(), "a2.example");
    // Clears the changed state, so that the checks below see only the effect of the calls they
    // follow.
    config->flush(false);

    config->removeServer(server("nobody", ""));
    EXPECT_FALSE(config->isChanged());
    // The URL matches B but the login does not; both must match before an entry is stamped.
    config->setLastLogin(Net::URL("https://b.example/"), "someone-else");
    EXPECT_FALSE(config->isChanged());
    EXPECT_EQ(list[0]->getLastLogin(), 0);
    config->setLastLogin(Net::URL("https://b.example/"), "bob");
    EXPECT_TRUE(config->isChanged());
    EXPECT_GT(list[0]->getLastLogin(), 0);
}

TEST_F(ClientConfigTest, FlushWritesOnlyWhenChangedOrForced)
{
    const auto config = ClientConfig::create();
    // A fresh configuration without a file counts as unchanged, so nothing is created.
    config->flush(false);
    EXPECT_FALSE(fs::exists(configFile()));
    config->flush(true);
    EXPECT_TRUE(fs::exists(configFile()));
}

TEST_F(ClientConfigTest, UnreadableFileIsKeptAsideBeforeTheFirstSave)
{
    // The second entry breaks off inside its url, which makes the document malformed. The complete
    // first entry is not salvaged either: the list loads empty.
    writePlain("<server><url>https://kept.example/</url></server><server><url>cut");
    const std::string original = VelLox::Test::readFile(configFile());
    {
        const auto config = ClientConfig::create();
        EXPECT_TRUE(entries(*config).empty());
        config->addServer(server("New", "https://new.example/"));
    }
    const fs::path aside = configFile().string() + ".unreadable";
    ASSERT_TRUE(fs::exists(aside));
    // The copy must match byte for byte, since the save puts a new file in place of the old
    // content.
    EXPECT_EQ(VelLox::Test::readFile(aside), original);
    EXPECT_EQ(entries(*ClientConfig::create()).size(), 1u);
}

TEST_F(ClientConfigTest, FoldersOfAServer)
{
    const Net::URL url("https://dms.example:3984/");
    const std::string base = (appFolder()).string();
    EXPECT_EQ(ClientConfig::getDataPath(url).str(), base + "/connections/dms.example");
    EXPECT_EQ(ClientConfig::getCachePath(url).str(), base + "/connections/dms.example/cache");
    // The older layout joins host and port with a hyphen, while the newer one uses the host alone.
    EXPECT_EQ(ClientConfig::getDataPath_V1(url).str(), base + "/dms.example-3984");
    // Asking for a path must not create the folder.
    EXPECT_FALSE(fs::exists(base + "/connections"));
}

TEST_F(ClientConfigTest, UpgraderKeepsLargerNewDataAndDeletesOldFolderAfterCopying)
{
    const auto info = server("Old", "https://dms.example:3984/");
    const fs::path oldFolder = appFolder() / "dms.example-3984";
    const fs::path newFolder = appFolder() / "connections" / "dms.example";
    fs::create_directories(oldFolder / "searches");
    fs::create_directories(newFolder);
    // The old file has 10 bytes and the new one 20, so the copy is skipped and the larger file
    // stays. The old folder is still deleted afterwards.
    std::ofstream(oldFolder / "favourites") << std::string(10, 'o');
    std::ofstream(newFolder / "favourites") << std::string(20, 'n');
    std::ofstream(oldFolder / "searches" / "searches.xml") << "<searches/>";
    ClientDataUpgrader::upgradeServer(info);
    EXPECT_EQ(VelLox::Test::readFile(newFolder / "favourites"), std::string(20, 'n'));
    // The nested searches/searches.xml turns into a plain file called searches.
    EXPECT_EQ(VelLox::Test::readFile(newFolder / "searches"), "<searches/>");
    EXPECT_FALSE(fs::exists(oldFolder));
}

TEST_F(ClientConfigTest, UpgraderKeepsOldFolderWhenACopyFails)
{
    const auto info = server("Old", "https://dms.example:3984/");
    const fs::path oldFolder = appFolder() / "dms.example-3984";
    const fs::path newFolder = appFolder() / "connections" / "dms.example";
    fs::create_directories(oldFolder);
    std::ofstream(oldFolder / "favourites") << "favs";
    // A folder where the copy should go makes the copy fail.
    fs::create_directories(newFolder / "favourites");
    ClientDataUpgrader::upgradeServer(info);
    // This is the only good copy left, so the old folder may go only once copying has succeeded.
    EXPECT_TRUE(fs::exists(oldFolder / "favourites"));
}
