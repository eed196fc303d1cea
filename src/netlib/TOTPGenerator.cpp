/*
 * Makes shared secrets as Base32 text and checks those typed in. Both directions hand Crypto++ a
 * table built from b32Alphabet, because the library's default Base32 alphabet is a different one.
 * A typed secret is checked by decoding it with the same decodeBase32 that callers use.
 */
#include "netlib/TOTPGenerator.h"

#include <cryptopp/argnames.h>
#include <cryptopp/base32.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>

#include <array>

namespace VelLox::Net {

namespace {

constexpr std::size_t kSecretBytes = 20;

const CryptoPP::byte* alphabetBytes()
{
    return reinterpret_cast<const CryptoPP::byte*>(b32Alphabet.data());
}

} // namespace

const std::string b32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::vector<std::uint8_t> decodeBase32(const std::string& text)
{
    // Built once, on the first call, and static because the decoder is given only a pointer to it.
    static const std::array<int, 256> kLookup = [] {
        std::array<int, 256> lookup{};
        CryptoPP::BaseN_Decoder::InitializeDecodingLookupArray(lookup.data(), alphabetBytes(), 32, true);
        return lookup;
    }();

    std::string bytes;
    CryptoPP::Base32Decoder decoder(new CryptoPP::StringSink(bytes));
    decoder.IsolatedInitialize(CryptoPP::MakeParameters(CryptoPP::Name::DecodingLookupArray(),
                                                        static_cast<const int*>(kLookup.data())));
    CryptoPP::StringSource source(text, true, new CryptoPP::Redirector(decoder));
    return {bytes.begin(), bytes.end()};
}

std::string TOTPGenerator::generateSecret()
{
    CryptoPP::AutoSeededRandomPool random;
    std::array<CryptoPP::byte, kSecretBytes> secret{};
    random.GenerateBlock(secret.data(), secret.size());

    std::string text;
    CryptoPP::Base32Encoder encoder(new CryptoPP::StringSink(text));
    encoder.IsolatedInitialize(
        CryptoPP::MakeParameters(CryptoPP::Name::EncodingLookupArray(), alphabetBytes())(
            CryptoPP::Name::Uppercase(), true)(CryptoPP::Name::GroupSize(), 0));
    // 20 bytes are 160 bits, so exactly 32 characters of 5 bits come out; group size 0 keeps
    // separators out.
    encoder.Put(secret.data(), secret.size());
    encoder.MessageEnd();
    return text;
}

bool TOTPGenerator::isValidSecret(const std::string& secret)
{
    if (secret.empty())
        return false;
    // The decoder skips foreign characters, so without this loop "AB-CD" would pass.
    for (const char c : secret) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (b32Alphabet.find(upper) == std::string::npos)
            return false;
    }
    try {
        // "A" carries 5 bits, decodes to no byte and is refused; 33 characters give 165 bits, so
        // 20 bytes, and pass, while 34 give 21 and fail.
        const std::size_t size = decodeBase32(secret).size();
        return size >= 1 && size <= kSecretBytes;
    } catch (...) {
        return false;
    }
}

} // namespace VelLox::Net
