/*
 * Puts a readable header in front of compressed data and, on reading, picks the decompressor which
 * that header names. CompressedWriter builds its filter chain in the constructor and afterwards
 * only passes calls on. CompressedReader holds bytes back until the semicolon of the header
 * arrives; decide then inserts the decompressor and forwards the rest.
 */
#include "common/CompressedFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace VelLox {

CompressedWriter::CompressedWriter(const std::shared_ptr<CompressionType>& compression,
                                   CryptoPP::BufferedTransformation* attachment)
{
    CryptoPP::Filter* deflator = compression->getDeflator();
    if (!deflator) {
        Detach(attachment);
        return;
    }
    // Builds the chain from the back: the sink goes behind the deflator, then the deflator behind
    // this writer. From there on Put2 reaches the sink only through the deflator.
    deflator->Detach(attachment);
    Detach(deflator);
    if (attachment) {
        // The header goes straight to the sink so that it stays readable and precedes the data.
        const std::string header = std::string(COMPRESSED_FILE_SIGNATURE) + compression->getID() + "/;";
        attachment->Put2(reinterpret_cast<const CryptoPP::byte*>(header.data()), header.size(), 0, true);
    }
}

size_t CompressedWriter::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    return AttachedTransformation()->Put2(inString, length, messageEnd, blocking);
}

bool CompressedWriter::IsolatedFlush(bool hardFlush, bool blocking)
{
    return AttachedTransformation()->IsolatedFlush(hardFlush, blocking);
}

CompressedReader::UnknownCompressionException::UnknownCompressionException(const std::string& id)
    : Exception("Unknown compression type: " + id)
{
}

CompressedReader::CompressedReader(CryptoPP::BufferedTransformation* attachment)
    : CryptoPP::Filter(attachment)
{
}

size_t CompressedReader::Put2(const CryptoPP::byte* inString, size_t length, int messageEnd, bool blocking)
{
    if (length == 0 || m_decided) {
        // An input that ends inside the header must not read as an empty document.
        if (!m_decided && messageEnd && !m_header.empty())
            throw Exception(fmt::format("Compressed file header cut short after {} bytes", m_header.size()));
        return AttachedTransformation()->Put2(inString, length, messageEnd, blocking);
    }
    if (m_header.empty())
        return decide(inString, length, messageEnd, blocking);
    // Bytes held back are joined with the new ones and judged afresh: "ze" then "bra" gives
    // "zebra", which fails the signature test and passes on whole.
    m_header.insert(m_header.end(), inString, inString + length);
    std::vector<CryptoPP::byte> bytes;
    bytes.swap(m_header);
    return decide(bytes.data(), bytes.size(), messageEnd, blocking);
}

size_t CompressedReader::decide(const CryptoPP::byte* bytes, size_t length, int messageEnd, bool blocking)
{
    // A piece shorter than the signature is tested only as far as it goes, so "zed" still counts
    // as a possible header and waits.
    const size_t compared = std::min(length, COMPRESSED_FILE_SIGNATURE.size());
    if (std::memcmp(bytes, COMPRESSED_FILE_SIGNATURE.data(), compared) != 0) {
        m_decided = true;
        return AttachedTransformation()->Put2(bytes, length, messageEnd, blocking);
    }

    const auto* end = bytes + length;
    const auto* semicolon = std::find(bytes, end, CryptoPP::byte(';'));
    if (semicolon == end) {
        if (messageEnd)
            throw Exception(fmt::format("Compressed file header cut short after {} bytes", length));
        m_header.assign(bytes, end);
        return 0;
    }

    m_decided = true;
    const size_t s = static_cast<size_t>(semicolon - bytes);
    const size_t idStart = std::min(COMPRESSED_FILE_SIGNATURE.size(), s);
    // In "zedezuvo:zlib/;" the id starts at 9, the slash is at 13 and the semicolon at 14, which
    // gives "zlib". Text between slash and semicolon is ignored; without a slash the id runs to
    // the semicolon.
    const auto* slash = std::find(bytes + idStart, semicolon, CryptoPP::byte('/'));
    const std::string id(reinterpret_cast<const char*>(bytes + idStart),
                         static_cast<size_t>(slash - (bytes + idStart)));

    const auto compression = CompressionManager::s_instance.get(id);
    if (!compression)
        throw UnknownCompressionException(id);
    if (CryptoPP::Filter* inflator = compression->getInflator())
        Insert(inflator);

    if (s + 1 < length)
        return AttachedTransformation()->Put2(bytes + s + 1, length - s - 1, messageEnd, blocking);
    // The input may end right at the semicolon; the end signal must still go on, or the attachment
    // would not learn that the message is over.
    if (messageEnd)
        return AttachedTransformation()->Put2(nullptr, 0, messageEnd, blocking);
    return 0;
}

bool CompressedReader::IsolatedFlush(bool hardFlush, bool blocking)
{
    return AttachedTransformation()->IsolatedFlush(hardFlush, blocking);
}

} // namespace VelLox
