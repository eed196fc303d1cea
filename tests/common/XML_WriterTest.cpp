/*
 * Builds XML documents in memory or on disk with XML_Writer, parses them back with XML_Reader and
 * compares the content. One shared pair of helpers does most of this: buildDocument fills a
 * writer, and checkDocument reads the same values from a reader, so the two have to be changed
 * together. Between them the document travels as a string, a data source, a plain file or a
 * compressed file. The remaining tests pin the serialised text, the moment a file is written, the
 * exceptions raised on misuse, and the use of separate writers on several threads.
 */
#include "common/XML_Writer.h"
#include "common/ByteSource.h"
#include "common/CompressedFile.h"
#include "common/FileName.h"
#include "common/FileStream.h"
#include "common/XML_Reader.h"
#include "support/TempDir.h"

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/zlib.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace VelLox {
namespace {

using Test::readFile;
using Test::TempDir;

// Holds two-, three- and four-byte UTF-8 sequences. The plain letter e is written as \x65 because
// a hex escape takes in every hex digit that follows, so "\x9Fe" would be read as one escape.
const std::string NON_ASCII = "Gr\xC3\xBC\xC3\x9F\x65 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
const std::string MARKUP = "<a href=\"x\">&amp; 'q'</a>";

// A document with namespaces, attributes, nesting, flags and text that needs escaping.
void buildDocument(IStructuredWriter& writer)
{
    // The root stays open until this object is destroyed on return, so the document is complete
    // only once the function has ended.
    IStructuredWriter::Tag root(writer, "VELLOX:/settings");
    writer.addAttribute("version", 3);
    // The part before the last slash is the namespace and the part after it the local name:
    // "urn:x:attrs" and "kind".
    writer.addAttributeString("urn:x:attrs/kind", "namespaced");
    writer.save("VELLOX:/name", NON_ASCII);
    writer.save("VELLOX:/markup", MARKUP);
    // Saving empty text leaves no element to be found afterwards, whereas the "flag" element
    // below, opened and closed by hand, is found although it is empty.
    writer.save("VELLOX:/empty", "");
    {
        IStructuredWriter::Tag list(writer, "DAV:/list");
        for (int i = 1; i <= 3; ++i) {
            IStructuredWriter::Tag item(writer, "DAV:/item");
            // Attribute and text both go to the innermost open tag, so the second item carries
            // n="2" and the text 20.
            writer.addAttribute("n", i);
            writer.add(i * 10);
        }
    }
    writer.startTag("flag");
    writer.endTag();
    writer.startTag("VELLOX:/text");
    // Two successive additions have to read back as one text, with the line feed and the tab kept.
    writer.addString("line one\n");
    writer.addStringView(std::string_view("line two\tend"));
    writer.endTag();
}

void checkDocument(XML_Reader& xml)
{
    // A failed ASSERT returns from this function only, so the caller still goes on to its next
    // form.
    ASSERT_EQ(xml.getDocType(), "VELLOX:/settings");
    const auto root = xml.getReader("VELLOX:/settings", true);
    int version = 0;
    EXPECT_TRUE(root->getAttribute("version", version));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(root->getUtf8String("VELLOX:/name"), NON_ASCII);
    // The same element read as code points: the emoji, four bytes in UTF-8, has to arrive as the
    // single value U+1F600.
    EXPECT_EQ(root->getUnicodeString("VELLOX:/name"), U"Grüße 中文 \U0001F600");
    EXPECT_EQ(root->getUtf8String("VELLOX:/markup"), MARKUP);
    EXPECT_FALSE(root->hasTag("VELLOX:/empty"));
    EXPECT_TRUE(root->hasTag("flag"));
    EXPECT_EQ(root->getUtf8String("VELLOX:/text"), "line one\nline two\tend");

    std::vector<std::string> items;
    const auto list = root->openTag("DAV:/list")->getTagList("DAV:/item");
    while (list->hasItems()) {
        const auto item = list->get();
        items.push_back(item->getAttribute("n") + ":" + item->getUtf8());
        list->next();
    }
    EXPECT_EQ(items, (std::vector<std::string>{"1:10", "2:20", "3:30"}));

    // A namespaced attribute comes back under the prefix the serialiser chose for its namespace.
    std::map<std::string, std::string> namespaced;
    const auto attributes = root->getAttributeList();
    while (attributes->hasItems()) {
        const std::string name = attributes->getName();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A name such as "urn:x:attrs/ns1:kind" is cut after its last colon and stored as
        // "kind", which keeps the check independent of the chosen prefix.
        if (name.rfind("urn:x:attrs/", 0) == 0)
            namespaced[name.substr(name.rfind(':') + 1)] = attributes->getValue();
        attributes->next();
    }
    EXPECT_EQ(namespaced, (std::map<std::string, std::string>{{"kind", "namespaced"}}));
}

std::shared_ptr<ByteSource> sourceOf(const std::string& bytes)
{
    std::shared_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return std::make_shared<ByteSource>(copy, bytes.size());
}

void writeCompressed(const XML_Writer& writer, const std::shared_ptr<CompressionType>& compression,
                     const std::filesystem::path& path)
{
    // Declared before the source so that it is destroyed after it: the sink at the end of the
    // chain writes to this stream and does not own it.
    OutFile<char> out(FileName(path.string()));
    const auto source = writer.getDataSource();
    // Each Crypto++ stage owns the one attached to it, so the raw pointers need no delete. The
    // document passes through the compressor into the file.
    source->Attach(new CompressedWriter(compression, new CryptoPP::FileSink(out)));
    source->PumpAll();
}

TEST(XML_WriterTest, DocumentsRoundTripThroughEveryForm)
{
    TempDir dir;
    struct Form
    {
        const char* name;
        // Writes the shared document in one form and loads it into the reader it is given, which
        // the loop below then checks.
        std::function<void(XML_Reader&)> roundTrip;
    };
    // Several lambdas hold a reference to dir, so it has to be declared before this table and
    // outlive it.
    const std::vector<Form> forms = {
        {"string",
         [](XML_Reader& xml) {
             XML_Writer writer(XML::UTF8);
             buildDocument(writer);
             xml.fromStringUtf8(writer.toStringUtf8());
         }},
        {"data source",
         [](XML_Reader& xml) {
             XML_Writer writer(XML::UTF8);
             buildDocument(writer);
             xml.fromDataSource(writer.getDataSource());
         }},
        {"file",
         [&dir](XML_Reader& xml) {
             const FileName file((dir.path() / "plain.xml").string());
             {
                 // The writer gets its own block so that it is closed and destroyed before the
                 // file is parsed.
                 XML_Writer writer(file, XML::UTF8);
                 buildDocument(writer);
                 writer.close();
             }
             xml.fromFile(file);
         }},
        {"zlib file",
         [&dir](XML_Reader& xml) {
             const FileName file((dir.path() / "zlib.cfg").string());
             XML_Writer writer(XML::UTF8);
             buildDocument(writer);
             writer.toCompressedFile(file);
             xml.fromCompressedFile(file);
         }},
        {"gzip file",
         [&dir](XML_Reader& xml) {
             XML_Writer writer(XML::UTF8);
             buildDocument(writer);
             writeCompressed(writer, GzipCompressor::instance(), dir.path() / "gzip.cfg");
             xml.fromCompressedFile(FileName((dir.path() / "gzip.cfg").string()));
         }},
        {"uncompressed file",
         [&dir](XML_Reader& xml) {
             XML_Writer writer(XML::UTF8);
             buildDocument(writer);
             writeCompressed(writer, NullCompressor::instance(), dir.path() / "null.cfg");
             xml.fromCompressedFile(FileName((dir.path() / "null.cfg").string()));
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // A fresh reader for each form, so nothing parsed earlier can make a later check pass.
        XML_Reader xml;
        form.roundTrip(xml);
        checkDocument(xml);
    }
}

TEST(XML_WriterTest, LargeDocumentRoundTripsThroughCompressedFiles)
{
    // Far larger than one read block of the file source, so the header and the stream arrive in pieces.
    constexpr int ITEMS = 5000;
    XML_Writer writer(XML::UTF8);
    {
        IStructuredWriter::Tag root(writer, "VELLOX:/servers");
        for (int i = 0; i < ITEMS; ++i) {
            IStructuredWriter::Tag item(writer, "server");
            writer.addAttribute("n", i);
            // With i up to 4999 the product is at most 154969, below the modulus, so the stored
            // value is simply 31 * i, for example 3100 for item 100.
            writer.add(i * 31 % 1000003);
        }
    }
    TempDir dir;
    const FileName zlibFile((dir.path() / "large-zlib.cfg").string());
    writer.toCompressedFile(zlibFile);
    // The same writer is serialised a second time, which works only because the first output did
    // not use up its document.
    writeCompressed(writer, GzipCompressor::instance(), dir.path() / "large-gzip.cfg");
    for (const auto& file : {zlibFile, FileName((dir.path() / "large-gzip.cfg").string())}) {
        SCOPED_TRACE(file.str());
        XML_Reader xml;
        xml.fromCompressedFile(file);
        int count = 0;
        // Mismatches are gathered into one flag, so a broken file gives one failure per file and
        // not thousands.
        bool allMatch = true;
        const auto list = xml.getReader()->getTagList("server");
        while (list->hasItems()) {
            // Expected values start at 0, so -1 can never match if no number is read.
            int value = -1;
            list->get()->get(value);
            // Comparing both the value and the n attribute with the running count also proves that
            // the items kept their order.
            allMatch = allMatch && value == count * 31 % 1000003 &&
                       list->get()->getAttribute("n") == std::to_string(count);
            ++count;
            list->next();
        }
        EXPECT_EQ(count, ITEMS);
        EXPECT_TRUE(allMatch);
    }
}

TEST(XML_WriterTest, DocumentsAreWrittenAndParsedOnSeveralThreadsAtOnce)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 25;
    // One counter per thread, sized before any thread starts and never resized. Each thread
    // touches only its own element, so no lock is needed.
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < ROUNDS; ++round) {
                // Differs for each thread and round, such as "2/17", so text leaking from one
                // thread's document into another's would show up as a mismatch.
                const std::string value = std::to_string(t) + "/" + std::to_string(round);
                XML_Writer writer(XML::UTF8);
                writer.startTag("DAV:/r");
                writer.save("DAV:/v", value);
                writer.endTag();
                XML_Reader xml;
                xml.fromDataSource(writer.getDataSource());
                if (xml.getReader()->getUtf8String("DAV:/v") != value)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The counters may be read only here, after every thread has been joined.
    EXPECT_EQ(failures, std::vector<int>(THREADS, 0));
}

TEST(XML_WriterTest, EveryEncodingRoundTripsThroughADataSource)
{
    // Limited to characters that ISO-8859-1 can represent, as it is the narrowest of the encodings
    // tried. The text goes in and comes out as UTF-8 whatever the document's own encoding is.
    const std::string latin1Text = "caf\xC3\xA9 \xC3\xBC\xC3\x9F";
    for (const auto encoding : {XML::UTF8, XML::UTF16, XML::UTF32, XML::ISO8859_1}) {
        SCOPED_TRACE(XML::encodingName(encoding));
        XML_Writer writer(encoding);
        writer.startTag("r");
        writer.addString(latin1Text);
        writer.endTag();
        XML_Reader xml;
        xml.fromDataSource(writer.getDataSource());
        EXPECT_EQ(xml.getReader()->getUtf8(), latin1Text);
    }
}

TEST(XML_WriterTest, ZlibFileStartsWithTheHeaderAndInflatesToTheDocument)
{
    TempDir dir;
    XML_Writer writer(XML::UTF8);
    buildDocument(writer);
    const FileName file((dir.path() / "client.cfg").string());
    writer.toCompressedFile(file);

    const std::string bytes = readFile(file.str());
    const std::string header = std::string(COMPRESSED_FILE_SIGNATURE) + "zlib/;";
    // Has to stop the test on failure: with a file shorter than the header, the substr below would
    // throw.
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    std::string inflated;
    // Passing true pumps all the input inside the constructor, so the inflated text is complete
    // when this statement ends.
    CryptoPP::StringSource(bytes.substr(header.size()), true,
                           new CryptoPP::ZlibDecompressor(new CryptoPP::StringSink(inflated)));
    EXPECT_EQ(inflated, writer.toStringUtf8());
}

TEST(XML_WriterTest, CompressedFileInMissingFolderRaises)
{
    TempDir dir;
    XML_Writer writer(XML::UTF8);
    writer.startTag("r");
    writer.endTag();
    // The folder is never created, and the writer has to report that by throwing instead of
    // creating it.
    EXPECT_ANY_THROW(writer.toCompressedFile(FileName((dir.path() / "missing" / "x.cfg").string())));
}

TEST(XML_WriterTest, SerialisedTextHasDeclarationAndNamespaceDeclarations)
{
    XML_Writer writer(XML::UTF8);
    writer.startTag("DAV:/propfind");
    writer.addAttributeString("urn:x/kind", "k");
    writer.startTag("DAV:/prop");
    writer.startTag("VELLOX:/checksum");
    writer.endTag();
    writer.endTag();
    writer.endTag();
    const std::string text = writer.toStringUtf8();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << text;
    // The element takes its namespace as the default one, but a default namespace does not apply
    // to attributes, so the attribute needs a generated prefix.
    EXPECT_NE(text.find("<propfind xmlns=\"DAV:\" xmlns:ns1=\"urn:x\" ns1:kind=\"k\">"), std::string::npos)
        << text;
    // The namespace differs from the one inherited from the parent, so it has to be declared again
    // here.
    EXPECT_NE(text.find("<checksum xmlns=\"VELLOX:\"/>"), std::string::npos) << text;
}

TEST(XML_WriterTest, ElementWithoutContentSerialisesEmpty)
{
    XML_Writer writer(XML::UTF8);
    writer.startTag("x");
    writer.addString("");
    writer.endTag();
    EXPECT_NE(writer.toStringUtf8().find("<x/>"), std::string::npos) << writer.toStringUtf8();
}

TEST(XML_WriterTest, InvalidCharactersAreWrittenAsReplacement)
{
    XML_Writer writer(XML::UTF8);
    writer.startTag("r");
    // XML 1.0 does not allow the character U+0001. The literal is split because "\x01b" would be
    // read as a single hex escape.
    writer.addString("a\x01"
                     "b");
    writer.endTag();
    XML_Reader xml;
    xml.fromStringUtf8(writer.toStringUtf8());
    // The bytes EF BF BD are U+FFFD, the replacement character, standing in the place of the
    // forbidden one.
    EXPECT_EQ(xml.getReader()->getUtf8(), "a\xEF\xBF\xBD"
                                          "b");
}

TEST(XML_WriterTest, FileWriterWritesOnCloseOrDestructionWithByteOrderMark)
{
    TempDir dir;
    const FileName closed((dir.path() / "closed.xml").string());
    const FileName destroyed((dir.path() / "destroyed.xml").string());
    {
        XML_Writer writer(closed, XML::UTF8);
        writer.startTag("a");
        writer.endTag();
        writer.close();
        EXPECT_EQ(readFile(closed.str()).rfind("\xEF\xBB\xBF<?xml", 0), 0u);
        // Overwrites the finished file so that any further write by the second close or by the
        // destructor would be noticed.
        dir.write("closed.xml", "changed");
        writer.close();
    }
    EXPECT_EQ(readFile(closed.str()), "changed");
    {
        XML_Writer writer(destroyed, XML::UTF8);
        writer.startTag("b");
        // There is no close here: leaving the block has to write the file.
        writer.endTag();
    }
    XML_Reader xml;
    xml.fromFile(destroyed);
    EXPECT_EQ(xml.getDocType(), "b");
}

TEST(XML_WriterTest, InMemoryCloseAndEmptyWriterWriteNothing)
{
    XML_Writer writer(XML::UTF8);
    writer.close();
    // No tag was ever started, so there is no document, and the text is empty without even an XML
    // declaration.
    EXPECT_EQ(writer.getDomDocument(), nullptr);
    EXPECT_EQ(writer.toStringUtf8(), "");
}

TEST(XML_WriterTest, MisuseRaisesInsteadOfCrashing)
{
    XML_Writer writer(XML::UTF8);
    // With no tag open there is nothing to end and nothing that could take text or an attribute.
    EXPECT_THROW(writer.endTag(), Exception);
    EXPECT_THROW(writer.addString("text"), Exception);
    EXPECT_THROW(writer.addAttributeString("a", "1"), Exception);
    writer.startTag("root");
    EXPECT_THROW(writer.addXML("<x/>"), UnimplementedException);
    writer.endTag();
    // An XML document has exactly one root element, so once it is closed no other may be started.
    EXPECT_THROW(writer.startTag("second"), Exception);
    // Written as try and catch because the message is checked as well as the type: its prefix
    // shows that the DOM rejected the name, which contains spaces.
    try {
        XML_Writer bad(XML::UTF8);
        bad.startTag("not a name");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("DOMException: ", 0), 0u) << e.what();
    }
}

TEST(XML_WriterTest, TagClosesItsElementOnEveryPath)
{
    XML_Writer writer(XML::UTF8);
    {
        IStructuredWriter::Tag root(writer, "root");
        try {
            // Stack unwinding destroys this object before the handler runs, and that closes the
            // child element.
            IStructuredWriter::Tag child(writer, "child");
            throw std::runtime_error("leave early");
        } catch (const std::runtime_error&) {
        }
        writer.save("after", "x");
    }
    XML_Reader xml;
    xml.fromStringUtf8(writer.toStringUtf8());
    const auto root = xml.getReader();
    EXPECT_TRUE(root->hasTag("child"));
    EXPECT_EQ(root->getUtf8String("after"), "x");
    // Had the child stayed open, "after" would have been written inside it and not beside it.
    EXPECT_FALSE(root->openTag("child")->hasTag("after"));
}

} // namespace
} // namespace VelLox
