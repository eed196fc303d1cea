/*
 * Tests pulling attachments out of saved mail in the .eml, .emlx and .msg formats into a folder.
 * Stored sample messages are checked by name and MD5 hash; one generated MIME message covers
 * encoded, unsafe, repeated and missing names. An extraction returns the written paths in message
 * order, an empty list when there are no attachments, or no value for other extensions, and throws
 * EmailExtractorException on failure. Each test works in its own temporary folder.
 */
#include "guilib/mail/EmailExtractor.h"
#include "guilib/mail/BaseEmailExtractor.h"
#include "guilib/mail/EmailExtractor_RFC822.h"

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using VelLox::Gui::EmailExtractor;
using VelLox::Gui::EmailExtractorException;
using VelLox::Test::TempDir;

const QString FixtureDir = QString::fromStdString(VelLox::Test::fixturesDir() + "/msg");

QString md5(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

// One MIME part for boundary B: the delimiter line, the headers, a blank line and the body.
// headers must not end in a line break, since that is added here.
std::string attachmentPart(const std::string& headers, const std::string& body)
{
    return "--B\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

// A message whose attachments exercise name decoding, unsafe names, duplicates and an attached message.
const std::string GeneratedMail =
    "From: a@example.org\r\nTo: b@example.org\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n" +
    attachmentPart("Content-Type: text/plain", "body text") +
    attachmentPart("Content-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename*=UTF-8''%C3%BCber%20Plan.txt",
                   "2231") +
    attachmentPart("Content-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment; filename=\"=?UTF-8?B?w6R0em5nLmJpbg==?=\"",
                   "2047") +
    attachmentPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"dup.txt\"",
                   "first") +
    attachmentPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"dup.txt\"",
                   "second") +
    attachmentPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../x\"", "up") +
    attachmentPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a\\\\b\"",
                   "back") +
    attachmentPart("Content-Type: application/octet-stream\r\nContent-Disposition: attachment", "unnamed") +
    attachmentPart("Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"inner.eml\"",
                   "From: c@example.org\r\nSubject: inner\r\n\r\ninner body") +
    "--B--\r\n";

TEST(EmailExtractorTest, FixtureMessagesGiveTheirAttachments)
{
    // The real messages are kept beside the checkout (shared/fixtures), as CI has them, not in it.
    if (const std::string missing = VelLox::Test::fixturesMissing("msg"); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const QString eml = QString::fromStdString((dir.path() / "eml").string());
    const QString msg = QString::fromStdString((dir.path() / "msg").string());
    const auto fromEml = EmailExtractor::extractEmail(FixtureDir + "/plain_jpeg_attached.eml", eml);
    const auto fromMsg = EmailExtractor::extractEmail(FixtureDir + "/plain_jpeg_attached.msg", msg);
    ASSERT_TRUE(fromEml && fromMsg);
    ASSERT_EQ(names(*fromEml), QStringList{"test.jpg"});
    ASSERT_EQ(names(*fromMsg), QStringList{"test.jpg"});
    // The same picture from both formats must be identical byte for byte, hence the one hash for
    // both.
    EXPECT_EQ(md5(fromEml->front()), "447bbf6c243bcc60cb137aa4636bcffa");
    EXPECT_EQ(md5(fromMsg->front()), "447bbf6c243bcc60cb137aa4636bcffa");

    const auto unicode = EmailExtractor::extractEmail(FixtureDir + "/unicode.msg", eml + "/u");
    ASSERT_TRUE(unicode);
    EXPECT_EQ(names(*unicode), (QStringList{"import OleFileIO.tif", "raised value error.tif"}));
    EXPECT_EQ(md5(unicode->at(1)), "466dd71f5a75c409c69f54e4f90fc82a");

    const auto signedMsg = EmailExtractor::extractEmail(FixtureDir + "/gpg_signed.msg", eml + "/g");
    ASSERT_TRUE(signedMsg);
    EXPECT_EQ(names(*signedMsg), QStringList{"Nameless"});
    // A null name gives the same fallback that the unnamed attachment got above.
    EXPECT_EQ(EmailExtractor::attachmentFileName(QString()), "Nameless");
}

TEST(EmailExtractorTest, GeneratedMailNamesAreDecodedAndKeptInTheFolder)
{
    TempDir dir;
    // The upper-case extension must be recognised as well as .eml.
    const QString file = QString::fromStdString(dir.write("in/Mail.EML", GeneratedMail).string());
    const QString out = QString::fromStdString((dir.path() / "out").string());
    const auto written = EmailExtractor::extractEmail(file, out);
    ASSERT_TRUE(written);
    // The body part has no Content-Disposition and gives no file, so nine parts give eight names.
    // The percent-encoded and the Base64 name are decoded, ../x and a\b keep only their last
    // component, and the part without a name becomes Nameless.
    EXPECT_EQ(names(*written),
              (QStringList{QString::fromUtf8("über Plan.txt"), QString::fromUtf8("ätzng.bin"), "dup.txt",
                           "dup.txt", "x", "b", "Nameless", "inner.eml"}));
    for (const QString& path : *written)
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(out).absoluteFilePath());
    // Both dup.txt parts go to one path and the later one overwrites the earlier, so eight paths
    // stand for seven files.
    EXPECT_EQ(readAll(out + "/dup.txt"), "second");
    EXPECT_EQ(readAll(out + "/x"), "up");
    EXPECT_TRUE(readAll(out + "/inner.eml").contains("inner body"));
    // Where ../x would have landed if the name had been joined to the folder as it is.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString((dir.path() / "x").string())));
}

