/*
 * Runs QLCache::cleanup against real folders on disk, with one preview cache for each of two
 * server addresses. The fixture puts both servers into the client configuration and fills their
 * caches before each test; a test then calls cleanup once and looks at what is left. Covered are
 * an age limit, an age of zero and a symbolic link that leads out of a cache.
 */
#include "davclient/client/QLCache.h"

#include "common/DateTime.h"
#include "common/System.h"
#include "davclient/client/ClientConfig.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace VelLox::DavClient {
namespace {

namespace fs = std::filesystem;

// Two saved servers, each with a preview cache holding an old and a recent preview.
class QLCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto config = ClientConfig::create();
        for (const char* url : {"http://one.example:3983/", "https://two.example:3984/"}) {
            auto server = ServerInfo::create();
            server->setUrl(Net::URL(url));
            server->setConnectionName(url);
            config->addServer(server);
            caches.push_back(fs::path(ClientConfig::getCachePath(Net::URL(url)).str()));
        }
        // The configuration object is local to this method, so it is flushed here; cleanup later
        // gets an age and no paths.
        config->flush(true);
        for (const auto& cache : caches) {
            write(cache / "A" / "old.txt" / "1" / "old.txt", true);
            write(cache / "A" / "new.txt" / "2" / "new.txt", false);
        }
    }

    static void write(const fs::path& path, bool old)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement. Were it still open, writing
        // out its buffer later could set the file time back to now.
        std::ofstream(path) << "preview";
        if (old)
            System::setFileModifyTime(FileName(path.string()),
                                      DateTime::fromRfc1123("Mon, 01 Jan 2024 00:00:00 GMT"));
    }

    std::vector<fs::path> caches;
};

TEST_F(QLCacheTest, AgeLimitKeepsRecentPreviewsAndTheirFolders)
{
    QLCache::cleanup(3600);
    for (const auto& cache : caches) {
        EXPECT_FALSE(fs::exists(cache / "A" / "old.txt")) << cache;
        EXPECT_TRUE(fs::exists(cache / "A" / "new.txt" / "2" / "new.txt")) << cache;
        // The mask leaves just the permission bits: a cache that stays must be open to its owner
        // alone.
        EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

TEST_F(QLCacheTest, ZeroAgeEmptiesEveryCacheAndRemovesTheFolders)
{
    QLCache::cleanup(0);
    for (const auto& cache : caches)
        EXPECT_FALSE(fs::exists(cache)) << cache;
}

TEST_F(QLCacheTest, LinksAreNeitherFollowedNorChanged)
{
    // The target lies beside the first cache and gets wider permissions than owner_all, so a
    // change made through the link would show.
    const fs::path outside = caches[0].parent_path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "mine";
    fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory_symlink(outside, caches[0] / "A" / "link");

    QLCache::cleanup(0);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(fs::exists(caches[1]));
}

} // namespace
} // namespace VelLox::DavClient
