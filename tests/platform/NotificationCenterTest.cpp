/*
 * Registers observers on a notification centre and records who is called. Deliveries posted on the
 * main thread are expected to be complete when post returns, while a post from a worker arrives
 * later, through the main thread's event loop. Observers are selected by name and, unless it is
 * null, by sender.
 */
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "qtsupport/QtTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace VelLox::Platform;

TEST(NotificationCenter, DeliversByNameAndSenderToLiveOwnersInRegistrationOrder)
{
    QtMainThread mainThread;
    QtNotificationCenter centre(mainThread);
    QObject sender, otherSender;
    QObject first, second;
    auto gone = std::make_unique<QObject>();
    QStringList received;
    centre.addObserver(&first, "changed", nullptr, [&](const Notification& n) {
        received.append("first " + n.userInfo.value("path").toString());
    });
    centre.addObserver(&second, "changed", &sender, [&](const Notification&) { received.append("second"); });
    centre.addObserver(gone.get(), "changed", nullptr, [&](const Notification&) { received.append("gone"); });
    centre.addObserver(&first, "other", nullptr, [&](const Notification&) { received.append("other"); });
    // The owner dies while still registered, so the posts below must skip its observer.
    gone.reset();

    centre.post({"changed", &otherSender, {{"path", "/a"}}});
    centre.post({"changed", &sender, {{"path", "/b"}}});
    // Removes one name for this owner, so the third post reaches second alone.
    centre.removeObserver(&first, "changed", nullptr);
    centre.post({"changed", &sender, {}});
    EXPECT_EQ(received, (QStringList{"first /a", "first /b", "second", "second"}));
}

TEST(NotificationCenter, APostFromAnotherThreadIsDeliveredOnTheMainThread)
{
    QtMainThread mainThread;
    QtNotificationCenter centre(mainThread);
    QObject owner;
    std::thread::id deliveredOn;
    centre.addObserver(&owner, "serverAdded", nullptr,
                       [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread poster([&] { centre.post({"serverAdded", nullptr, {}}); });
    poster.join();
    // A default-constructed id belongs to no thread and so marks "not delivered yet".
    EXPECT_TRUE(VelLox::Test::waitUntil([&] { return deliveredOn != std::thread::id(); }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
