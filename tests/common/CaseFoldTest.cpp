#include "common/CaseFold.h"

#include <gtest/gtest.h>

#include <string>

namespace VelLox {
namespace {

TEST(CaseFoldTest, NamesakesByUnicodeCase)
{
    struct Case
    {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"Report.pdf", "report.PDF", true},
        {"\xc3\x84pfel.pdf", "\xc3\xa4pfel.pdf", true}, // Ä, ä
        {"\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91", "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1",
         true}, // ΣΟΦΙΑ, σοφια
        {"\xd0\x9f\xd0\xbb\xd0\xb0\xd0\xbd", "\xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd", true}, // План, план
        {"\xc3\xa4pfel.pdf", "apfel.pdf", false}, // an accent is not a case
        {"a.txt", "a.txt ", false},
        // Not UTF-8: compared byte by byte, ASCII letters without case, nothing thrown.
        {"A\xff.txt", "a\xff.txt", true},
        {"a\xff.txt", "a\xfe.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

} // namespace
} // namespace VelLox
