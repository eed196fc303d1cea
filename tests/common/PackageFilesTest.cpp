/*
 * Packs folders into zip and tar archives, unpacks them again and compares the trees, then feeds
 * the unpackers archives built by hand. ZipBuilder and TarBuilder write entries with chosen names,
 * types and modes, so that refusals can be tested with names that packing a real folder would not
 * give. snapshot turns a folder into a map that can be compared as a whole, both for round trips
 * and to show that nothing outside the target changed. Failures are expected as PackagerException,
 * in several tests with the exact text, while permission problems in zip entries are expected as
 * log lines, which LogCapture collects from the "default" key.
 */
#include "common/PackageFiles.h"

#include "common/FileName.h"
#include "common/Logger.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtar.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VelLox;
using namespace VelLox::PackageFiles;
namespace fs = std::filesystem;

// Test parameter that lets one test body run for both archive kinds through pack and unpack.
enum class Format { Zip, Tar };

// Supplies the suffix of the test names. GoogleTest accepts only letters, digits and underscores
// there.
std::string formatName(const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::Zip ? "Zip" : "Tar";
}

void pack(Format format, const fs::path& archive, const fs::path& folder)
{
    if (format == Format::Zip)
        packZipFile(FileName(archive.string()), FileName(folder.string()));
    else
        packTarFile(FileName(archive.string()), FileName(folder.string()));
}

void unpack(Format format, const fs::path& archive, const fs::path& folder)
{
    if (format == Format::Zip)
        unpackZipFile(FileName(archive.string()), FileName(folder.string()));
    else
        unpackTarFile(FileName(archive.string()), FileName(folder.string()));
}

// The mask can only be read by setting it, so it is zero for a moment and then put back. It
// belongs to the whole process: a file made by another thread in between would get wider
// permissions.
unsigned currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Uses lstat, so a symbolic link is described itself and not through its target. The result for a
// failed call, 0xFFFF, is larger than 07777 and so cannot be mistaken for a real mode.
unsigned modeOf(const fs::path& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

// Type, permission bits and content (or link target) of everything below a folder, by relative path.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        std::string description = std::to_string(modeOf(entry.path())) + ":";
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as a folder. The iterator does not descend into linked folders by
        // default.
        if (entry.is_symlink())
            description += "link->" + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            description += "dir";
        else
            description += "file:" + VelLox::Test::readFile(entry.path());
        entries[name] = description;
    }
    return entries;
}

// Records the log lines of the "default" key while it lives.
class LogCapture
{
public:
    struct Line
    {
        ILogger::LogLevel level;
        std::string text;
    };

    LogCapture()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<Recorder>(m_lines));
    }
    ~LogCapture()
    {
        std::lock_guard lock(LogPImpl::s_globalLogMutex);
        LogPImpl::addLog(StaticLog::LOGKEY_DEFAULT, std::make_unique<CerrLogger>(ILogger::DEBUG));
    }
    const std::vector<Line>& lines() const { return *m_lines; }

private:
    class Recorder : public ILogImpl
    {
    public:
        // Takes DEBUG as its threshold so that notices and errors alike are recorded. The key is
        // ignored, as the class is registered for "default" only.
        explicit Recorder(std::shared_ptr<std::vector<Line>> lines) : ILogImpl(ILogger::DEBUG), m_lines(lines)
        {
        }
        void writeMessage(const std::string& message, const std::string&, LogLevel level) override
        {
            m_lines->push_back({level, message});
        }

    private:
        std::shared_ptr<std::vector<Line>> m_lines;
    };

    // Shared ownership keeps the vector alive for whichever of the two, capture or recorder, is
    // destroyed last.
    std::shared_ptr<std::vector<Line>> m_lines = std::make_shared<std::vector<Line>>();
};

