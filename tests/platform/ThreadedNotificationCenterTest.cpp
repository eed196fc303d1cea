/*
 * Tests the notification centre that accepts posts from several threads and delivers them on the
 * main one. A post from the main thread reaches its observers before it returns; one from a worker
 * is queued, wakes the main thread and is delivered there once the modal gate is open. Handlers
 * add a text to a shared list, so one comparison checks who received what and in which order. The
 * cases cover registration and removal, filters, objects that vanish, open dialogs and menus, load
 * from several threads, and the centre's own end.
 */
#include "platform/ThreadedNotificationCenter.h"

#include "platform/MainThread.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"
#include "qtsupport/TestServices.h"

#include <QtCore/QEventLoop>

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace VelLox::Platform {
namespace {

// Names are told apart by identity, so observers and posters have to use this same constant or a
// copy of it; an equal text built elsewhere does not match.
const QString kChanged = QStringLiteral("objectChanged");
const QString kError = QStringLiteral("serverError");

class ThreadedNotificationCenterTest : public testing::Test
{
protected:
    // Records "<observer label>:<user-info "n">" for every delivery, in delivery order.
    ThreadedNotificationCenter::Handler recorder(const QString& label)
    {
        // The label is captured by value because the handler outlives this call. A notification
        // without "n" is recorded as the label and a colon alone.
        return [this, label](const Notification& notification) {
            delivered.append(label + u':' + notification.userInfo.value(QStringLiteral("n")).toString());
        };
    }

    static QVariantMap number(int n) { return {{QStringLiteral("n"), n}}; }

    // Posts from a worker thread and returns once the worker's wake-up has been served on the main thread:
    // the MainThread queue is in order, so a call posted after the notification runs after its wake-up.
    void postFromWorker(const std::function<void()>& posts)
    {
        // Both the flag's writer and its reader run on the main thread, so a plain bool will do.
        // It must stay alive until the wait ends, as the queued call holds a reference to it.
        bool served = false;
        std::thread worker([&] {
            posts();
            services.mainThread().post([&served] { served = true; });
        });
        // Joining before events are served works because a worker's post does not wait for its
        // delivery; if it did, this would never return.
        worker.join();
        ASSERT_TRUE(VelLox::Test::waitUntil([&] { return served; }));
    }

    // Declared before the centre, which takes references to two of these services and must be
    // destroyed first.
    VelLox::Test::TestServices services;
    ThreadedNotificationCenter centre{services.mainThread(), services.modalGate()};
    QStringList delivered;
};

TEST_F(ThreadedNotificationCenterTest, ObserverRegisteredTwiceReceivesTwiceUntilRemoved)
{
    QObject observer;
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    centre.postNotificationName(kChanged, nullptr, number(1));
    EXPECT_EQ(delivered, QStringList({"a:1", "a:1"}));

    // One call takes away both registrations. Post 2 checks that for direct delivery and post 3
    // for the queued way.
    centre.removeObserver(&observer);
    centre.postNotificationName(kChanged, nullptr, number(2));
    postFromWorker([&] { centre.postNotificationName(kChanged, nullptr, number(3)); });
    EXPECT_EQ(delivered, QStringList({"a:1", "a:1"}));
}

TEST_F(ThreadedNotificationCenterTest, GoneObserverReceivesNothingAndItsRegistrationIsDroppedAtTheNextPost)
{
    auto observer = std::make_unique<QObject>();
    // A shared pointer copied into the handler makes its lifetime visible: the count is 2 while
    // the centre keeps the handler and 1 when it has let go.
    const auto handlerResource = std::make_shared<int>(0);
    centre.addObserver(
        observer.get(),
        [this, handlerResource](const Notification&) { delivered.append(QStringLiteral("gone observer")); },
        kChanged, nullptr);
    observer.reset();
    // Destroying the observer does not remove the registration by itself; the handler is still
    // held until a later post clears it out.
    EXPECT_EQ(handlerResource.use_count(), 2);

    postFromWorker([&] { centre.postNotificationName(kChanged, nullptr, number(1)); });
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(handlerResource.use_count(), 1) << "the drain's clean-up drops the registration";
}

TEST_F(ThreadedNotificationCenterTest, FilterObjectSelectsTheSenderWhileItExists)
{
    QObject observer;
    auto filter = std::make_unique<QObject>();
    QObject other;
    centre.addObserver(&observer, recorder(QStringLiteral("filtered")), kChanged, filter.get());

    // Only post 1 comes from the filter object. Posts 2 and 3 have another sender and must be
    // dropped on the direct and on the queued way.
    centre.postNotificationName(kChanged, filter.get(), number(1));
    centre.postNotificationName(kChanged, &other, number(2));
    postFromWorker([&] { centre.postNotificationName(kChanged, &other, number(3)); });
    EXPECT_EQ(delivered, QStringList({"filtered:1"}));

    // With its filter object gone, the registration behaves as if it had none, so posts 4 and 5
    // arrive from another sender and from no sender.
    filter.reset();
    centre.postNotificationName(kChanged, &other, number(4));
    centre.postNotificationName(kChanged, nullptr, number(5));
    EXPECT_EQ(delivered, QStringList({"filtered:1", "filtered:4", "filtered:5"}));
}

TEST_F(ThreadedNotificationCenterTest, NamesMatchByIdentityNotByText)
{
    QObject observer;
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    // Joined at run time, so the string has the same characters as the constant but a buffer of
    // its own.
    const QString sameText = QString::fromUtf8("object") + QString::fromUtf8("Changed");
    ASSERT_EQ(sameText, kChanged);

    centre.postNotificationName(sameText, nullptr, number(1));
    centre.postNotificationName(kError, nullptr, number(2));
    // Copying a QString shares the buffer, so the copy still counts as the same name and post 3 is
    // the one delivered.
    const QString copy = kChanged;
    centre.postNotificationName(copy, nullptr, number(3));
    EXPECT_EQ(delivered, QStringList({"a:3"}));
}

TEST_F(ThreadedNotificationCenterTest, RemoveWithNullObjectTakesNullAndGoneFiltersOnly)
{
    QObject observer;
    QObject liveFilter;
    auto goneFilter = std::make_unique<QObject>();
    centre.addObserver(&observer, recorder(QStringLiteral("null")), kChanged, nullptr);
    centre.addObserver(&observer, recorder(QStringLiteral("gone")), kChanged, goneFilter.get());
    centre.addObserver(&observer, recorder(QStringLiteral("live")), kChanged, &liveFilter);
    centre.addObserver(&observer, recorder(QStringLiteral("other name")), kError, nullptr);
    goneFilter.reset();

    // Null here does not mean "whatever the filter": the registration with a living filter stays,
    // and so does the one under the other name.
    centre.removeObserver(&observer, kChanged, nullptr);
    // Sent by the living filter object, so that it would reach all three registrations for this
    // name if the removal had taken none.
    centre.postNotificationName(kChanged, &liveFilter, number(1));
    centre.postNotificationName(kError, nullptr, number(2));
    EXPECT_EQ(delivered, QStringList({"live:1", "other name:2"}));
}

TEST_F(ThreadedNotificationCenterTest, RegistrationsChangedDuringADeliveryTakeEffectAfterIt)
{
    QObject first;
    QObject second;
    QObject late;
    centre.addObserver(
        &first,
        [&](const Notification& notification) {
            delivered.append(QStringLiteral("first:") + notification.userInfo.value("n").toString());
            // The list of receivers is settled before the first handler runs: second, removed
            // here, still gets this notification, and late, added here, does not.
            centre.removeObserver(&second);
            centre.addObserver(&late, recorder(QStringLiteral("late")), kChanged, nullptr);
        },
        kChanged, nullptr);
    centre.addObserver(&second, recorder(QStringLiteral("second")), kChanged, nullptr);

    centre.postNotificationName(kChanged, nullptr, number(1));
    EXPECT_EQ(delivered, QStringList({"first:1", "second:1"}));
}

TEST_F(ThreadedNotificationCenterTest, WorkerPostWaitsWhileTheModalGateIsClosedMainThreadPostDoesNot)
{
    QObject observer;
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    {
        // What an application-modal alert does while its loop runs.
        ModalGate::Closed modal(services.modalGate());
        // The helper returns after the wake-up has run, so the empty list below means that the
        // post is being held, not that its turn has yet to come.
        postFromWorker([&] { centre.postNotificationName(kChanged, nullptr, number(1)); });
        EXPECT_TRUE(delivered.isEmpty()) << "held while the alert runs";
        centre.postNotificationName(kChanged, nullptr, number(2));
        EXPECT_EQ(delivered, QStringList({"a:2"})) << "a main-thread post is delivered at once";
    }
    // Checked without waiting for events, so opening the gate must itself deliver what was held.
    // Post 2 comes first because it did not wait behind post 1.
    EXPECT_EQ(delivered, QStringList({"a:2", "a:1"})) << "delivered when the alert has closed";
}

// A menu opened with popup runs no loop of its own, but the user is choosing in it: worker posts wait until
// it closes, also when it is deleted while shown.
TEST_F(ThreadedNotificationCenterTest, WorkerPostWaitsWhileAMenuIsOpen)
{
    QObject observer;
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    // popup() returns at once, so the test goes on while the menu is open and can ask the gate
    // directly.
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(menu.isVisible());
    EXPECT_FALSE(services.modalGate().isOpen());
    postFromWorker([&] { centre.postNotificationName(kChanged, nullptr, number(1)); });
    EXPECT_TRUE(delivered.isEmpty()) << "held while the menu is open";
    menu.hide();
    EXPECT_TRUE(services.modalGate().isOpen());
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return delivered == QStringList({"a:1"}); }));

    auto* gone = new QMenu;
    gone->addAction(QStringLiteral("Open"));
    gone->popup(QPoint(20, 20));
    EXPECT_FALSE(services.modalGate().isOpen());
    // A menu destroyed while shown must release the gate as well, or later worker posts would be
    // held for good.
    delete gone;
    EXPECT_TRUE(services.modalGate().isOpen());
}

