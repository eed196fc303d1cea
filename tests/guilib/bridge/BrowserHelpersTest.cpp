/*
 * Checks the text form of an MD5 digest and the index rule for moving a list entry, using known
 * digests and small literal lists.
 */
#include "guilib/bridge/BrowserHelpers.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

TEST(BrowserHelpers, Md5StringIsUpperCaseHexUpToTheFirstNul)
{
    EXPECT_EQ(md5String(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5String("The quick brown fox jumps over the lazy dog"), "9E107D9D372BB6826BD81D3542A419D6");
    // Text after a NUL character doesn't count, so "abc", NUL, "def" has the digest of "abc".
    EXPECT_EQ(md5String(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), md5String("abc"));
    // UTF-8 bytes, not Latin-1 or UTF-16.
    EXPECT_EQ(md5String(QStringLiteral("\u00e9")), "66DDCD97CFDEABB2F6FB8A999B4BC76F");
}

TEST(BrowserHelpers, MoveObjectAtIndexTakesAnInsertionPosition)
{
    struct Case
    {
        qsizetype from;
        qsizetype to;
        QStringList expected;
    };
    // The target is a gap in the list before the move. From 0 to 2 puts A in front of C, giving B,
    // A, C, D, and 4 is the end. Moving entry 1 to 1 or 2 changes nothing, as both gaps touch it.
    const std::vector<Case> cases{
        {0, 2, {"B", "A", "C", "D"}}, {0, 4, {"B", "C", "D", "A"}}, {3, 0, {"D", "A", "B", "C"}},
        {1, 1, {"A", "B", "C", "D"}}, {1, 2, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        QStringList list{"A", "B", "C", "D"};
        moveObjectAtIndex(list, c.from, c.to);
        EXPECT_EQ(list, c.expected) << c.from << "->" << c.to;
    }
}

} // namespace
} // namespace VelLox::Gui