// A zip written entry by entry, with the names and attributes a hostile or foreign tool might give.
class ZipBuilder
{
public:
    explicit ZipBuilder(const fs::path& path)
    {
        int error = 0;
        m_zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    }
    ~ZipBuilder()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    void add(const std::string& name, const std::string& content, zip_uint8_t opsys, zip_uint32_t attributes)
    {
        // The source only points at the buffer, which libzip reads in zip_close, so the text has
        // to live until then. Holding each string through a pointer keeps its address fixed when
        // the vector grows.
        m_data.push_back(std::make_unique<std::string>(content));
        zip_source_t* source = zip_source_buffer(m_zip, m_data.back()->data(), m_data.back()->size(), 0);
        const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name << ": " << zip_strerror(m_zip);
        ASSERT_EQ(zip_file_set_external_attributes(m_zip, index, 0, opsys, attributes), 0);
    }
    void addFolder(const std::string& name, zip_uint32_t mode)
    {
        // The mode goes into the upper 16 bits of the attributes, where Unix tools keep it: 0555
        // becomes 0555 << 16.
        const zip_int64_t index = zip_dir_add(m_zip, name.c_str(), ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name << ": " << zip_strerror(m_zip);
        ASSERT_EQ(zip_file_set_external_attributes(m_zip, index, 0, ZIP_OPSYS_UNIX, mode << 16), 0);
    }
    void close()
    {
        // A successful zip_close frees the archive, so the pointer is cleared to keep the
        // destructor from discarding it again. After a failure the archive still exists and the
        // destructor releases it.
        ASSERT_EQ(zip_close(m_zip), 0) << zip_strerror(m_zip);
        m_zip = nullptr;
    }

private:
    zip_t* m_zip = nullptr;
    std::vector<std::unique_ptr<std::string>> m_data;
};

// A ustar archive written block by block, so that any name, type and mode can be put in.
class TarBuilder
{
public:
    // Appends one 512-byte header and the content, padded to a full block. Names and link targets
    // are cut at 100 bytes, and a name of exactly 100 bytes fills its field without a terminator.
    void add(const std::string& name, char type, unsigned mode, const std::string& content = "",
             const std::string& link = "")
    {
        char header[512] = {};
        std::memcpy(header, name.data(), std::min<size_t>(name.size(), 100));
        // Numbers are stored as octal text with leading zeros. Seven digits and the terminator
        // fill the 8-byte fields, eleven digits and the terminator the 12-byte ones.
        std::snprintf(header + 100, 8, "%07o", mode);
        std::snprintf(header + 108, 8, "%07o", 0u);
        std::snprintf(header + 116, 8, "%07o", 0u);
        std::snprintf(header + 124, 12, "%011o", static_cast<unsigned>(content.size()));
        std::snprintf(header + 136, 12, "%011o", 1700000000u);
        header[156] = type;
        std::memcpy(header + 157, link.data(), std::min<size_t>(link.size(), 100));
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is taken over the header with its own field filled with spaces, so this
        // must come after the other fields are set and before the sum.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        // Six digits are enough, as 512 bytes of 255 add up to 130560, octal 377000. The call
        // writes the digits and a terminator and leaves the last space in place.
        std::snprintf(header + 148, 8, "%06o", sum);
        m_bytes.append(header, sizeof(header));
        m_bytes += content;
        // Five bytes of content get 507 zero bytes. The outer remainder makes the padding 0
        // instead of 512 when the content is empty or already fills its blocks.
        m_bytes.append((512 - content.size() % 512) % 512, '\0');
    }
    void write(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        // Two zero blocks mark the end of a tar archive.
        out << m_bytes << std::string(1024, '\0');
    }

private:
    std::string m_bytes;
};

class PackageRoundTripTest : public testing::TestWithParam<Format>
{
protected:
    VelLox::Test::TempDir m_dir;
};

TEST_P(PackageRoundTripTest, UnpackingRebuildsTreeWithContentAndPermissions)
{
    const fs::path source = m_dir.path() / "source";
    m_dir.write("source/a/b.txt", "hello");
    // The length is passed because the content starts with a zero byte, which would end a plain C
    // string and leave the file empty.
    m_dir.write("source/a/deep/er/data.bin", std::string("\0\x01\xff\n\r binary", 12));
    m_dir.write("source/empty.txt", "");
    fs::create_directories(source / "emptyFolder");
    fs::create_directories(source / "a/emptyInner");
    m_dir.write("source/Grüße/naïve 文件.txt", "ünïcödé");
    // The 77 extra bytes keep the size from being a multiple of a tar block or a round buffer
    // size, so the handling of a last partial block is tested too. The fixed seed gives the same
    // content in each run.
    std::string large(3 * 1024 * 1024 + 77, '\0');
    std::mt19937 random(42);
    for (char& c : large)
        c = static_cast<char>(random());
    m_dir.write("source/large.bin", large);
    m_dir.write("source/run.sh", "#!/bin/sh\n");
    fs::permissions(source / "run.sh", static_cast<fs::perms>(0750));
    m_dir.write("source/ro/kept.txt", "kept");
    fs::permissions(source / "ro/kept.txt", static_cast<fs::perms>(0440));
    // Comes last because no file can be created in the folder once its write permission is gone.
    fs::permissions(source / "ro", static_cast<fs::perms>(0555));

    const fs::path archive = m_dir.path() / "package.bin";
    pack(GetParam(), archive, source);
    // Unpacking makes the folder and the folders above it.
    const fs::path target = m_dir.path() / "new/place/target";
    unpack(GetParam(), archive, target);

    // Compares names, modes, types and contents in one step, so a missing, extra or altered entry
    // fails the test. The empty folders need entries of their own in the archive to appear here.
    EXPECT_EQ(snapshot(target), snapshot(source));
    EXPECT_EQ(VelLox::Test::readFile(target / "large.bin"), large);

    // Files in a folder without write permission cannot be removed by an ordinary user, so the
    // permission is given back to let both trees be deleted.
    fs::permissions(source / "ro", static_cast<fs::perms>(0755));
    fs::permissions(target / "ro", static_cast<fs::perms>(0755));
}

TEST_P(PackageRoundTripTest, PackingReplacesAnExistingArchive)
{
    m_dir.write("first/old.txt", "old");
    m_dir.write("second/new.txt", "new");
    const fs::path archive = m_dir.path() / "package.bin";
    pack(GetParam(), archive, m_dir.path() / "first");
    pack(GetParam(), archive, m_dir.path() / "second");

    unpack(GetParam(), archive, m_dir.path() / "out");
    // old.txt would turn up here if the second packing had added to the first archive instead of
    // replacing it.
    EXPECT_FALSE(fs::exists(m_dir.path() / "out/old.txt"));
    EXPECT_EQ(VelLox::Test::readFile(m_dir.path() / "out/new.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(Formats, PackageRoundTripTest, testing::Values(Format::Zip, Format::Tar),
                         formatName);

// One way for an entry to leave the target folder. The lambdas below capture nothing, so they
// convert to the plain function pointer.
struct HostileCase
{
    const char* label;
    // Builds the archive; `outside` is a folder next to the target that must stay untouched.
    void (*build)(Format format, const fs::path& archive, const fs::path& target, const fs::path& outside);
};

// Writes the same names and contents in either format, as regular files with mode 0644. In the
// zip, 0100644 is that mode with the regular-file bit.
void writeArchive(Format format, const fs::path& archive,
                  const std::vector<std::pair<std::string, std::string>>& files)
{
    if (format == Format::Zip) {
        ZipBuilder zip(archive);
        for (const auto& [name, content] : files)
            zip.add(name, content, ZIP_OPSYS_UNIX, 0100644u << 16);
        zip.close();
    } else {
        TarBuilder tar;
        for (const auto& [name, content] : files)
            tar.add(name, '0', 0644, content);
        tar.write(archive);
    }
}

// GoogleTest finds this overload through the type's namespace and prints the label instead of the
// raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.label;
}

void PrintTo(Format format, std::ostream* out)
{
    *out << (format == Format::Zip ? "zip" : "tar");
}

const HostileCase hostileCases[] = {
    {"AbsoluteName",
     [](Format format, const fs::path& archive, const fs::path&, const fs::path& outside) {
         // The harmless entry ahead of the bad one shows that a good start does not end the
         // checking.
         writeArchive(format, archive, {{"fine.txt", "ok"}, {(outside / "abs.txt").string(), "evil"}});
     }},
    {"ClimbsOutWithDotDot",
     [](Format format, const fs::path& archive, const fs::path&, const fs::path&) {
         writeArchive(format, archive, {{"fine.txt", "ok"}, {"../outside/up.txt", "evil"}});
     }},
    {"ClimbsOutFromSubfolder",
     [](Format format, const fs::path& archive, const fs::path&, const fs::path&) {
         // Has to be resolved step by step: a, then b, back to a, back to the target, then above
         // it. The result is ../outside/up.txt, although the name starts inside the target.
         writeArchive(format, archive, {{"a/./b/../../../outside/up.txt", "evil"}});
     }},
    {"ThroughLinkAlreadyInFolder",
     [](Format format, const fs::path& archive, const fs::path& target, const fs::path& outside) {
         // The name itself is harmless, so looking at the text alone is not enough: the link on
         // disk leads the file outside.
         fs::create_directory_symlink(outside, target / "link");
         writeArchive(format, archive, {{"link/through.txt", "evil"}});
     }},
    {"OntoLinkAlreadyInFolder",
     [](Format format, const fs::path& archive, const fs::path& target, const fs::path& outside) {
         // Here the last part of the name is the link. Opening it for writing would overwrite the
         // file it points to.
         fs::create_symlink(outside / "victim.txt", target / "victim.txt");
         writeArchive(format, archive, {{"victim.txt", "evil"}});
     }},
};

class HostilePackageTest : public testing::TestWithParam<std::tuple<Format, HostileCase>>
{
protected:
    VelLox::Test::TempDir m_dir;
};

TEST_P(HostilePackageTest, EntryLandingOutsideTargetIsRefusedAndNothingOutsideChanges)
{
    const auto [format, hostile] = GetParam();
    const fs::path target = m_dir.path() / "target";
    const fs::path outside = m_dir.path() / "outside";
    // The target must exist before build runs, since two of the cases place a link in it.
    fs::create_directories(target);
    m_dir.write("outside/victim.txt", "precious");
    const auto before = snapshot(outside);

    const fs::path archive = m_dir.path() / "hostile.bin";
    hostile.build(format, archive, target, outside);
    try {
        unpack(format, archive, target);
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        // The text is checked too, so that an exception raised for some other reason, such as an
        // unreadable archive, does not count as a refusal.
        EXPECT_NE(std::string(e.what()).find("Refused entry"), std::string::npos) << e.what();
    }
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_FALSE(fs::exists(m_dir.path() / "up.txt"));
}

// Two formats times five cases give ten tests, with names such as ZipAbsoluteName.
INSTANTIATE_TEST_SUITE_P(Cases, HostilePackageTest,
                         testing::Combine(testing::Values(Format::Zip, Format::Tar),
                                          testing::ValuesIn(hostileCases)),
                         [](const testing::TestParamInfo<std::tuple<Format, HostileCase>>& info) {
                             return std::string(std::get<0>(info.param) == Format::Zip ? "Zip" : "Tar") +
                                    std::get<1>(info.param).label;
                         });

TEST(TarUnpackTest, LinkMadeByEarlierEntryIsNotFollowed)
{
    VelLox::Test::TempDir dir;
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    TarBuilder tar;
    tar.add("./", '5', 0755);
    // Type '2' is a symbolic link, made by the archive itself. The link does not exist before
    // unpacking, so each path has to be checked against the disk when its entry is reached.
    tar.add("./escape", '2', 0777, "", outside.string());
    tar.add("./escape/planted.txt", '0', 0644, "evil");
    tar.write(dir.path() / "hostile.tar");

    EXPECT_THROW(unpackTarFile(FileName((dir.path() / "hostile.tar").string()),
                               FileName((dir.path() / "target").string())),
                 PackagerException);
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
}

TEST(TarUnpackTest, HardLinkToOutsideFileIsRefused)
{
    VelLox::Test::TempDir dir;
    dir.write("outside/victim.txt", "precious");
    TarBuilder tar;
    // Type '1' is a hard link, whose target is given in the link field and not in the name. A
    // check of entry names alone would let the outside file appear under "hard", open to changes
    // through it.
    tar.add("hard", '1', 0644, "", "../outside/victim.txt");
    tar.write(dir.path() / "hostile.tar");

    EXPECT_THROW(unpackTarFile(FileName((dir.path() / "hostile.tar").string()),
                               FileName((dir.path() / "target").string())),
                 PackagerException);
    EXPECT_FALSE(fs::exists(dir.path() / "target/hard"));
}

TEST(TarUnpackTest, RoundTripKeepsSymbolicAndHardLinks)
{
    VelLox::Test::TempDir dir;
    const fs::path source = dir.path() / "source";
    dir.write("source/data/file.txt", "shared");
    // The link target is relative, and snapshot compares it as text, so unpacking must restore it
    // as stored and not turn it into an absolute path.
    fs::create_symlink("data/file.txt", source / "relative-link");
    fs::create_directory_symlink("data", source / "folder-link");
    fs::create_hard_link(source / "data/file.txt", source / "hard.txt");
    const fs::path archive = dir.path() / "links.tar";
    packTarFile(FileName(archive.string()), FileName(source.string()));

    const fs::path target = dir.path() / "target";
    unpackTarFile(FileName(archive.string()), FileName(target.string()));
    EXPECT_EQ(snapshot(target), snapshot(source));
    // A separate copy would give the same snapshot, so only this check shows that both names still
    // share one file.
    EXPECT_TRUE(fs::equivalent(target / "hard.txt", target / "data/file.txt"));
}

TEST(TarUnpackTest, SpecialBitsAreNotRestored)
{
    VelLox::Test::TempDir dir;
    TarBuilder tar;
    // Only the nine permission bits may remain: 04755 loses set-user-ID and becomes 0755, 02750
    // loses set-group-ID and becomes 0750, and 01777 loses the sticky bit and becomes 0777.
    tar.add("suid", '0', 04755, "x");
    tar.add("sgid", '0', 02750, "x");
    tar.add("shared", '5', 01777);
    tar.write(dir.path() / "bits.tar");

    unpackTarFile(FileName((dir.path() / "bits.tar").string()), FileName((dir.path() / "out").string()));
    EXPECT_EQ(modeOf(dir.path() / "out/suid"), 0755u);
    EXPECT_EQ(modeOf(dir.path() / "out/sgid"), 0750u);
    EXPECT_EQ(modeOf(dir.path() / "out/shared"), 0777u);
}

TEST(TarUnpackTest, DeviceEntryIsRefused)
{
    VelLox::Test::TempDir dir;
    TarBuilder tar;
    // Type '4' is a block device. The expected message uses the same type names as to_string,
    // tested at the end.
    tar.add("disk", '4', 0666);
    tar.write(dir.path() / "device.tar");

    try {
        unpackTarFile(FileName((dir.path() / "device.tar").string()),
                      FileName((dir.path() / "out").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        EXPECT_STREQ(e.what(), "Unhandled file type: block, file: disk");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "out/disk"));
}

TEST(TarUnpackTest, FileEntryOverFifoOfEarlierEntryFailsInsteadOfWaiting)
{
    // Opening a FIFO for writing waits for a reader that never comes.
    VelLox::Test::TempDir dir;
    TarBuilder tar;
    // Type '6' is a FIFO, and the second entry uses the same name for a regular file. If the
    // unpacker opened the FIFO in a blocking way, the test would hang rather than fail.
    tar.add("./pipe", '6', 0644);
    tar.add("./pipe", '0', 0644, "data");
    tar.write(dir.path() / "fifo.tar");

    EXPECT_THROW(unpackTarFile(FileName((dir.path() / "fifo.tar").string()),
                               FileName((dir.path() / "out").string())),
                 PackagerException);
}

TEST(TarUnpackTest, LongNameOfEntryThatFailsIsReleased)
{
    // A GNU long name (a type "L" entry) before an entry that stops the unpacking: the name's memory
    // must be released with the archive, which the leak check of the sanitizer build verifies.
    VelLox::Test::TempDir dir;
    const std::string longName = "./" + std::string(150, 'n') + "/../../../escape.txt";
    TarBuilder tar;
    // The long name travels as the content of this entry and applies to the entry that follows, so
    // "./short" takes the path that climbs out. The added zero byte ends the name within the
    // content.
    tar.add("././@LongLink", 'L', 0644, longName + '\0');
    tar.add("./short", '0', 0644, "data");
    tar.write(dir.path() / "long.tar");

    EXPECT_THROW(unpackTarFile(FileName((dir.path() / "long.tar").string()),
                               FileName((dir.path() / "out").string())),
                 PackagerException);
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
}

TEST(TarUnpackTest, OldStyleEntriesAreTypedByTheirNamesWithinTheNameField)
{
    // Type '\0' is the pre-POSIX regular file, a folder when its name ends in "/". A name that fills all
    // 100 bytes has no terminator; an empty one has no last character.
    VelLox::Test::TempDir dir;
    // Read as a C string, this name would run on into the mode field, so the path check on "out /
    // full" also proves that reading stops at 100 bytes.
    const std::string full(100, 'f');
    TarBuilder tar;
    tar.add("old-folder/", '\0', 0750);
    tar.add(full, '\0', 0640, "filled");
    tar.add("plain", '\0', 0600, "x");
    tar.write(dir.path() / "old.tar");

    const fs::path out = dir.path() / "out";
    unpackTarFile(FileName((dir.path() / "old.tar").string()), FileName(out.string()));
    EXPECT_TRUE(fs::is_directory(out / "old-folder"));
    EXPECT_EQ(modeOf(out / "old-folder"), 0750u);
    EXPECT_EQ(VelLox::Test::readFile(out / full), "filled");
    EXPECT_EQ(modeOf(out / full), 0640u);
    EXPECT_EQ(VelLox::Test::readFile(out / "plain"), "x");

    TarBuilder unnamed;
    // An entry without a name is not the end of the archive, because its other header fields are
    // not zero. It has to fail instead of being taken for the target folder itself.
    unnamed.add("", '\0', 0644, "nameless");
    unnamed.write(dir.path() / "unnamed.tar");
    EXPECT_THROW(unpackTarFile(FileName((dir.path() / "unnamed.tar").string()),
                               FileName((dir.path() / "out2").string())),
                 PackagerException);
}

TEST(TarPackTest, EntriesAreNamedBelowDotAndArchiveIsTerminated)
{
    VelLox::Test::TempDir dir;
    dir.write("folder/x.txt", "x");
    const fs::path archive = dir.path() / "out.tar";
    packTarFile(FileName(archive.string()), FileName((dir.path() / "folder").string()));

    // Reads the archive with libtar directly, so the names are checked without the unpacker, which
    // might hide a difference such as a missing "./".
    TAR* tar = nullptr;
    ASSERT_EQ(tar_open(&tar, archive.c_str(), nullptr, O_RDONLY, 0, 0), 0);
    std::vector<std::string> names;
    while (th_read(tar) == 0) {
        names.emplace_back(tar->th_buf.name, strnlen(tar->th_buf.name, sizeof(tar->th_buf.name)));
        // After a header the file's content comes next. It must be skipped, or the following
        // th_read would take the content for a header.
        if (TH_ISREG(tar))
            tar_skip_regfile(tar);
    }
    tar_close(tar);
    EXPECT_EQ(names, (std::vector<std::string>{"./", "./x.txt"}));

    // The two closing zero blocks are compared byte by byte, since the loop above would also stop
    // at a plain end of file.
    const std::string bytes = VelLox::Test::readFile(archive);
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(bytes.substr(bytes.size() - 1024), std::string(1024, '\0'));
}

TEST(TarUnpackTest, ArchiveThatCannotBeOpenedNamesPathAndErrno)
{
    VelLox::Test::TempDir dir;
    const std::string missing = (dir.path() / "missing.tar").string();
    try {
        unpackTarFile(FileName(missing), FileName((dir.path() / "out").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        // The error number is part of the text, so it must be kept before any later call can
        // change errno.
        EXPECT_EQ(std::string(e.what()), "Error opening " + missing + ", errno=" + std::to_string(ENOENT));
    }
}

TEST(TarPackTest, ArchiveThatCannotBeCreatedNamesPathAndErrno)
{
    VelLox::Test::TempDir dir;
    dir.write("folder/x.txt", "x");
    const std::string archive = (dir.path() / "no/such/folder/out.tar").string();
    try {
        packTarFile(FileName(archive), FileName((dir.path() / "folder").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        EXPECT_EQ(std::string(e.what()), "Error creating " + archive + ", errno=" + std::to_string(ENOENT));
    }
}

TEST(ZipPackTest, EntriesAreRelativeWithPermissionsInUpperAttributes)
{
    VelLox::Test::TempDir dir;
    dir.write("folder/a/b.txt", "b");
    fs::permissions(dir.path() / "folder/a/b.txt", static_cast<fs::perms>(0640));
    fs::create_directories(dir.path() / "folder/c");
    fs::permissions(dir.path() / "folder/c", static_cast<fs::perms>(0700));
    const fs::path archive = dir.path() / "out.zip";
    // The trailing slash is deliberate: it must not change how entry names are cut down to
    // relative ones.
    packZipFile(FileName(archive.string()), FileName((dir.path() / "folder/").string()));

    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    std::map<std::string, std::pair<unsigned, unsigned>> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, i, 0, &opsys, &attributes);
        // The name belongs to the archive, and the map copies it into its own key before
        // zip_discard frees it.
        entries[zip_get_name(zip, i, 0)] = {opsys, attributes};
    }
    zip_discard(zip);

    // Folder names end in "/", and the packed folder itself has no entry. The attributes hold
    // permission bits without file type bits, so 0640 is stored as 0640 << 16. The mode of "a" is
    // read from disk because the test does not set it.
    const std::map<std::string, std::pair<unsigned, unsigned>> expected = {
        {"a/", {ZIP_OPSYS_MACINTOSH, (modeOf(dir.path() / "folder/a")) << 16}},
        {"a/b.txt", {ZIP_OPSYS_MACINTOSH, 0640u << 16}},
        {"c/", {ZIP_OPSYS_MACINTOSH, 0700u << 16}},
    };
    EXPECT_EQ(entries, expected);
}

TEST(ZipPackTest, LinkToMissingFileStopsPackingNamingTheLink)
{
    VelLox::Test::TempDir dir;
    dir.write("folder/ok.txt", "ok");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "folder/dangling");
    try {
        packZipFile(FileName((dir.path() / "out.zip").string()), FileName((dir.path() / "folder").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        // The status is that of the link's target, hence "not_found", but the path in the message
        // is the link's own, which tells the user what to repair.
        EXPECT_EQ(std::string(e.what()),
                  "Unhandled file type: not_found, file: " + (dir.path() / "folder/dangling").string());
    }
}

TEST(ZipPackTest, ArchiveThatCannotBeWrittenNamesPath)
{
    VelLox::Test::TempDir dir;
    dir.write("folder/ok.txt", "ok");
    // A folder with the archive's name makes opening fail at once, which gives the other of the
    // two messages.
    fs::create_directories(dir.path() / "isFolder.zip");
    // libzip opens a new archive lazily: a missing folder shows only when it writes at close.
    const std::pair<std::string, std::string> cases[] = {
        {(dir.path() / "isFolder.zip").string(), "Error creating "},
        {(dir.path() / "no/such/out.zip").string(), "Error writing "},
    };
    for (const auto& [archive, text] : cases) {
        try {
            packZipFile(FileName(archive), FileName((dir.path() / "folder").string()));
            ADD_FAILURE() << "no exception for " << archive;
        } catch (const PackagerException& e) {
            // Searching backwards from position 0 can only match at the start, so this tests a
            // prefix. What follows the path is left open.
            EXPECT_EQ(std::string(e.what()).rfind(text + archive, 0), 0u) << e.what();
        }
    }
}

TEST(ZipUnpackTest, MissingArchiveFailsBeforeAnyFolderIsMade)
{
    VelLox::Test::TempDir dir;
    const std::string missing = (dir.path() / "missing.zip").string();
    try {
        unpackZipFile(FileName(missing), FileName((dir.path() / "out").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        EXPECT_EQ(std::string(e.what()), "File does not exist" + missing);
    }
    // Shows the order of steps: the archive is looked for before the target folder is created, so
    // a wrong path leaves nothing behind.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(ZipUnpackTest, FileThatIsNotZipFailsToOpen)
{
    VelLox::Test::TempDir dir;
    const fs::path archive = dir.write("bad.zip", "this is not a zip archive");
    try {
        unpackZipFile(FileName(archive.string()), FileName((dir.path() / "out").string()));
        ADD_FAILURE() << "no exception";
    } catch (const PackagerException& e) {
        // Only the start is compared; the rest of the message may vary.
        EXPECT_EQ(std::string(e.what()).rfind("Error opening " + archive.string(), 0), 0u) << e.what();
    }
}

TEST(ZipUnpackTest, TruncatedEntryDataIsReportedNotLooped)
{
    VelLox::Test::TempDir dir;
    const fs::path archive = dir.path() / "cut.zip";
    {
        ZipBuilder zip(archive);
        zip.add("data.txt", std::string(5000, 'd'), ZIP_OPSYS_UNIX, 0100644u << 16);
        zip.close();
    }
    // Corrupt the stored bytes so that decompression fails.
    std::string bytes = VelLox::Test::readFile(archive);
    // The first occurrence of the name is in the entry's local header, ahead of the data. Turning
    // over the 16 bytes after it leaves the directory at the end of the file untouched, so the
    // archive still opens and the failure comes while the entry is read.
    const size_t data = bytes.find("data.txt") + 8;
    for (size_t i = data; i < data + 16 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_THROW(unpackZipFile(FileName(archive.string()), FileName((dir.path() / "out").string())),
                 PackagerException);
}

// One combination of operating system field and attributes, with the mode and log line it must
// lead to. When logged is empty, level is not looked at.
struct AttributeCase
{
    const char* label;
    zip_uint8_t opsys;
    zip_uint32_t attributes;
    unsigned expectedMode; // 0 for the mode the file was created with
    const char* logged;    // start of the one line logged, or empty
    ILogger::LogLevel level;
};

void PrintTo(const AttributeCase& c, std::ostream* out)
{
    *out << c.label;
}

class ZipAttributeTest : public testing::TestWithParam<AttributeCase>
{
};

TEST_P(ZipAttributeTest, PermissionsFollowOperatingSystemField)
{
    const AttributeCase& c = GetParam();
    VelLox::Test::TempDir dir;
    const fs::path archive = dir.path() / "attributes.zip";
    {
        ZipBuilder zip(archive);
        zip.add("f.txt", "content", c.opsys, c.attributes);
        zip.close();
    }
    // The capture starts just before unpacking and after the archive is complete, so the counts
    // below cover only what the unpacker logs.
    const fs::path target = dir.path() / "out";
    LogCapture log;
    unpackZipFile(FileName(archive.string()), FileName(target.string()));

    EXPECT_EQ(VelLox::Test::readFile(target / "f.txt"), "content");
    // Zero stands for a file whose mode is left alone. It then has what creation gives it: with a
    // mask of 022, 0666 becomes 0644.
    EXPECT_EQ(modeOf(target / "f.txt"), c.expectedMode ? c.expectedMode : 0666 & ~currentUmask());
    if (*c.logged) {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, c.level);
        EXPECT_EQ(log.lines()[0].text.rfind(c.logged, 0), 0u) << log.lines()[0].text;
    } else {
        EXPECT_TRUE(log.lines().empty());
    }
}

// Modes are expected in the upper half of the attributes. An unshifted 0644 leaves that half zero,
// so the lower half is used and a notice logged. DOS attributes are no Unix mode, so the file
// keeps its own and an error is logged, with 0x20 shown in octal as 040. In the last case 0105755
// holds the regular-file, set-user-ID and sticky bits, of which only 0755 is restored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipAttributeTest,
    testing::Values(
        AttributeCase{"UnixShifted", ZIP_OPSYS_UNIX, 0100640u << 16, 0640, "", ILogger::NOTICE},
        AttributeCase{"MacintoshShifted", ZIP_OPSYS_MACINTOSH, 0755u << 16, 0755, "", ILogger::NOTICE},
        AttributeCase{"UnixUnshiftedIsFixed", ZIP_OPSYS_UNIX, 0644, 0644,
                      "Fixing zip file attributes for f.txt in ", ILogger::NOTICE},
        AttributeCase{"DosIsLeftAsCreated", ZIP_OPSYS_DOS, 0x20, 0,
                      "Unable to set file permissions, opsys=0,permissions=040 (see zip.h for definitions)",
                      ILogger::ERROR},
        AttributeCase{"SetUserAndStickyDropped", ZIP_OPSYS_UNIX, 0105755u << 16, 0755, "", ILogger::NOTICE}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.label); });

TEST(ZipUnpackTest, DosEntriesAreAllExtractedWithOneErrorEach)
{
    VelLox::Test::TempDir dir;
    const fs::path archive = dir.path() / "dos.zip";
    {
        ZipBuilder zip(archive);
        zip.add("one.txt", "1", ZIP_OPSYS_DOS, 0);
        // The folder "sub" has no entry of its own and must be made for the file. It adds no log
        // line, so two files give exactly two errors.
        zip.add("sub/two.txt", "2", ZIP_OPSYS_DOS, 0);
        zip.close();
    }
    LogCapture log;
    unpackZipFile(FileName(archive.string()), FileName((dir.path() / "out").string()));
    EXPECT_EQ(VelLox::Test::readFile(dir.path() / "out/one.txt"), "1");
    EXPECT_EQ(VelLox::Test::readFile(dir.path() / "out/sub/two.txt"), "2");
    ASSERT_EQ(log.lines().size(), 2u);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, ILogger::ERROR);
}

TEST(ZipUnpackTest, ReadOnlyFolderStillReceivesItsEntries)
{
    VelLox::Test::TempDir dir;
    const fs::path archive = dir.path() / "ro.zip";
    {
        ZipBuilder zip(archive);
        // The folder's entry comes before the file inside it. Applying 0555 at once would keep an
        // ordinary user from creating that file, so the mode has to wait until the contents are
        // written.
        zip.addFolder("locked/", 0555);
        zip.add("locked/inside.txt", "in", ZIP_OPSYS_UNIX, 0100444u << 16);
        zip.close();
    }
    const fs::path target = dir.path() / "out";
    unpackZipFile(FileName(archive.string()), FileName(target.string()));
    EXPECT_EQ(VelLox::Test::readFile(target / "locked/inside.txt"), "in");
    // The delayed mode must still be applied in the end, not just left out.
    EXPECT_EQ(modeOf(target / "locked"), 0555u);
    // Write permission is needed again so that the file inside can be deleted.
    fs::permissions(target / "locked", static_cast<fs::perms>(0755));
}

TEST(PackageFilesTest, FileTypeNames)
{
    using fs::file_type;
    // The last value matches none of the named types and must come out with its number rather than
    // as "unknown", which is a type of its own.
    const std::pair<file_type, const char*> cases[] = {
        {file_type::none, "none"},
        {file_type::regular, "regular"},
        {file_type::directory, "directory"},
        {file_type::symlink, "symlink"},
        {file_type::block, "block"},
        {file_type::character, "character"},
        {file_type::fifo, "fifo"},
        {file_type::socket, "socket"},
        {file_type::unknown, "unknown"},
        {file_type::not_found, "not_found"},
        {static_cast<file_type>(42), "implementation-defined(42)"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(to_string(type), name);
}

} // namespace
