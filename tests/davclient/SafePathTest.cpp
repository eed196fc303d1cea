/*
 * Checks how names from the server become local paths: one name turns into one path component,
 * several are joined below a root, and a finished path is tested for lying below a root. A name
 * can therefore not add a level or climb out.
 */
#include "davclient/client/FileUtils.h"

#include "common/Exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace VelLox;
using namespace VelLox::DavClient;

TEST(SafePathTest, ServerNamesBecomeOneHarmlessComponent)
{
    struct Case
    {
        // Dots are encoded only when the whole name is "." or "..", so "..." stays. A percent sign
        // is kept, so the result can't always be decoded back.
        std::string serverName;
        std::string component;
    };
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"with blank and 100%", "with blank and 100%"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"", "%00"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"a/b", "a%2Fb"},
        {std::string("nul\0inside", 10), "nul%00inside"},
        {"...", "..."},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverName);
        EXPECT_EQ(FileUtils::safePathComponent(c.serverName), c.component);
    }
}

TEST(SafePathTest, PathsBuiltFromServerNamesStayBelowTheirRoot)
{
    const FileName root("/home/u/VelLox/server");
    EXPECT_EQ(FileUtils::safeLocalPath(root, {"Contents", "..", "x.txt"}).str(),
              "/home/u/VelLox/server/Contents/%2E%2E/x.txt");
    EXPECT_EQ(FileUtils::safeLocalPath(root, {"..", "..", ".."}).str(),
              "/home/u/VelLox/server/%2E%2E/%2E%2E/%2E%2E");
    EXPECT_EQ(FileUtils::safeLocalPath(root, {"a/../../b"}).str(), "/home/u/VelLox/server/a%2F..%2F..%2Fb");
    // Without components the result is the root itself.
    EXPECT_EQ(FileUtils::safeLocalPath(root, {}).str(), root.str());
}

TEST(SafePathTest, BelowTheRootIsDecidedOnWholeComponents)
{
    struct Case
    {
        const char* root;
        const char* path;
        // The root counts as below itself. ".." is resolved first: "/r/s/../t" is "/r/t" and lies
        // outside.
        bool below;
    };
    const Case cases[] = {
        {"/r/s", "/r/s", true},   {"/r/s", "/r/s/t/u", true},    {"/r/s/", "/r/s/t", true},
        {"/r/s", "/r/st", false}, {"/r/s", "/r/s/../t", false},  {"/r/s", "/r/s/t/../../s/x", true},
        {"/r/s", "/r", false},    {"/r/s", "/elsewhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.path);
        EXPECT_EQ(FileUtils::isPathBelow(FileName(c.root), FileName(c.path)), c.below);
    }
}
