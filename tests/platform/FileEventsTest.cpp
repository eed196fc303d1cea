/*
 * Exercises InotifyFileEvents against real changes in a temporary tree. A fixture starts a stream,
 * the callback stores its batches on the main thread, and the tests compare the folders named in
 * them with what was changed. Waiting goes through waitUntil, which lets queued batches arrive; a
 * test that expects silence, or exactly one batch, settles for a while longer first. The last
 * suite runs the single-folder watch twice, once as InotifyFileEvents does it and once through the
 * base class's filter.
 */
#include "platform/InotifyFileEvents.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <filesystem>
#include <thread>

using namespace VelLox::Platform;
using VelLox::Test::TempDir;
using VelLox::Test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr auto s_latency = 200ms;

// One stream on a temporary tree, its batches collected on the main thread.
class FileEventsTest : public ::testing::Test
{
protected:
    void watch(std::size_t watchLimit = 0)
    {
        events = std::make_unique<InotifyFileEvents>(mainThread, watchLimit);
        stream = events->watch(root(), s_latency, collector());
    }
    FileEvents::Callback collector()
    {
        // Stores into batches without a lock, which works only because delivery happens on the
        // main thread; the check guards that.
        return [this](const QList<FileEvents::Event>& batch) {
            EXPECT_TRUE(mainThread.isMainThread());
            batches.push_back(batch);
        };
    }
    QString root() const { return QString::fromStdString(tree.path().string()); }
    QString at(const QString& relative) const { return root() + "/" + relative; }
    // The folders of every batch so far, "!" in front of those that must be examined whole.
    QStringList reported() const
    {
        // Batches are joined in order and repeats are kept, so a folder reported twice shows up
        // twice; where one batch ends is lost.
        QStringList folders;
        for (const auto& batch : batches)
            for (const auto& event : batch)
                folders << (event.mustScanSubDirs ? "!" : "") + event.path;
        return folders;
    }
    void settle()
    {
        // The condition can't come true, so the full 3 × 200 = 600 ms pass, time enough for a late
        // second batch to show.
        waitUntil([] { return false; }, 3 * s_latency);
    }

    TempDir tree;
    QtMainThread mainThread;
    std::unique_ptr<InotifyFileEvents> events;
    // Declared after events, so it is destroyed first.
    std::unique_ptr<FileEventStream> stream;
    std::vector<QList<FileEvents::Event>> batches;
};

} // namespace

TEST_F(FileEventsTest, ChangesInOneLatencyComeAsOneBatchWithEachFolderOnce)
{
    tree.write("A/old.txt", "old");
    // AB only shares its first letter with A and is not changed after the watch starts, so it must
    // stay out of the report.
    tree.write("AB/other.txt", "x");
    watch();
    QElapsedTimer clock;
    clock.start();
    tree.write("A/one.txt", "1");
    tree.write("A/two.txt", "2");
    std::filesystem::remove(tree.path() / "A/old.txt");
    tree.write("top.txt", "t");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    // 150 ms leaves some slack below the latency of 200 ms.
    EXPECT_GE(clock.elapsed(), 150) << "the batch waits for the latency";
    settle();
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(reported(), QStringList({at("A"), root()}));
}

TEST_F(FileEventsTest, AFolderMadeLaterIsWatchedAndReportedByItsParent)
{
    watch();
    std::filesystem::create_directories(tree.path() / "new/inner");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    settle();
    // The new folder may be reported as well, depending on how soon it is watched after being
    // made, so only the root is required.
    EXPECT_TRUE(reported().contains(root()));
    batches.clear();
    tree.write("new/inner/file.txt", "x");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(reported(), QStringList({at("new/inner")}));
}

TEST_F(FileEventsTest, ARefusedWatchAsksForARescanOfTheWholeRoot)
{
    tree.write("one/a.txt", "a");
    tree.write("two/b.txt", "b");
    // The tree has three folders, the root, one and two, so a limit of 2 refuses one of them.
    watch(2);
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(reported(), QStringList({"!" + root()}));
    batches.clear();
    tree.write("top.txt", "t");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(reported(), QStringList({root()})) << "the flag is cleared once reported";
}

TEST_F(FileEventsTest, NothingArrivesAfterTheStreamIsGone)
{
    watch();
    tree.write("late.txt", "x");
    // A plain sleep, because waitUntil would deliver the batch; this way it is still queued when
    // the stream goes.
    std::this_thread::sleep_for(s_latency + 100ms); // the batch is queued for the main thread by now
    stream.reset();
    settle();
    EXPECT_TRUE(batches.empty());
}

namespace {

// An implementation with a recursive watch only: its single-folder watch is the base class's filter.
class RecursiveOnlyFileEvents : public FileEvents
{
public:
    explicit RecursiveOnlyFileEvents(FileEvents& inner) : m_inner(inner) {}
    std::unique_ptr<FileEventStream> watch(const QString& root, std::chrono::milliseconds latency,
                                           Callback callback) override
    {
        return m_inner.watch(root, latency, std::move(callback));
    }

private:
    FileEvents& m_inner;
};

// The parameter chooses the implementation: false calls watchTopLevel on InotifyFileEvents itself,
// true goes through RecursiveOnlyFileEvents. Both must give the same reports.
class FileEventsWatchTopLevelTest : public FileEventsTest, public ::testing::WithParamInterface<bool>
{
protected:
    void watchTopLevel(const QString& folder)
    {
        events = std::make_unique<InotifyFileEvents>(mainThread, 0);
        // filtered only refers to events, so events is kept alive in both cases.
        if (GetParam()) {
            filtered = std::make_unique<RecursiveOnlyFileEvents>(*events);
            stream = filtered->watchTopLevel(folder, s_latency, collector());
        } else {
            stream = events->watchTopLevel(folder, s_latency, collector());
        }
    }
    std::unique_ptr<RecursiveOnlyFileEvents> filtered;
};

} // namespace

TEST_P(FileEventsWatchTopLevelTest, OnlyTheFolderItselfIsReported)
{
    tree.write("below/old.txt", "old");
    watchTopLevel(root() + "/");
    tree.write("below/new.txt", "n");
    std::filesystem::remove(tree.path() / "below/old.txt");
    settle();
    EXPECT_TRUE(batches.empty()) << reported().join(", ").toStdString();

    tree.write("top.txt", "t");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    settle();
    EXPECT_EQ(reported(), QStringList({root()})) << "no trailing slash, one batch";

    // A folder made later is a change of the root; what happens inside it is not.
    batches.clear();
    std::filesystem::create_directories(tree.path() / "later");
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    settle();
    EXPECT_EQ(reported(), QStringList({root()}));
    batches.clear();
    tree.write("later/inside.txt", "x");
    settle();
    EXPECT_TRUE(batches.empty()) << reported().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Implementations, FileEventsWatchTopLevelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BaseFilter") : std::string("Inotify");
                         });
