/*
 * Exercises ZipArchive on a small archive that the fixture creates anew for each test. Reading is
 * checked through the class itself, with its size caps and its exceptions for bad names, missing
 * entries and damaged files. Rewriting is checked from outside as well: packedEntries uses libzip
 * to fetch the entries still packed, so a test can tell a copied entry from one that was repacked.
 * The failure tests compare the whole file before and after, and count the files in the folder.
 */
#include "common/ZipArchive.h"

#include "support/TempDir.h"
#include "support/docx/DocxPackage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace VelLox::PackageFiles {
namespace {

namespace fs = std::filesystem;

// What a reader sees of an entry without unpacking it.
struct Packed
{
    std::string name;
    zip_uint32_t crc = 0;
    zip_uint16_t method = 0;
    std::string bytes; // as packed in the archive

    // Compares all four fields, so two equal entries have the same name, check sum, method and
    // packed bytes.
    bool operator==(const Packed&) const = default;
};

std::vector<Packed> packedEntries(const fs::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    std::vector<Packed> entries;
    // EXPECT does not stop the function, so the null check keeps an archive that failed to open
    // out of the loop. The result is then empty.
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        Packed entry{stat.name, stat.crc, stat.comp_method, std::string(stat.comp_size, '\0')};
        // ZIP_FL_COMPRESSED delivers the bytes as they lie in the archive, which is why the buffer
        // was given the packed size.
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        EXPECT_EQ(zip_fread(file, entry.bytes.data(), entry.bytes.size()),
                  static_cast<zip_int64_t>(entry.bytes.size()));
        zip_fclose(file);
        entries.push_back(entry);
    }
    zip_discard(archive);
    return entries;
}

class ZipArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The image's signature has to appear unchanged in the archive file, because a later test
        // searches for it there to damage the entry.
        VelLox::Test::writeZip(
            m_path,
            {{"a.txt", std::string(5000, 'a')},
             {"word/document.xml", "<doc>old</doc>"},
             {"media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x01')}},
            {"media/image1.png"});
    }

    VelLox::Test::TempDir m_dir;
    // Members are initialised in the order of declaration, so the folder has to come before the
    // path, and the path before the name.
    fs::path m_path = m_dir.path() / "file.docx";
    FileName m_name{m_path.string()};
};

TEST_F(ZipArchiveTest, EntriesAreReadUnderTheirCap)
{
    ZipArchive archive(m_name);
    // Names come in archive order, not sorted: "word" stands before "media".
    EXPECT_EQ(archive.entryNames(),
              (std::vector<std::string>{"a.txt", "word/document.xml", "media/image1.png"}));
    EXPECT_TRUE(archive.hasEntry("word/document.xml"));
    EXPECT_FALSE(archive.hasEntry("word/styles.xml"));
    // The cap is inclusive: the text is exactly 14 bytes long and is accepted, while 4999 is one
    // too few for the 5000 bytes of a.txt.
    EXPECT_EQ(archive.read("word/document.xml", 14), "<doc>old</doc>");
    EXPECT_EQ(archive.read("a.txt", 5000), std::string(5000, 'a'));
    EXPECT_THROW(archive.read("a.txt", 4999), ZipArchive::EntryTooLarge);
    EXPECT_THROW(archive.read("word/styles.xml", 100), ZipArchive::MissingEntry);
    // None of these entries exists, yet the error is BadEntryName and not MissingEntry, so the
    // name is judged before it is looked up.
    for (const std::string name : {"../x", "/x", "word/../../x", "..", "a\\..\\b", ""})
        EXPECT_THROW(archive.read(name, 100), ZipArchive::BadEntryName) << name;
}

TEST_F(ZipArchiveTest, ReplacingAnEntryCopiesTheOthersAsTheyArePacked)
{
    const std::vector<Packed> before = packedEntries(m_path);
    // Sets a known mode, so the check at the end can show that the rewritten file took it over.
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
    ZipArchive::rewrite(m_name, {{"word/document.xml", "<doc>new</doc>"}, {"word/added.xml", "<added/>"}});

    const std::vector<Packed> after = packedEntries(m_path);
    // Stops the test here, since the lines below index up to 3. A replaced entry keeps its
    // position and a new one goes to the end.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].name, "word/document.xml");
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3].name, "word/added.xml");
    ZipArchive archive(m_name);
    EXPECT_EQ(archive.read("word/document.xml", 100), "<doc>new</doc>");
    EXPECT_EQ(archive.read("word/added.xml", 100), "<added/>");
    EXPECT_EQ(fs::status(m_path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Written beside and renamed: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ZipArchiveTest, ArchivesThatCannotBeReadAreNoArchives)
{
    const fs::path truncated = m_dir.path() / "truncated.docx";
    const std::string whole = VelLox::Test::readFile(m_path);
    // A zip file keeps its central directory at the end, so the first half alone has lost it.
    m_dir.write("truncated.docx", whole.substr(0, whole.size() / 2));
    m_dir.write("text.docx", "this is no zip file at all, only text");
    for (const fs::path& path : {truncated, m_dir.path() / "text.docx", m_dir.path() / "missing.docx"}) {
        EXPECT_THROW(ZipArchive archive(FileName(path.string())), ZipArchive::NotAnArchive) << path;
        // Rewriting needs a readable archive to start from; a missing file raises the same error
        // and is not created.
        EXPECT_THROW(ZipArchive::rewrite(FileName(path.string()), {{"x", "y"}}), ZipArchive::NotAnArchive)
            << path;
    }

    // An entry whose packed data is damaged: its check sum no longer matches.
    std::string damaged = whole;
    const auto at = damaged.find("\x89PNG");
    ASSERT_NE(at, std::string::npos);
    // Offset 20 lies past the 8 signature bytes, within the run of 300 \x01 bytes. The directory
    // stays intact, so the archive opens and only reading this entry fails.
    damaged[at + 20] = '\x02';
    m_dir.write("damaged.docx", damaged);
    ZipArchive archive(FileName((m_dir.path() / "damaged.docx").string()));
    EXPECT_THROW(archive.read("media/image1.png", 1000), ZipArchive::NotAnArchive);
}

TEST_F(ZipArchiveTest, AFailedWriteLeavesTheArchiveAsItWas)
{
    const std::string before = VelLox::Test::readFile(m_path);
    for (const std::string name : {"../x", "/x", "word/../../x"})
        EXPECT_THROW(ZipArchive::rewrite(m_name, {{"word/document.xml", "<doc/>"}, {name, "evil"}}),
                     ZipArchive::BadEntryName)
            << name;
    EXPECT_EQ(VelLox::Test::readFile(m_path), before);

    // The file size limit makes the new archive's writing fail part way.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the limit raises SIGXFSZ, which would end the process by default. When it is
    // ignored, the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it again without special rights.
    small.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string incompressible;
    // The product wraps at 32 bits and its top byte is kept: i = 1 gives 0x9E, i = 2 gives 0x3C.
    // The scattered bytes have to stay above 2048 even after packing.
    for (unsigned i = 0; i < 20000; ++i)
        incompressible += static_cast<char>((i * 2654435761u) >> 24);
    EXPECT_THROW(ZipArchive::rewrite(m_name, {{"word/document.xml", incompressible}}),
                 ZipArchive::WriteFailed);
    // Both settings apply to the whole process and would affect later tests. The limit goes back
    // first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(VelLox::Test::readFile(m_path), before);
    // The partly written new archive must be gone too, leaving the original as the only file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace VelLox::PackageFiles
