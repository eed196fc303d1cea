/*
 * Checks the header that CompressedWriter puts before its data and CompressedReader takes off
 * again: a signature, a compression id, a slash with optional parameters and a semicolon. write()
 * and read() wrap those two classes, while the zlib and gzip helpers call Crypto++ directly, so
 * each side is also tested against streams its counterpart did not make. Data without the
 * signature passes through unchanged. Unknown ids, cut headers and damaged streams have to raise
 * exceptions.
 */
#include "common/CompressedFile.h"

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <cryptopp/zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VelLox {
namespace {

const std::string SIGNATURE(COMPRESSED_FILE_SIGNATURE);
// The two bytes C3 A9 are one UTF-8 character, so round trips also cover bytes above 127.
const std::string XML_TEXT = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\">text \xC3\xA9</a>";

std::string zlib(const std::string& data)
{
    std::string out;
    // With `true` the source pumps all data and the message end inside its constructor, so `out`
    // is complete after this statement. Each Crypto++ filter owns and deletes the one attached to
    // it.
    CryptoPP::StringSource(data, true, new CryptoPP::ZlibCompressor(new CryptoPP::StringSink(out)));
    return out;
}

std::string gzip(const std::string& data)
{
    std::string out;
    CryptoPP::StringSource(data, true, new CryptoPP::Gzip(new CryptoPP::StringSink(out)));
    return out;
}

std::string inflateZlib(const std::string& data)
{
    std::string out;
    CryptoPP::StringSource(data, true, new CryptoPP::ZlibDecompressor(new CryptoPP::StringSink(out)));
    return out;
}

std::string gunzip(const std::string& data)
{
    std::string out;
    CryptoPP::StringSource(data, true, new CryptoPP::Gunzip(new CryptoPP::StringSink(out)));
    return out;
}

std::string write(const std::shared_ptr<CompressionType>& compression, const std::string& data)
{
    std::string out;
    // The sink keeps a reference to `out`, which is therefore declared before the writer.
    CompressedWriter writer(compression, new CryptoPP::StringSink(out));
    writer.Put(reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size());
    // Makes the compressor flush; without it the end of the stream would stay inside the filter.
    writer.MessageEnd();
    return out;
}

// Feeds the pieces to a reader one Put each, then the message end, and returns what came out.
std::string read(const std::vector<std::string>& pieces)
{
    std::string out;
    CompressedReader reader(new CryptoPP::StringSink(out));
    for (const auto& piece : pieces)
        reader.Put(reinterpret_cast<const CryptoPP::byte*>(piece.data()), piece.size());
    // Tells the reader that no more bytes will come, which is when an unfinished header can be
    // recognised.
    reader.MessageEnd();
    return out;
}

TEST(CompressedFileTest, ZlibWriterPutsHeaderThenZlibStream)
{
    const std::string file = write(ZlibCompressor::instance(), "abc");
    const std::string header = SIGNATURE + "zlib/;";
    // Nine signature bytes plus the six of "zlib/;" make 15.
    ASSERT_EQ(header.size(), 15u);
    ASSERT_EQ(file.substr(0, header.size()), header);
    // Crypto++'s own decompressor reads what follows the header, which shows that the payload is
    // an ordinary zlib stream.
    EXPECT_EQ(inflateZlib(file.substr(header.size())), "abc");
}

TEST(CompressedFileTest, GzipWriterPutsHeaderThenGzipMember)
{
    const std::string file = write(GzipCompressor::instance(), XML_TEXT);
    const std::string header = SIGNATURE + "gzip/;";
    ASSERT_EQ(file.substr(0, header.size()), header);
    EXPECT_EQ(gunzip(file.substr(header.size())), XML_TEXT);
}

TEST(CompressedFileTest, NullWriterPassesDataWithoutHeader)
{
    EXPECT_EQ(write(NullCompressor::instance(), XML_TEXT), XML_TEXT);
}

TEST(CompressedFileTest, ReaderRoundTripsEveryRegisteredCompression)
{
    for (const auto& compression :
         {NullCompressor::instance(), ZlibCompressor::instance(), GzipCompressor::instance()}) {
        const std::string file = write(compression, XML_TEXT);
        EXPECT_EQ(read({file}), XML_TEXT) << "id: " << compression->getID();
        // Looking up the id has to return the same shared instance, not just an equal one.
        ASSERT_EQ(CompressionManager::s_instance.get(compression->getID()), compression);
    }
}

struct ReaderCase
{
    const char* name;
    // One Put() call for each entry.
    std::vector<std::string> pieces;
    std::string expected;
};

TEST(CompressedFileTest, ReaderDecodesHeadersHoweverTheyArrive)
{
    const std::string zlibHeader = SIGNATURE + "zlib/;";
    const std::string gzipHeader = SIGNATURE + "gzip/;";
    const std::string packed = zlib(XML_TEXT);
    const std::string gzipped = gzip(XML_TEXT);
    // The reader has to hold bytes back until the signature is confirmed or ruled out. The gzip
    // header shows this: 5 bytes end inside the 9-byte signature, 6 more reach 11 and stop inside
    // the id, and the last 4 complete it. Where four signature bytes are followed by others, the
    // held bytes have to come out again in front of them.
    const std::vector<ReaderCase> cases = {
        {"plain XML passes unchanged", {XML_TEXT}, XML_TEXT},
        {"plain XML one byte at a time", {"<", "?", "x", "ml", XML_TEXT.substr(5)}, XML_TEXT},
        {"zlib header, then the stream", {zlibHeader, packed}, XML_TEXT},
        {"zlib header and stream in one piece", {zlibHeader + packed}, XML_TEXT},
        {"zlib stream split inside", {zlibHeader + packed.substr(0, 7), packed.substr(7)}, XML_TEXT},
        {"gzip header in 5, 6 and 4 bytes",
         {gzipHeader.substr(0, 5), gzipHeader.substr(5, 6), gzipHeader.substr(11, 4), gzipped},
         XML_TEXT},
        {"empty id is no compression", {SIGNATURE + ";" + XML_TEXT}, XML_TEXT},
        {"parameters are ignored", {SIGNATURE + "/x;" + XML_TEXT}, XML_TEXT},
        {"zlib with parameters", {SIGNATURE + "zlib/level=9;" + packed}, XML_TEXT},
        {"signature start then other bytes",
         {SIGNATURE.substr(0, 4), "vwxyz"},
         SIGNATURE.substr(0, 4) + "vwxyz"},
        {"no data at all", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.pieces), c.expected) << c.name;
}

TEST(CompressedFileTest, ReaderRejectsUnknownCompression)
{
    try {
        read({SIGNATURE + "bzip2/;", "data"});
        FAIL() << "no exception";
    } catch (const CompressedReader::UnknownCompressionException& e) {
        EXPECT_STREQ(e.what(), "Unknown compression type: bzip2");
    }
}

TEST(CompressedFileTest, ReaderWithoutAttachmentCollectsOutput)
{
    // Without an attached sink the output stays in the reader, so its size is asked for first and
    // the bytes are then fetched with Get().
    CompressedReader reader;
    const std::string file = write(ZlibCompressor::instance(), XML_TEXT);
    reader.Put(reinterpret_cast<const CryptoPP::byte*>(file.data()), file.size());
    reader.MessageEnd();
    std::string out(reader.MaxRetrievable(), '\0');
    reader.Get(reinterpret_cast<CryptoPP::byte*>(out.data()), out.size());
    EXPECT_EQ(out, XML_TEXT);
}

TEST(CompressedFileTest, HeaderCutShortIsAnErrorNotAnEmptyInput)
{
    // The cuts fall after the signature, inside the id, before the semicolon and inside the
    // signature. Three signature bytes alone count as a cut header, while four followed by other
    // text pass as plain data.
    const std::vector<std::vector<std::string>> truncated = {
        {SIGNATURE},
        {SIGNATURE + "zli"},
        {SIGNATURE.substr(0, 5), "uvo:zlib/"},
        {SIGNATURE.substr(0, 3)},
    };
    for (const auto& pieces : truncated) {
        try {
            read(pieces);
            ADD_FAILURE() << "no exception for " << pieces.size() << " pieces";
        } catch (const Exception& e) {
            // Checking the text makes sure that the header check raised the error and not a later
            // stage.
            EXPECT_NE(std::string(e.what()).find("header cut short"), std::string::npos) << e.what();
        }
    }
}

TEST(CompressedFileTest, DamagedOrCutCompressedDataIsAnError)
{
    const std::string header = SIGNATURE + "zlib/;";
    const std::string packed = zlib(XML_TEXT);
    EXPECT_ANY_THROW(read({header + packed.substr(0, packed.size() / 2)}));
    EXPECT_ANY_THROW(read({header + "this is not a zlib stream"}));
    // A complete header with nothing after it is an error too, as an empty payload is not a zlib
    // stream.
    EXPECT_ANY_THROW(read({header}));
}

} // namespace
} // namespace VelLox
