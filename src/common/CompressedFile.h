#pragma once

#include "common/CompressionType.h"
#include "common/Exception.h"

#include <cryptopp/filters.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VelLox {

// The text that starts every compressed file, before the compression id, "/", parameters and ";".
inline constexpr std::string_view COMPRESSED_FILE_SIGNATURE = "zedezuvo:";

// Writes the compressed file format: the header, then the data compressed as the compression says.
// With no compression the data passes unchanged and no header is written. Takes ownership of the
// attachment (the sink of the file bytes), as Crypto++ filters do.
class CompressedWriter : public CryptoPP::Filter
{
public:
    CompressedWriter(const std::shared_ptr<CompressionType>& compression,
                     CryptoPP::BufferedTransformation* attachment);

    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;
    bool IsolatedFlush(bool hardFlush, bool blocking) override;
};

// Reads the compressed file format: once the header is complete it puts the matching decompressor in
// front of its attachment; input without the signature passes unchanged. With a null attachment the
// output collects in Crypto++'s default queue.
class CompressedReader : public CryptoPP::Filter
{
public:
    class UnknownCompressionException : public Exception
    {
    public:
        explicit UnknownCompressionException(const std::string& id);
    };

    explicit CompressedReader(CryptoPP::BufferedTransformation* attachment = nullptr);

    // Throws UnknownCompressionException for an id that is not registered, and VelLox::Exception when
    // the input ends inside the header.
    size_t Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking) override;
    bool IsolatedFlush(bool hardFlush, bool blocking) override;

private:
    size_t decide(const CryptoPP::byte* bytes, size_t length, int messageEnd, bool blocking);

    bool m_decided = false;
    std::vector<CryptoPP::byte> m_header;
};

} // namespace VelLox
