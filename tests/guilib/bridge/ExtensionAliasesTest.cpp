/*
 * Checks when two file names count as the same document format in spite of different endings, as
 * with a package and its zipped form. Local and server URLs are built from bare names, so the
 * cases differ only in the names. The table records that the relation is not symmetric, and the
 * last test that the shared instance is a single object.
 */
#include "guilib/bridge/ExtensionAliases.h"

#include <gtest/gtest.h>

#include <thread>

namespace VelLox::Gui {
namespace {

QUrl local(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral("/home/user/VelLox/") + QString::fromUtf8(name));
}

QUrl server(const char* name)
{
    return QUrl(QStringLiteral("https://docs.example.com/Contents/") + QString::fromUtf8(name));
}

TEST(ExtensionAliases, AliasTestChoosesTheSetByTheFirstUrl)
{
    // Order matters: "Deck.key" accepts "Deck.key.zip", but "Deck.key.zip" doesn't accept
    // "Deck.keynote", because the first name picks the set. Upper case "KEY" finds no such set,
    // while "DOCX" and "docx" still match as plain extensions. Two names without an extension
    // match as well.
    const struct
    {
        const char* localName;
        const char* serverName;
        bool alias;
    } cases[] = {
        {"report.pages.zip", "report.pages", true},
        {"Deck.key", "Deck.keynote", true},
        {"Deck.keynote", "Deck.key", true},
        {"Deck.key", "Deck.key.zip", true},
        {"Deck.key.zip", "Deck.keynote", false},
        {"Letter.DOCX", "Letter.docx", true},
        {"Deck.KEY", "Deck.keynote", false},
        {"a.numbers", "a.numbers.zip", true},
        {"a.pdf", "a.docx", false},
        {"README", "README", true},
    };
    const ExtensionAliases& aliases = ExtensionAliases::instance();
    for (const auto& c : cases)
        EXPECT_EQ(aliases.isAliasUrl(local(c.localName), server(c.serverName)), c.alias)
            << c.localName << " against " << c.serverName;
}

TEST(ExtensionAliases, AlternativeNeedsDifferentExtensionsOfOneFormat)
{
    const ExtensionAliases& aliases = ExtensionAliases::instance();
    EXPECT_TRUE(aliases.isAlternativeUrl(local("Deck.key"), server("Deck.keynote")));
    // Equal extensions are no alternative, even with different base names. Nor is a zipped package
    // an alternative to the unzipped one.
    EXPECT_FALSE(aliases.isAlternativeUrl(local("Deck.key"), server("Other.key")));
    EXPECT_FALSE(aliases.isAlternativeUrl(local("a.pages"), server("a.pages.zip")));
}

TEST(ExtensionAliases, ExtensionIsTheEquivalenceEndingElseThePlainExtension)
{
    const ExtensionAliases& aliases = ExtensionAliases::instance();
    // Known endings come back with their leading dot and may have two parts; other extensions come
    // without the dot, and a name without one gives an empty string.
    EXPECT_EQ(aliases.extensionForUrl(local("Budget.numbers.zip")), QStringLiteral(".numbers.zip"));
    EXPECT_EQ(aliases.extensionForUrl(local("Budget.xlsx")), QStringLiteral("xlsx"));
    EXPECT_EQ(aliases.extensionForUrl(server("Deck.key")), QStringLiteral(".key"));
    EXPECT_EQ(aliases.extensionForUrl(server("Makefile")), QString());
}

TEST(ExtensionAliases, InstanceIsMadeOnceForAllThreads)
{
    // Each thread writes its own slot, and both are joined before the slots are read, so no lock
    // is needed.
    const ExtensionAliases* seen[2] = {};
    std::thread one([&] { seen[0] = &ExtensionAliases::instance(); });
    std::thread two([&] { seen[1] = &ExtensionAliases::instance(); });
    one.join();
    two.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &ExtensionAliases::instance());
}

} // namespace
} // namespace VelLox::Gui
