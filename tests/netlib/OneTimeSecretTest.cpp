/*
 * Checks the making, validating and decoding of Base32 secrets. Generated secrets are passed back
 * through the validator and the decoder, and fixed texts then pin down where the two differ: the
 * validator refuses blanks and padding that the decoder skips.
 */
#include "netlib/TOTPGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using VelLox::Net::decodeBase32;
using VelLox::Net::TOTPGenerator;

TEST(TOTPGenerator, GeneratesDistinct160BitSecretsInRfcAlphabet)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string secret = TOTPGenerator::generateSecret();
        // 32 characters of 5 bits each carry 160 bits, which decode to the 20 bytes expected
        // below.
        ASSERT_EQ(secret.size(), 32u);
        EXPECT_EQ(secret.find_first_not_of(VelLox::Net::b32Alphabet), std::string::npos) << secret;
        EXPECT_EQ(decodeBase32(secret).size(), 20u);
        EXPECT_TRUE(TOTPGenerator::isValidSecret(secret));
        seen.insert(secret);
    }
    // A repeated secret would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 50u);
}

struct SecretCase
{
    std::string text;
    bool valid;
};

class SecretCheck : public testing::TestWithParam<SecretCase>
{
};

TEST_P(SecretCheck, AcceptsBase32OfOneToTwentyBytes)
{
    EXPECT_EQ(TOTPGenerator::isValidSecret(GetParam().text), GetParam().valid) << GetParam().text;
}

// Validity follows the count of whole bytes: "A" has 5 bits and gives none, "AB" has 10 and gives
// one. 33 characters have 165 bits, still 20 bytes, while 34 have 170 and give 21, one too many.
// Lower case passes; blanks, "=", the digits 0, 1 and 8 and non-ASCII bytes do not.
INSTANTIATE_TEST_SUITE_P(Texts, SecretCheck,
                         testing::Values(SecretCase{"", false}, SecretCase{"JBSW Y3DP", false},
                                         SecretCase{"JBSWY3DP=", false}, SecretCase{"JBSWY3D1", false},
                                         SecretCase{"JBSWY3D0", false}, SecretCase{"JBSWY3D8", false},
                                         SecretCase{"JBSW\xC3\xA9", false}, SecretCase{"AB", true},
                                         SecretCase{"A", false}, SecretCase{"jbakq3syrdoz7pza", true},
                                         SecretCase{std::string(32, 'A'), true},
                                         SecretCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", true},
                                         SecretCase{std::string(33, 'A'), true},
                                         SecretCase{std::string(34, 'A'), false},
                                         SecretCase{std::string(40, 'B'), false}));

TEST(DecodeBase32, DecodesRfcVectorInEitherCase)
{
    const std::vector<std::uint8_t> foo{'f', 'o', 'o'};
    // Five characters hold 25 bits: three bytes and one spare bit, which is dropped.
    EXPECT_EQ(decodeBase32("MZXW6"), foo);
    EXPECT_EQ(decodeBase32("mzxw6"), foo);
    EXPECT_EQ(decodeBase32("MZXW6==="), foo);
    EXPECT_EQ(decodeBase32("MZ XW-6"), foo);
    const std::vector<std::uint8_t> foobar{'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(decodeBase32("MZXW6YTBOI======"), foobar);
    EXPECT_TRUE(decodeBase32("").empty());
}

} // namespace