TEST(EmailExtractorTest, EmlxIsTheMessageItsByteCountDelimits)
{
    TempDir dir;
    const std::string message = GeneratedMail;
    // An .emlx file starts with the byte count of the message, here padded with spaces, then a
    // line break, the message and a property list. The count, not the MIME boundary, tells where
    // the message ends.
    const std::string emlx = std::to_string(message.size()) + "        \n" + message +
                             "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
    const QString file = QString::fromStdString(dir.write("m.emlx", emlx).string());
    const auto written =
        EmailExtractor::extractEmail(file, QString::fromStdString((dir.path() / "o").string()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 8);
    // Five bytes after the line break are kept and fgh is cut off.
    EXPECT_EQ(VelLox::Gui::EmailExtractor_RFC822::emlxMessage("5\nabcdefgh"), "abcde");
    // A count of 99 with three bytes left cannot be met, so the input comes back whole, count line
    // included.
    EXPECT_EQ(VelLox::Gui::EmailExtractor_RFC822::emlxMessage("99\nabc"), "99\nabc");
}

TEST(EmailExtractorTest, OtherExtensionsGiveNothingButMakeTheFolder)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.write("mail.txt", GeneratedMail).string());
    const QString out = QString::fromStdString((dir.path() / "a/b").string());
    // No value means the extension is not handled; the handled but attachment-free message below
    // gives an empty list instead.
    EXPECT_FALSE(EmailExtractor::extractEmail(file, out));
    EXPECT_TRUE(QFileInfo(out).isDir());
    const QString plain =
        QString::fromStdString(dir.write("plain.eml", "Subject: x\r\n\r\nno parts\r\n").string());
    EXPECT_EQ(EmailExtractor::extractEmail(plain, out), QStringList{});
}

// Failures all come as one kind with the texts users see. Tests run as root here, so "cannot write" is made
// with a file or folder in the way rather than with permissions.
TEST(EmailExtractorTest, FailuresCarryTheirTexts)
{
    TempDir dir;
    // An ordinary file, so a folder cannot be made beneath it.
    const QString blocker = QString::fromStdString(dir.write("blocker", "x").string());
    const QString mail = QString::fromStdString(dir.write("m.eml", GeneratedMail).string());
    const QString notCompound =
        QString::fromStdString(dir.write("bad.msg", "not a compound document").string());
    const QString out = QString::fromStdString((dir.path() / "out").string());
    // A folder named dup.txt takes the path the third attachment would be written to.
    QDir().mkpath(out + "/dup.txt");

    struct Case
    {
        QString email;
        QString folder;
        std::string text;
    };
    const std::vector<Case> cases = {
        {mail, blocker + "/sub",
         "EmailExtractor could not create folder: " + blocker.toStdString() + "/sub: "},
        {QString::fromStdString((dir.path() / "none.eml").string()), out, "Email file could not be read: "},
        {mail, out, "Email attachment could not be written: " + out.toStdString() + "/dup.txt: "},
        {notCompound, out + "/m", "Email file could not be opened: " + notCompound.toStdString()},
    };
    for (const Case& c : cases) {
        // An extraction that returns normally is recorded as a failure but lets the other rows
        // run.
        try {
            EmailExtractor::extractEmail(c.email, c.folder);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const EmailExtractorException& e) {
            // Only the start is compared: the texts ending in a colon are followed by a reason
            // that this table leaves open.
            EXPECT_EQ(std::string(e.what()).substr(0, c.text.size()), c.text);
        }
    }
    // A message that could not be opened must leave nothing behind in its target folder.
    EXPECT_TRUE(QDir(out + "/m").isEmpty());
}

} // namespace