TEST_F(ThreadedNotificationCenterTest, WorkerPostsArriveInPostingOrder)
{
    QObject observer;
    centre.addObserver(&observer, recorder(QStringLiteral("a")), kChanged, nullptr);
    // The workers post 0 to 199 and 200 to 399, so the number alone tells who sent an entry.
    constexpr int kPerWorker = 200;
    QStringList first;
    QStringList second;
    {
        std::thread one([&] {
            for (int i = 0; i < kPerWorker; ++i)
                centre.postNotificationName(kChanged, nullptr, number(i));
        });
        std::thread two([&] {
            for (int i = kPerWorker; i < 2 * kPerWorker; ++i)
                centre.postNotificationName(kChanged, nullptr, number(i));
        });
        one.join();
        two.join();
    }
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return delivered.size() == 2 * kPerWorker; }));
    // mid(2) skips the "a:" in front: "a:250" gives 250, which is not below 200 and so belongs to
    // the second worker.
    for (const QString& entry : delivered)
        (entry.mid(2).toInt() < kPerWorker ? first : second).append(entry);
    // The two workers may interleave in whatever way; what must hold is that the numbers of one
    // worker keep rising.
    for (const QStringList* list : {&first, &second}) {
        for (qsizetype i = 1; i < list->size(); ++i)
            EXPECT_LT((*list)[i - 1].mid(2).toInt(), (*list)[i].mid(2).toInt()) << "order of one poster";
    }
}

