#pragma once

#include "common/FileStream.h"

#include <cryptopp/files.h>
#include <cryptopp/filters.h>

#include <cstddef>
#include <memory>

namespace VelLox {

class FileName;

// A Crypto++ source over bytes in memory. It holds a share of the bytes, so they live as long as the
// source. Nothing is attached and nothing pumped at construction.
class ByteSource : public CryptoPP::StringSource
{
public:
    ByteSource(std::shared_ptr<const unsigned char[]> bytes, std::size_t length);

private:
    std::shared_ptr<const unsigned char[]> m_bytes;
};

// A Crypto++ source over a local file, always read in binary mode. Throws the std::runtime_error of
// InFile<char> when the file cannot be opened. Takes ownership of the attachment, as Crypto++ does.
class FileSource : public CryptoPP::FileSource
{
public:
    FileSource(const FileName& file, bool pumpAll, CryptoPP::BufferedTransformation* attachment = nullptr,
               bool binary = true);

private:
    InFile<char> m_file;
};

} // namespace VelLox
