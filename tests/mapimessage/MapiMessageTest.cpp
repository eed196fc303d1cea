/*
 * Exercises Message end to end through real files. Bytes are generated in memory by
 * makeMessageFile or PropertyStreamWriter, written to a temporary folder by the fixture's open(),
 * and read back with Message::createFromFile. The tests then list attachments with getAttachments
 * and hand the returned Attachment values to saveAttachment, comparing names, contents and exact
 * error texts. Failure cases come from altered copies of listed attachments or from one
 * overwritten byte in a generated file. One test uses stored messages from the fixtures folder and
 * skips itself when they are absent.
 */
#include "MessageFileWriter.h"

#include "mapimessage/MapiMessage.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

// Must come before md5.h: Crypto++ only provides the CryptoPP::Weak namespace, used by md5()
// below, when this macro is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using MapiMessage::Attachment;
using MapiMessage::Message;
using VelLox::Test::CompoundFileWriter;
using VelLox::Test::PropertyStreamWriter;
using VelLox::Test::TestAttachment;

namespace fs = std::filesystem;

namespace {

const fs::path FixtureDir = fs::path(VelLox::Test::fixturesDir()) / "msg";

// Returns the digest as lowercase hex, the form the fixture table uses; the `false` given to
// HexEncoder turns uppercase off. Passing `true` to StringSource pumps all the data inside its
// constructor, so `digest` is complete on the next line. Each filter owns the one attached to it,
// so the raw `new` expressions need no delete, while `hash` is held by reference and has to
// outlive the source.
std::string md5(const std::string& data)
{
    CryptoPP::Weak::MD5 hash;
    std::string digest;
    CryptoPP::StringSource source(
        data, true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

// Turns a thrown error into a string that can be compared. A call that does not throw yields "<no
// error>", so a missing exception shows up as a readable mismatch. Exceptions not derived from
// std::runtime_error pass through and fail the test.
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// Deterministic filler from a linear congruential generator, so the same size and seed give the
// same bytes in every run. The top byte of each state is taken because the low bits of such a
// generator repeat after short periods. With seed 0 the state starts at 1, becomes 0x41C67EA6, and
// the first byte is 0x41.
std::string pattern(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

std::vector<std::string> namesOf(const std::vector<Attachment>& attachments)
{
    std::vector<std::string> names;
    for (const Attachment& a : attachments)
        names.push_back(a.name);
    return names;
}

class MapiMessageTest : public ::testing::Test
{
protected:
    std::unique_ptr<Message> open(const std::string& bytes)
    {
        // The counter gives each message of a test its own file, so opening a second one does not
        // overwrite the first.
        const auto path = dir.write("in/message" + std::to_string(counter++) + ".msg", bytes);
        auto message = Message::createFromFile(path.string());
        // EXPECT rather than ASSERT, because the ASSERT macros can only be used in functions
        // returning void.
        EXPECT_NE(message, nullptr);
        return message;
    }

    VelLox::Test::TempDir dir;
    int counter = 0;
};

struct ExpectedAttachment
{
    std::string name;
    size_t size;
    std::string md5;
};

} // namespace

TEST_F(MapiMessageTest, RealMessagesListAndSaveTheirAttachments)
{
    // The real messages are kept beside the checkout (shared/fixtures), as CI has them, not in it.
    if (const std::string missing = VelLox::Test::fixturesMissing("msg"); !missing.empty())
        GTEST_SKIP() << missing;
    // An empty list is an expectation too: these messages must open and report no attachments.
    const std::map<std::string, std::vector<ExpectedAttachment>> fixtures = {
        {"plain_jpeg_attached.msg", {{"test.jpg", 7681, "447bbf6c243bcc60cb137aa4636bcffa"}}},
        // No file name at all: listed under a stand-in name rather than lost.
        {"gpg_signed.msg", {{"Nameless", 827, "fa74da28873a69674b3a81be4bc1efa9"}}},
        {"unicode.msg",
         {{"import OleFileIO.tif", 969674, "c1426827ae327cdbfcba9226728e9398"},
          {"raised value error.tif", 1033142, "466dd71f5a75c409c69f54e4f90fc82a"}}},
        {"charset.msg", {}},
        {"plain_unsent.msg", {}},
        {"plain_uc_unsent.msg", {}},
        {"strangeDate.msg", {}},
    };
    for (const auto& [file, expected] : fixtures) {
        SCOPED_TRACE(file);
        auto message = Message::createFromFile((FixtureDir / file).string());
        ASSERT_NE(message, nullptr);
        const std::vector<Attachment> attachments = message->getAttachments();
        // Stops here on a wrong count, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(attachments.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(attachments[i].name, expected[i].name);
            EXPECT_EQ(attachments[i].kind, Attachment::ByValue);
            // One folder per message keeps equal attachment names apart. It has to exist
            // beforehand, as saveAttachment reports an error for a missing folder (see
            // SaveFailures).
            const fs::path target = dir.path() / "out" / file;
            fs::create_directories(target);
            message->saveAttachment(attachments[i], (target / attachments[i].name).string());
            const std::string saved = VelLox::Test::readFile(target / attachments[i].name);
            EXPECT_EQ(saved.size(), expected[i].size);
            EXPECT_EQ(md5(saved), expected[i].md5);
        }
    }
}

TEST_F(MapiMessageTest, WhatIsNoCompoundDocumentGivesNoMessage)
{
    // Covers a mail in another format, a file of plausible length with the wrong content, an empty
    // file, a missing file and a folder. Each must give a null pointer rather than an exception.
    // Without the fixtures the first path does not exist either, which has to give the same
    // result.
    const std::string paths[] = {
        (FixtureDir / "plain_jpeg_attached.eml").string(),
        dir.write("garbage.msg", std::string(4096, 'x')).string(),
        dir.write("empty.msg", "").string(),
        (dir.path() / "missing.msg").string(),
        dir.path().string(),
    };
    for (const std::string& path : paths)
        EXPECT_EQ(Message::createFromFile(path), nullptr) << path;
}

TEST_F(MapiMessageTest, ListingNamesAttachments)
{
    auto byValue = [](std::string longName, std::string shortName) {
        TestAttachment a;
        a.longName8 = std::move(longName);
        a.shortName8 = std::move(shortName);
        a.data = "data";
        return a;
    };
    // Method 5 makes makeMessageFile write a nested message storage instead of a data stream, and
    // only the display name is set, so the listed name has to come from that.
    auto embedded = [](std::string displayName) {
        TestAttachment a;
        a.method = 5;
        a.displayName8 = std::move(displayName);
        return a;
    };
    TestAttachment hidden = byValue("hidden.txt", "");
    hidden.hidden = true;
    TestAttachment byReference = byValue("link.txt", "");
    byReference.method = 6;
    // The 8-bit name stays empty here, so only the 16-bit string property is written and the name
    // can come from nowhere else.
    TestAttachment unicode;
    unicode.longName16 = u"\u65E5\u672C\u8A9E \u00E9t\u00E9.txt";
    TestAttachment unicodeTraversal;
    unicodeTraversal.longName16 = u"..\\..\\AppData\\evil.lnk";
    TestAttachment displayOnly = byValue("", "");
    displayOnly.displayName8 = "Shown name";

    // `names` is the whole expected listing, so an empty vector means that the attachment must not
    // be listed.
    struct Case
    {
        const char* what;
        TestAttachment attachment;
        uint32_t codePage;
        std::vector<std::string> names;
    };
    // File names and display names are cleaned differently. A long name keeps only what follows
    // its last separator, whereas a display name for an embedded message just loses the forbidden
    // characters: "Re: a/b <test>" drops the colon, slash and angle brackets, becomes "Re ab
    // test", and gets ".msg". A long name of ".." leaves nothing usable, so the short name takes
    // over. Some literals are split because a hex escape swallows every hex digit after it: "\xDF"
    // followed directly by "e" would be read as one escape.
    const std::vector<Case> cases = {
        {"long name wins", byValue("Report final.pdf", "REPORT~1.PDF"), 0, {"Report final.pdf"}},
        {"short name when no long one", byValue("", "REPORT~1.PDF"), 0, {"REPORT~1.PDF"}},
        {"no file name: display name", displayOnly, 0, {"Shown name"}},
        {"no name at all", byValue("", ""), 0, {"Nameless"}},
        {"hidden", hidden, 0, {}},
        {"method not supported", byReference, 0, {}},
        {"embedded message", embedded("Re: a/b <test>"), 0, {"Re ab test.msg"}},
        {"embedded message without name", embedded(""), 0, {"Nameless.msg"}},
        {"path in the long name", byValue("../../.ssh/authorized_keys", ""), 0, {"authorized_keys"}},
        {"Windows path in the long name", byValue("..\\..\\Start Menu\\run.bat", ""), 0, {"run.bat"}},
        {"long name only dots", byValue("..", "SAFE.TXT"), 0, {"SAFE.TXT"}},
        {"control characters", byValue("a\tb\r\n.txt", ""), 0, {"ab.txt"}},
        {"8-bit name, default code page",
         byValue("Gr\xFC\xDF"
                 "e \x80.txt",
                 ""),
         0,
         {"Gr\xC3\xBC\xC3\x9F"
          "e \xE2\x82\xAC.txt"}},
        {"8-bit name, Cyrillic code page",
         byValue("\xCF\xF0\xE8\xE2\xE5\xF2.txt", ""),
         1251,
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"}},
        {"Unicode name", unicode, 0, {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA9t\xC3\xA9.txt"}},
        {"Unicode name with a path", unicodeTraversal, 0, {"evil.lnk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompoundFileWriter writer;
        auto message = open(VelLox::Test::makeMessageFile(writer, {c.attachment}, c.codePage));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(namesOf(message->getAttachments()), c.names);
    }
}

TEST_F(MapiMessageTest, AGapInTheNumberingHidesNoAttachment)
{
    // Attachment 1 was deleted; the header still counts two.
    std::vector<TestAttachment> attachments(3);
    const char* names[] = {"first.txt", "second.txt", "third.txt"};
    // These are storage numbers, not positions. 26 is useful because its decimal and hexadecimal
    // forms differ: the storage name ends in 0000001A.
    const uint32_t indices[] = {0, 2, 26};
    for (size_t i = 0; i < attachments.size(); ++i) {
        attachments[i].index = indices[i];
        attachments[i].longName8 = names[i];
        attachments[i].data = pattern(100 + i, static_cast<unsigned>(i));
    }
    CompoundFileWriter writer;
    // The last argument puts 2 in the header although three attachments are written, so a listing
    // limited by that count would lose "third.txt".
    const std::string bytes = VelLox::Test::makeMessageFile(writer, attachments, 0, 2);
    auto message = open(bytes);
    const std::vector<Attachment> listed = message->getAttachments();
    ASSERT_EQ(namesOf(listed), (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
    for (size_t i = 0; i < listed.size(); ++i) {
        // The index must remain the storage number, because saving builds the path from it: the
        // third item has index 26, not 2.
        EXPECT_EQ(listed[i].index, static_cast<int32_t>(indices[i]));
        const fs::path target = dir.path() / listed[i].name;
        message->saveAttachment(listed[i], target.string());
        EXPECT_EQ(VelLox::Test::readFile(target), attachments[i].data);
    }
    EXPECT_EQ(Message::attachmentPath(26), "/__attach_version1.0_#0000001A");
}

TEST_F(MapiMessageTest, ListingTwiceGivesTheSameList)
{
    TestAttachment a;
    a.longName8 = "a.txt";
    a.data = "x";
    auto message = open(VelLox::Test::makeMessageFile({a}));
    const auto first = namesOf(message->getAttachments());
    EXPECT_EQ(first, std::vector<std::string>{"a.txt"});
    // The second call is made on the same Message, so state left behind by the first listing would
    // show as missing or doubled names.
    EXPECT_EQ(namesOf(message->getAttachments()), first);

    auto empty = open(VelLox::Test::makeMessageFile({}));
    EXPECT_TRUE(empty->getAttachments().empty());
}

TEST_F(MapiMessageTest, SavesExactlyTheAttachmentData)
{
    // The sizes surround the 4096-byte cutoff: 4095 bytes still go to the mini stream, 4096 go to
    // ordinary sectors. 5000 leaves a partly filled last sector, and 70000 needs a long chain, 137
    // sectors of 512 bytes or 18 of 4096.
    const size_t sizes[] = {0, 10, 4095, 4096, 5000, 70000};
    for (unsigned shift : {9u, 12u}) {
        std::vector<TestAttachment> attachments;
        for (size_t i = 0; i < std::size(sizes); ++i) {
            TestAttachment a;
            a.index = static_cast<uint32_t>(i);
            a.longName8 = "file" + std::to_string(sizes[i]) + ".bin";
            // Neighbouring attachments get different seeds, so data read from the wrong stream is
            // noticed.
            a.data = pattern(sizes[i], static_cast<unsigned>(i + shift));
            attachments.push_back(a);
        }
        auto message = open(VelLox::Test::makeMessageFile(attachments, shift));
        const std::vector<Attachment> listed = message->getAttachments();
        ASSERT_EQ(listed.size(), attachments.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            SCOPED_TRACE(std::to_string(shift) + " " + listed[i].name);
            // Both rounds use the same file names, so the second saves over the files of the
            // first. Its seeds differ by 3, which means an old non-empty file left in place would
            // fail the comparison.
            const fs::path target = dir.path() / listed[i].name;
            message->saveAttachment(listed[i], target.string());
            EXPECT_EQ(VelLox::Test::readFile(target), attachments[i].data);
        }
    }
}

// A message attached to a message is saved as a message file of its own, which reads as any message does:
// its own attachments listed and saved, the outer message's named properties kept with it.
TEST_F(MapiMessageTest, AnEmbeddedMessageIsSavedAsAMessageFileOfItsOwn)
{
    CompoundFileWriter writer;
    PropertyStreamWriter root(writer, "");
    root.setCounts(0, 1);
    root.addString8(0x0037, "Outer");
    root.finish();
    // Named properties are stored only at the root of the outer file, so finding this stream in
    // the saved file shows that it was carried over.
    writer.addStream("/__nameid_version1.0/__substg1.0_00020102", std::string(16, 'g'));
    const std::string attachment = "/__attach_version1.0_#00000000";
    PropertyStreamWriter outer(writer, attachment);
    outer.addInt(0x3705, 0x0003, 5);
    outer.addString8(0x3001, "Re: plan/draft");
    outer.finish();
    // This suffix marks the storage as an embedded message and makes PropertyStreamWriter choose
    // the 24-byte header.
    const std::string message = attachment + "/__substg1.0_3701000D";
    PropertyStreamWriter inner(writer, message);
    inner.setCounts(0, 1);
    inner.addString8(0x0037, "Inner");
    inner.finish();
    PropertyStreamWriter innerAttachment(writer, message + "/__attach_version1.0_#00000000");
    innerAttachment.addInt(0x3705, 0x0003, 1);
    innerAttachment.addString8(0x3707, "notes.txt");
    const std::string data = pattern(5000, 7); // past the mini-stream size, as a picture is
    innerAttachment.addBinary(0x3701, data);
    innerAttachment.finish();

    // build() comes after every finish(), because a property stream reaches the writer only there.
    auto outerMessage = open(writer.build());
    const std::vector<Attachment> listed = outerMessage->getAttachments();
    ASSERT_EQ(namesOf(listed), std::vector<std::string>{"Re plandraft.msg"});
    const fs::path saved = dir.path() / listed[0].name;
    outerMessage->saveAttachment(listed[0], saved.string());

    const auto extracted = Message::createFromFile(saved.string());
    ASSERT_TRUE(extracted) << "not a message file";
    const std::vector<Attachment> own = extracted->getAttachments();
    ASSERT_EQ(namesOf(own), std::vector<std::string>{"notes.txt"});
    extracted->saveAttachment(own[0], (dir.path() / "notes.txt").string());
    EXPECT_EQ(VelLox::Test::readFile(dir.path() / "notes.txt"), data);
    EXPECT_EQ(extracted->openStream("/__nameid_version1.0/__substg1.0_00020102")->size(), 16u);
    // The inner property stream was written as 24 + 16 bytes, a header and the single subject
    // entry. As the root of its own file it needs the 32-byte header, hence 48 instead of 40.
    EXPECT_EQ(extracted->openStream("/__properties_version1.0")->size(), 32u + 16u) << "a message file's header";
}

TEST_F(MapiMessageTest, SaveFailures)
{
    TestAttachment good;
    good.longName8 = "good.txt";
    good.data = "good";
    TestAttachment embedded;
    embedded.index = 1;
    embedded.method = 5;
    embedded.displayName8 = "inner";
    CompoundFileWriter writer;
    auto message = open(VelLox::Test::makeMessageFile(writer, {good, embedded}));
    const std::vector<Attachment> listed = message->getAttachments();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].kind, Attachment::EmbeddedMessage);

    // Saving goes by the kind and index of the value passed in, so changing one field of a listed
    // attachment is enough to reach each error. Index 5 matches no storage in the file.
    Attachment otherKind = listed[0];
    otherKind.kind = 7;
    Attachment noData = listed[0];
    noData.index = 5;
    Attachment noMessage = listed[1];
    noMessage.index = 5;

    struct Case
    {
        const char* what;
        Attachment attachment;
        fs::path target;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"embedded message without its storage", noMessage, dir.path() / "inner.msg",
         "Failed to open stream /__attach_version1.0_#00000005/__substg1.0_3701000D"},
        {"other kind", otherKind, dir.path() / "other.bin", "Unsupported email attachment type"},
        {"no data stream", noData, dir.path() / "nodata.bin",
         "Failed to open stream /__attach_version1.0_#00000005/__substg1.0_37010102"},
        {"folder missing", listed[0], dir.path() / "missing" / "good.txt", "Error saving attachment file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageOf([&] { message->saveAttachment(c.attachment, c.target.string()); }), c.error);
        // A failed save must not leave an empty or partial target file behind.
        EXPECT_FALSE(fs::exists(c.target));
    }
    EXPECT_EQ(messageOf([&] { message->openStream("/nothing"); }), "Failed to open stream /nothing");
}

TEST_F(MapiMessageTest, BrokenPropertyStreamsEndTheListingWithTheirError)
{
    TestAttachment a;
    a.longName8 = "a.txt";
    a.data = "x";
    CompoundFileWriter writer;
    std::string bytes = VelLox::Test::makeMessageFile(writer, {a});

    struct Case
    {
        const char* what;
        std::string path; // whose directory record loses its name
        std::string error;
    };
    const Case cases[] = {
        {"root property stream", "/__properties_version1.0",
         "Failed to open stream /__properties_version1.0"},
        {"attachment property stream", "/__attach_version1.0_#00000000/__properties_version1.0",
         "Failed to open stream /__attach_version1.0_#00000000/__properties_version1.0"},
        {"name value stream", "/__attach_version1.0_#00000000/__substg1.0_3707001E",
         "Failed to open stream /__attach_version1.0_#00000000/__substg1.0_3707001E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so only one record is broken at a time. The offsets stay
        // valid because the writer still describes its last build.
        std::string damaged = bytes;
        // A directory record begins with its name, so this changes the first character:
        // "__properties_version1.0" becomes "X_properties_version1.0". The data is still in the
        // file but can no longer be found by path. All three cases must throw instead of returning
        // a shortened list or a substitute name.
        damaged[writer.directoryRecordOffset(c.path)] = 'X';
        auto message = open(damaged);
        EXPECT_EQ(messageOf([&] { message->getAttachments(); }), c.error);
    }
}
