/*
 * Reads and writes the XML file of personal values in a temporary folder. The values lie in groups
 * named "mergefields", of which there may be several; reading merges them, writing touches only
 * the first. Everything else in the file belongs to others and must survive a write.
 */
#include "guilib/prefs/PersonalValuesFile.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>


namespace VelLox::Gui {
namespace {

// Town stands in both mergefields groups with different values, to show which wins. The group
// "other" and the note must be ignored on reading and kept on writing.
const char* const twoGroups = R"(<?xml version="1.0"?>
<preferences>
 <group name="other"><item key="Kept">other value</item></group>
 <group name="mergefields"><item key="Firm">Old Firm</item><item key="Town">Oslo</item></group>
 <note>left alone</note>
 <group name="mergefields"><item key="Town">Bergen</item><item key="Phone">555</item></group>
</preferences>)";

class PersonalValuesFileTest : public testing::Test
{
protected:
    QString path(const char* name) const { return QDir(QString::fromStdString(folder.path().string())).filePath(name); }
    // The file is closed, and so flushed, when the helper returns; tests can read it at once.
    void write(const QString& file, const QByteArray& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    QByteArray contents(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    VelLox::Test::TempDir folder;
};

// Firm comes from the first group and Phone from the second, while Oslo is replaced by the later
// Bergen. A missing file and one that breaks off in the middle both read as no values.
TEST_F(PersonalValuesFileTest, ReadingMergesEveryGroupTheLaterWinning)
{
    const auto file = path(".Preferences.xml");
    write(file, twoGroups);
    const MyValues expected{{"Firm", "Old Firm"}, {"Town", "Bergen"}, {"Phone", "555"}};
    EXPECT_EQ(PersonalValuesFile::read(file), expected);
    EXPECT_TRUE(PersonalValuesFile::read(path("absent.xml")).isEmpty());
    write(path("bad.xml"), "<preferences><group name=\"mergefields\">");
    EXPECT_TRUE(PersonalValuesFile::read(path("bad.xml")).isEmpty());
}

// Writing Firm alone removes the first group's Oslo, but Bergen still comes from the second group.
// Leaving a key out therefore doesn't remove it while a later group has it.
TEST_F(PersonalValuesFileTest, WritingReplacesOnlyTheFirstGroupAndKeepsTheRest)
{
    const auto file = path(".Preferences.xml");
    write(file, twoGroups);
    QString error;
    ASSERT_TRUE(PersonalValuesFile::write(file, {{"Firm", "New & <Firm>"}}, &error)) << error.toStdString();
    const auto text = contents(file);
    EXPECT_TRUE(text.contains("<group name=\"other\">"));
    EXPECT_TRUE(text.contains("<note>left alone</note>"));
    EXPECT_FALSE(text.contains("Old Firm"));
    // The second group still answers for its keys.
    const MyValues expected{{"Firm", "New & <Firm>"}, {"Town", "Bergen"}, {"Phone", "555"}};
    EXPECT_EQ(PersonalValuesFile::read(file), expected);
}

// Text that isn't XML can't be kept, so the write replaces it with a new document. Missing folders
// are made on the way, here two levels at once.
TEST_F(PersonalValuesFileTest, NewOrBrokenFilesStartAfreshInMissingFolders)
{
    for (const char* name : {"new/deeper/.Preferences.xml", "broken.xml"}) {
        const auto file = path(name);
        if (QString(name) == "broken.xml")
            write(file, "not xml at all");
        QString error;
        ASSERT_TRUE(PersonalValuesFile::write(file, {{"Firm", "Acme"}}, &error)) << name;
        EXPECT_EQ(PersonalValuesFile::read(file), (MyValues{{"Firm", "Acme"}})) << name;
        EXPECT_TRUE(contents(file).contains("<preferences>")) << name;
    }
}

TEST_F(PersonalValuesFileTest, FailedWriteIsReported)
{
    // A plain file where the folder should be: neither the folder nor the file can be made.
    write(path("blocked"), "a file");
    QString error;
    EXPECT_FALSE(PersonalValuesFile::write(QDir(path("blocked")).filePath(".Preferences.xml"), {{"Firm", "Lost"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed write must not have removed or changed what stood in its way.
    EXPECT_EQ(contents(path("blocked")), QByteArray("a file"));
}

} // namespace
} // namespace VelLox::Gui
