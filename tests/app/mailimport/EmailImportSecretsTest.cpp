/*
 * Checks that texts are encrypted to Base64 and read back under a pass phrase the process shares,
 * against known vectors and by their own rules. The high-level calls take no key, so a test sets
 * or loads the pass phrase before it converts anything, and the fixture resets it afterwards.
 * NSDataAES is called directly where a test needs what those calls do not offer: another key, raw
 * bytes or an initial vector.
 */
#include "app/mailimport/EmailImportSecrets.h"
#include "app/mailimport/NSDataAES.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"
#include "support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

struct Vector
{
    // Hex in the file, so a text may hold tabs or line breaks without upsetting the split in
    // readVectors.
    QByteArray plain;
    QString key;
    QString stored;
};

// Written by tests/app/data/mailimport/make_vectors.sh with openssl enc.
std::vector<Vector> readVectors()
{
    QFile file(QString::fromStdString(VelLox::Test::sourceDir() + "/tests/app/data/mailimport/aes_vectors.txt"));
    // EXPECT, because gtest's ASSERT macros need a function that returns void. A file that does
    // not open gives no vectors and fails the count in the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<Vector> vectors;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Skips the empty piece after the last line break. A damaged line is dropped too and shows
        // up as a wrong count.
        if (fields.size() == 3)
            vectors.push_back({QByteArray::fromHex(fields[0]), QString::fromUtf8(fields[1]),
                               QString::fromLatin1(fields[2])});
    }
    return vectors;
}

class EmailImportSecretsTest : public ::testing::Test
{
protected:
    void TearDown() override { EmailImportSecrets::reset(); }
};

TEST_F(EmailImportSecretsTest, MatchesOpensslVectorsBothWays)
{
    const auto vectors = readVectors();
    // Without the count an empty list would pass, as the loop would check nothing.
    ASSERT_EQ(vectors.size(), 7u);
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.plain.toStdString());
        EmailImportSecrets::setPassPhrase(vector.key);
        const QString plain = QString::fromUtf8(vector.plain);
        EXPECT_EQ(EmailImportSecrets::encryptAndBase64String(plain), vector.stored);
        EXPECT_EQ(EmailImportSecrets::revertBase64AndDecryptString(vector.stored), plain);
    }
}

TEST_F(EmailImportSecretsTest, StoredLengthsFollowTheBlockSize)
{
    EXPECT_EQ(EmailImportSecrets::encryptAndBase64String(QString()), QString());
    // Empty input is a success with an empty text, not the missing value that bad input gives.
    EXPECT_EQ(EmailImportSecrets::revertBase64AndDecryptString(QString()), QString());
    // Padding fills both lengths up to one 16-byte block, and 16 bytes make 24 Base64 characters
    // ending in "==".
    for (int length : {1, 15}) {
        const QString stored = EmailImportSecrets::encryptAndBase64String(QString(length, u'x'));
        EXPECT_EQ(stored.size(), 24);
        EXPECT_TRUE(stored.endsWith(QStringLiteral("==")));
    }
    // A full block gets a whole block of padding on top: 32 bytes, so 44 characters with a single
    // "=".
    const QString sixteen = EmailImportSecrets::encryptAndBase64String(QString(16, u'x'));
    EXPECT_EQ(sixteen.size(), 44);
    EXPECT_TRUE(sixteen.endsWith(u'=') && !sixteen.endsWith(QStringLiteral("==")));
    // Equal texts give equal stored texts; nothing random goes into the result.
    EXPECT_EQ(EmailImportSecrets::encryptAndBase64String(QStringLiteral("same")),
              EmailImportSecrets::encryptAndBase64String(QStringLiteral("same")));
}

TEST_F(EmailImportSecretsTest, BadStoredTextsGiveNothing)
{
    const QString good = EmailImportSecrets::encryptAndBase64String(QStringLiteral("secret"));
    const QStringList bad = {
        good.left(12) + u'\n' + good.mid(12), // a line break
        good.left(good.size() - 1),           // length not a multiple of 4
        QStringLiteral("QUJD"),               // 3 bytes: not whole blocks
        QStringLiteral("QUJDRA=A") + good,    // padding inside
        QStringLiteral("****") + good.mid(4), // outside the alphabet
        // Whole blocks under another key: the padding does not check out.
        QString::fromLatin1(NSDataAES::AES128EncryptedDataWithKey("secret", QStringLiteral("other"))->toBase64()),
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(EmailImportSecrets::revertBase64AndDecryptString(text).has_value());
    }
    // Bytes that decrypt but are not UTF-8.
    const QByteArray latin = NSDataAES::AES128EncryptedDataWithKey(QByteArray("\xff\xfe"),
                                                                   EmailImportSecrets::passPhrase())
                                 .value();
    // False means no value at all; an empty text would fail here.
    EXPECT_FALSE(EmailImportSecrets::revertBase64AndDecryptString(QString::fromLatin1(latin.toBase64())));
}

TEST_F(EmailImportSecretsTest, VectorTextIsUsedZeroPadded)
{
    const QByteArray data("vector");
    const auto withIv = NSDataAES::AES128EncryptedDataWithKey(data, QStringLiteral("k"), QStringLiteral("iv"));
    const auto withoutIv = NSDataAES::AES128EncryptedDataWithKey(data, QStringLiteral("k"));
    // Stops before the optionals are dereferenced below.
    ASSERT_TRUE(withIv && withoutIv);
    EXPECT_NE(*withIv, *withoutIv);
    EXPECT_EQ(NSDataAES::AES128DecryptedDataWithKey(*withIv, QStringLiteral("k"), QStringLiteral("iv")), data);
    // The explicit length keeps the two zero characters in the text. The same cipher text shows
    // that "iv" alone is filled up with zeros.
    EXPECT_EQ(*withIv, *NSDataAES::AES128EncryptedDataWithKey(data, QStringLiteral("k"),
                                                              QString::fromLatin1("iv\0\0", 4)));
}

TEST_F(EmailImportSecretsTest, PassPhraseComesFromTheSetting)
{
    VelLox::Test::TestServices services;
    auto& defaults = services.userDefaults();
    EmailImportSecrets::registerDefaults(defaults);
    EmailImportSecrets::loadPassPhrase(defaults);
    EXPECT_EQ(EmailImportSecrets::passPhrase(), QStringLiteral("K7pR2wQ=>TRX905"));
    const QString storedWithDefault = EmailImportSecrets::encryptAndBase64String(QStringLiteral("secret"));

    // The umlaut makes the fixed result below depend on how the pass phrase is turned into key
    // bytes.
    defaults.setValue(EmailImportSecrets::passPhraseKey(), QStringLiteral("Schlüssel"));
    EmailImportSecrets::loadPassPhrase(defaults);
    EXPECT_EQ(EmailImportSecrets::encryptAndBase64String(QStringLiteral("secret")),
              QStringLiteral("+n+4NUbaACqfL5DH5kZwDQ=="));
    // A text stored before the pass phrase changed can no longer be read.
    EXPECT_FALSE(EmailImportSecrets::revertBase64AndDecryptString(storedWithDefault).has_value());
}

} // namespace
} // namespace VelLox::App
