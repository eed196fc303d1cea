#include "app/dragdrop/SanitizeFileName.h"

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

TEST(SanitizeFileNameTest, SubjectsBecomeOneSafeFileName)
{
    const struct
    {
        QString subject;
        QString name;
    } cases[] = {
        {" \tRe: Budget 2026\t ", "Re_ Budget 2026"},
        {"a/b\\c?d%e*f|g\"h<i>j", "abcdefghij"},
        // A path written out in a subject stays one name in the drop folder.
        {"..%2F..%2F.bashrc", "..2F..2F.bashrc"},
        {"../../etc/passwd", "....etcpasswd"},
        {"..", "No Subject"},
        {" . ", "No Subject"},
        {"", "No Subject"},
        {" /?* ", "No Subject"},
        {QString("nul") + QChar(0) + "inside", "nulinside"},
        {"Grüße", "Grüße"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeFileName(c.subject), c.name) << c.subject.toStdString();
}

TEST(SanitizeFileNameTest, LongSubjectsKeepTheFirst128UnitsAndNeverHalfACharacter)
{
    EXPECT_EQ(sanitizeFileName(QString(200, QLatin1Char('x'))), QString(128, QLatin1Char('x')));
    // The cut counts after the removals: 100 removed slashes leave the rest whole.
    EXPECT_EQ(sanitizeFileName(QString(100, QLatin1Char('/')) + QString(128, QLatin1Char('y'))),
              QString(128, QLatin1Char('y')));
    // A character outside the basic plane that straddles the limit goes as a whole.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(face.size(), 2);
    const QString name = sanitizeFileName(QString(127, QLatin1Char('z')) + face + "tail");
    EXPECT_EQ(name, QString(127, QLatin1Char('z')));
    EXPECT_EQ(sanitizeFileName(QString(126, QLatin1Char('z')) + face + "tail"), QString(126, QLatin1Char('z')) + face);
}

} // namespace
} // namespace VelLox::App
