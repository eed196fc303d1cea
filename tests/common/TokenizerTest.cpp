/*
 * Splits short texts through a local helper and compares the resulting tokens, then checks that
 * malformed quoting raises an error.
 */
#include "common/Tokenizer.h"

#include "common/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace VelLox {
namespace {

std::vector<std::string> tokens(const std::string& text, const std::string& separators)
{
    const Tokenizer tokenizer(text, separators);
    std::vector<std::string> result;
    for (int i = 0; i < tokenizer.size(); ++i)
        result.push_back(tokenizer[i]);
    return result;
}

// An empty expected list means that no token comes out at all, which differs from a list holding
// one empty string.
struct TokenCase
{
    const char* text;
    const char* separators;
    std::vector<std::string> expected;
};

TEST(TokenizerTest, SplitsAsTheGroupingRulesSay)
{
    // A separator that ends the text adds no empty token, so "a," gives one, but a space after it
    // does. Blanks before a token are dropped and those after it stay.
    const TokenCase cases[] = {
        {"", ",", {}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a"}},
        {",a", ",", {"", "a"}},
        {"a, ", ",", {"a", ""}},
        {"  \"x,y\" ,z", ",", {"x,y ", "z"}},
        {"a b ,\t c", ",", {"a b ", "c"}},
        {"\"say \\\"hi\\\"\"", ",", {"say \"hi\""}},
        {"back\\slash", ",", {"back\\slash"}},
        {"\"\"", ",", {""}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {"/Contents/A%20B/", "/", {"", "Contents", "A%20B"}},
        {"gzip, deflate", ",", {"gzip", "deflate"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(c.text, c.separators), c.expected) << "text: " << c.text;
}

TEST(TokenizerTest, UnbalancedQuoteOrDanglingEscapeIsBadlyFormed)
{
    // In the last text the escaped quote does not close the quoted part. The message must carry
    // the whole text, not just the failing token.
    for (const std::string text : {"a,\"open", "\"ends in escape\\", "x,\"y\\\""}) {
        try {
            Tokenizer(text, ",");
            ADD_FAILURE() << "no error for " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getWhat(), "Badly formed token: " + text);
        }
    }
}

} // namespace
} // namespace VelLox
