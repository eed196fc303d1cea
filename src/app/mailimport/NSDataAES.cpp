/*
 * Runs a whole buffer through AES in CBC mode with Crypto++ and returns the result as a new
 * buffer. AES128Operation turns the key and vector texts into 16-byte blocks and picks the cipher
 * type; the run template then does the work for both directions, and the two named functions only
 * fix the direction. No state is kept between calls, and a Crypto++ exception becomes an empty
 * optional.
 */
#include "app/mailimport/NSDataAES.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <array>
#include <string>

namespace VelLox::App::NSDataAES {

namespace {

using Block = std::array<CryptoPP::byte, CryptoPP::AES::DEFAULT_KEYLENGTH>;

// A text's UTF-8 bytes in a zeroed block; bytes past the 16th are not used.
Block blockFromText(const QString& text)
{
    Block block{};
    const QByteArray bytes = text.toUtf8();
    // The smaller length bounds the copy: a text of 5 bytes leaves 11 zero bytes behind it, one of
    // 20 bytes loses its last 4. Bytes are counted, not characters, so a multi-byte character can
    // be cut at the end of the block.
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), qsizetype(block.size())), block.begin());
    return block;
}

// Nothing when the cipher refuses the input (a decryption with a bad length or padding).
template <typename Cipher>
std::optional<QByteArray> run(const QByteArray& data, const Block& key, const Block& iv)
{
    std::string out;
    // Padding adds 1 to 16 bytes, so one extra block is always room enough: 16 bytes of data
    // encrypt to 32, and so do 20.
    out.reserve(std::size_t(data.size()) + CryptoPP::AES::BLOCKSIZE);
    try {
        Cipher cipher(key.data(), key.size(), iv.data());
        // The argument true pumps all the data through in the constructor, so out is complete,
        // last block included, when this statement ends. Each filter owns the one passed to it by
        // new; cipher and out are only referred to and must outlive the source.
        CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(data.constData()),
                                      std::size_t(data.size()), true,
                                      new CryptoPP::StreamTransformationFilter(
                                          cipher, new CryptoPP::StringSink(out),
                                          CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING));
    } catch (const CryptoPP::Exception&) {
        // Wrong padding shows only at the last block, when out may already hold decrypted bytes;
        // they are dropped with it.
        return std::nullopt;
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace

std::optional<QByteArray> AES128Operation(Operation operation, const QByteArray& data, const QString& key,
                                          const std::optional<QString>& iv)
{
    const Block keyBlock = blockFromText(key);
    const Block ivBlock = iv ? blockFromText(*iv) : Block{};
    if (operation == Operation::Encrypt)
        return run<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(data, keyBlock, ivBlock);
    return run<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(data, keyBlock, ivBlock);
}

std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray& data, const QString& key,
                                                     const std::optional<QString>& iv)
{
    return AES128Operation(Operation::Encrypt, data, key, iv);
}

std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray& data, const QString& key,
                                                     const std::optional<QString>& iv)
{
    return AES128Operation(Operation::Decrypt, data, key, iv);
}

} // namespace VelLox::App::NSDataAES