TEST_F(ThreadedNotificationCenterTest, WorkersAddRemoveAndPostWhileTheMainThreadDelivers)
{
    QObject observer;
    std::atomic<int> count{0};
    centre.addObserver(
        &observer, [&](const Notification&) { ++count; }, kChanged, nullptr);
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // A new observer in each round, removed before it goes out of scope, changes the
            // registrations between posts. It listens to the other name, so it adds nothing to the
            // count.
            QObject transient;
            centre.addObserver(
                &transient, [](const Notification&) {}, kError, nullptr);
            centre.postNotificationName(kChanged, nullptr, number(i));
            centre.removeObserver(&transient);
        }
    });
    worker.join();
    // Exactly one delivery for each of the 100 posts: changing registrations must not lose any.
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return count == 100; }));
}

TEST_F(ThreadedNotificationCenterTest, ObserverExceptionInAQueuedDeliveryStaysInsideTheCentre)
{
    QObject thrower;
    QObject observer;
    // Registered first, so the second observer is reached only if the exception is caught for each
    // handler and not around the whole delivery.
    centre.addObserver(
        &thrower, [](const Notification&) { throw std::runtime_error("observer failed"); }, kChanged,
        nullptr);
    centre.addObserver(&observer, recorder(QStringLiteral("after")), kChanged, nullptr);
    postFromWorker([&] { centre.postNotificationName(kChanged, nullptr, number(1)); });
    EXPECT_EQ(delivered, QStringList({"after:1"}));
}

TEST(ThreadedNotificationCenterLifetime, CentreGoneBeforeItsWakeUpRuns)
{
    VelLox::Test::TestServices services;
    QObject observer;
    bool delivered = false;
    {
        // The centre lives in this block alone and ends with the worker's notification still
        // queued, as no events have been served by then.
        ThreadedNotificationCenter centre(services.mainThread(), services.modalGate());
        centre.addObserver(
            &observer, [&](const Notification&) { delivered = true; }, kChanged, nullptr);
        std::thread worker([&] { centre.postNotificationName(kChanged, nullptr); });
        // The worker must be finished before the block ends, as it uses the centre.
        worker.join();
    }
    bool served = false;
    // Queued behind the centre's wake-up, so once this has run the wake-up has had its turn and
    // must have found the centre gone without touching it.
    services.mainThread().post([&served] { served = true; });
    ASSERT_TRUE(VelLox::Test::waitUntil([&] { return served; }));
    EXPECT_FALSE(delivered);
}

} // namespace
} // namespace VelLox::Platform
