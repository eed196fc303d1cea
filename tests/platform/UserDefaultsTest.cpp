/*
 * Exercises settings kept in an INI file: typed round trips, registered defaults beneath stored
 * values, key listing, change signals and concurrent reads. The fixture gives each test a fresh
 * temporary folder, and a test that must prove something reached the file opens a second
 * IniUserDefaults on the same path. Registered defaults live apart from stored values: they answer
 * reads but do not count as stored.
 */
#include "platform/IniUserDefaults.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

using namespace VelLox::Platform;
using VelLox::Test::waitUntil;

namespace {

class UserDefaultsTest : public testing::Test
{
protected:
    QString path() const { return m_folder.filePath(QStringLiteral("VelLoxClient.conf")); }

    QTemporaryDir m_folder;
    QtMainThread m_mainThread;
};

// Pairs a value with the typed getter that must return it, so one loop can cover getters of
// different return types.
struct TypedCase
{
    const char* key;
    QVariant stored;
    std::function<bool(const UserDefaults&, const char*)> readsBack;
};

} // namespace

TEST_F(UserDefaultsTest, TypedValuesAreReadBackByAFreshInstance)
{
    const QVariantMap map{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}};
    // The values strain the format: 1 << 40 does not fit in 32 bits, the name holds characters
    // with a meaning in INI files, and the list has an empty item and one with a comma. The blob
    // passes its length of 3, since its first byte is zero and would end a C string.
    const std::vector<TypedCase> cases{
        {"Flag", true, [](const UserDefaults& d, const char* k) { return d.boolValue(k); }},
        {"Count", 17, [](const UserDefaults& d, const char* k) { return d.intValue(k) == 17; }},
        {"Big", qint64(1) << 40,
         [](const UserDefaults& d, const char* k) { return d.int64Value(k) == qint64(1) << 40; }},
        {"Ratio", 0.25, [](const UserDefaults& d, const char* k) { return d.doubleValue(k) == 0.25; }},
        {"Name", QStringLiteral("Zoë; = [x] / y"),
         [](const UserDefaults& d, const char* k) {
             return d.stringValue(k) == QStringLiteral("Zoë; = [x] / y");
         }},
        {"List", QStringList{"a b", "", "c,d"},
         [](const UserDefaults& d, const char* k) {
             return d.stringListValue(k) == QStringList{"a b", "", "c,d"};
         }},
        {"Blob", QByteArray("\0\x01\xff", 3),
         [](const UserDefaults& d, const char* k) { return d.dataValue(k) == QByteArray("\0\x01\xff", 3); }},
        {"Map", map, [map](const UserDefaults& d, const char* k) { return d.mapValue(k) == map; }},
        {"ContentViewColumns:3f2a", 120,
         [](const UserDefaults& d, const char* k) { return d.intValue(k) == 120; }},
    };
    {
        // The writer is destroyed at the end of this block, before the reader is created, so the
        // values have to come from disk.
        IniUserDefaults writer(m_mainThread, path());
        for (const TypedCase& c : cases)
            writer.setValue(c.key, c.stored);
    }
    IniUserDefaults reader(m_mainThread, path());
    for (const TypedCase& c : cases)
        EXPECT_TRUE(c.readsBack(reader, c.key))
            << c.key << " read back as " << reader.stringValue(c.key).toStdString();
}

TEST_F(UserDefaultsTest, StoredValuesHideRegisteredDefaultsUntilRemoved)
{
    IniUserDefaults defaults(m_mainThread, path());
    defaults.registerDefaults(
        {{QStringLiteral("Logging"), 5}, {QStringLiteral("Other"), QStringLiteral("x")}});
    EXPECT_EQ(defaults.intValue(QStringLiteral("Logging")), 5);
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("Logging")));
    EXPECT_FALSE(defaults.value(QStringLiteral("Unknown")).isValid());

    defaults.setValue(QStringLiteral("Logging"), 1);
    EXPECT_EQ(defaults.intValue(QStringLiteral("Logging")), 1);
    defaults.remove(QStringLiteral("Logging"));
    EXPECT_EQ(defaults.intValue(QStringLiteral("Logging")), 5);
    // A second instance on the same path shows that the removal reached the file and not just the
    // first object's memory.
    EXPECT_FALSE(IniUserDefaults(m_mainThread, path()).hasStoredValue(QStringLiteral("Logging")));
}

TEST_F(UserDefaultsTest, KeysByPrefixAreTheStoredOnesSorted)
{
    IniUserDefaults defaults(m_mainThread, path());
    defaults.registerDefaults({{QStringLiteral("ContentViewColumns:default"), 1}});
    // The key ending in b is stored before the one ending in a, so the order in the result comes
    // from sorting. ContentView is shorter than the prefix and must not match.
    for (const char* key : {"ContentViewColumns:b", "Logging", "ContentViewColumns:a", "ContentView"})
        defaults.setValue(key, 1);
    EXPECT_EQ(defaults.keys(QStringLiteral("ContentViewColumns:")),
              (QStringList{"ContentViewColumns:a", "ContentViewColumns:b"}));
}

TEST_F(UserDefaultsTest, ChangesAreSignalledPerKeyOnTheMainThread)
{
    IniUserDefaults defaults(m_mainThread, path());
    QStringList changed;
    std::vector<std::thread::id> threads;
    // Connected without a context object, the lambda runs in whichever thread emits, so the
    // recorded ids show where the signal came from.
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) {
        changed.append(key);
        threads.push_back(std::this_thread::get_id());
    });
    defaults.setValue(QStringLiteral("A"), 1);
    defaults.remove(QStringLiteral("A"));
    defaults.remove(QStringLiteral("NeverStored")); // nothing changes
    std::thread worker([&] { defaults.setValue(QStringLiteral("B"), 2); });
    worker.join();
    // The worker's signal may arrive after join, hence the wait. The three entries are set A,
    // remove A and set B.
    EXPECT_TRUE(waitUntil([&] { return changed.size() == 3; }));
    EXPECT_EQ(changed, (QStringList{"A", "A", "B"}));
    for (const auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(UserDefaultsTest, ReadsOnAWorkerDuringWritesSeeWholeValues)
{
    IniUserDefaults defaults(m_mainThread, path());
    defaults.registerDefaults({{QStringLiteral("Logging"), 5}});
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!stop) {
            const int level = defaults.intValue(QStringLiteral("Logging"));
            // 5 is the registered default and 1 the stored value; a read between set and remove
            // must give one or the other.
            if (level != 5 && level != 1)
                ++torn;
            defaults.keys(QStringLiteral("Log"));
        }
    });
    for (int i = 0; i < 200; ++i) {
        defaults.setValue(QStringLiteral("Logging"), 1);
        defaults.remove(QStringLiteral("Logging"));
    }
    // The reader refers to locals of this test, so it is joined before they go away.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(UserDefaultsLocation, IsTheClientFileInTheUsersConfigurationFolder)
{
    EXPECT_EQ(IniUserDefaults::defaultPath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VelLox/VelLoxClient.conf"));
}
