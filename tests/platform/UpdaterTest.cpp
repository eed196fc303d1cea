/*
 * Feeds handmade Sparkle XML to the updater and checks three stages: whether a setting yields an
 * updater at all, which release is chosen from a feed, and which signal ends a check. feedWith
 * supplies the XML for both the direct parsing cases and the file that checkForUpdates loads
 * through a local URL, so no network is involved. A last test covers tray badges and the
 * authorization callback of desktop notifications.
 */
#include "platform/Updater.h"

#include "platform/DesktopNotifications.h"
#include "platform/IniUserDefaults.h"
#include "platform/QtMainThread.h"
#include "qtsupport/QtTestHelpers.h"

#include <QFile>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace VelLox::Platform {
namespace {

// Writes one item per pair, in the order given. The two-argument arg() fills both placeholders in
// a single pass, so a percent sign in a version is not substituted again. Nothing is XML-escaped:
// a bare ampersand in an address would make the feed malformed.
QByteArray feedWith(const QList<std::pair<QString, QString>>& releases)
{
    QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (const auto& [version, url] : releases)
        feed += QStringLiteral(
                    R"(<item><title>VelLox %1</title><enclosure url="%2" sparkle:version="%1"/></item>)")
                    .arg(version, url)
                    .toUtf8();
    return feed + "</channel></rss>";
}

TEST(UpdaterTest, FeedIsNamedByASettingAndWithoutOneThereIsNoUpdater)
{
    QTemporaryDir folder;
    QtMainThread mainThread;
    IniUserDefaults defaults(mainThread, folder.filePath("client.conf"));
    const QVersionNumber current(1, 0);
    EXPECT_EQ(Updater::create(&defaults, current), nullptr);
    EXPECT_EQ(Updater::create(nullptr, current), nullptr);
    // The setting is present here, but an ftp address is still refused; the https one below is
    // accepted.
    defaults.setValue(Updater::feedKey(), "ftp://updates.example/feed.xml");
    EXPECT_EQ(Updater::create(&defaults, current), nullptr);
    defaults.setValue(Updater::feedKey(), "https://updates.example/feed.xml");
    const auto updater = Updater::create(&defaults, current);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->feed(), QUrl("https://updates.example/feed.xml"));
}

TEST(UpdaterTest, NewestReleaseWithAWebDownloadIsChosen)
{
    struct Case
    {
        const char* what;
        QByteArray feed;
        QString version;
    };
    // Version parts compare as numbers: 1.10 beats 1.9, which would win as text. In the second
    // case 2.0 and 1.5 are passed over because of their schemes, leaving 1.1. Malformed and empty
    // input give no release, which the loop maps to an empty string.
    const Case cases[] = {
        {"numeric order",
         feedWith({{"1.2", "https://x/1.2"}, {"1.10", "https://x/1.10"}, {"1.9", "https://x/1.9"}}), "1.10"},
        {"no web address",
         feedWith({{"2.0", "javascript:alert(1)"}, {"1.5", "file:///bin/sh"}, {"1.1", "http://x/1.1"}}),
         "1.1"},
        {"no version", feedWith({{"", "https://x/none"}}), ""},
        {"not a feed", "<rss><channel><item>", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const auto newest = Updater::newestRelease(c.feed);
        EXPECT_EQ(newest ? newest->version.toString() : QString(), c.version) << c.what;
    }
}

TEST(UpdaterTest, CheckReportsANewerReleaseOnlyAndFailuresAsSuch)
{
    QTemporaryDir folder;
    QFile feed(folder.filePath("feed.xml"));
    ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
    feed.write(feedWith({{"1.4.2", "https://updates.example/VelLox-1.4.2.tar.gz"}}));
    feed.close();
    struct Case
    {
        QUrl feed;
        QVersionNumber current;
        const char* outcome;
    };
    // 1.4 is older than 1.4.2, so the release is news; an equal version is not, and an unreadable
    // feed must not pass for being up to date.
    const Case cases[] = {
        {QUrl::fromLocalFile(feed.fileName()), QVersionNumber(1, 4), "found"},
        {QUrl::fromLocalFile(feed.fileName()), QVersionNumber(1, 4, 2), "none"},
        {QUrl::fromLocalFile(folder.filePath("missing.xml")), QVersionNumber(1, 0), "failed"},
    };
    for (const Case& c : cases) {
        Updater updater(c.feed, c.current);
        // The spies are attached before the check starts, since a signal sent earlier would go
        // unrecorded.
        QSignalSpy found(&updater, &Updater::updateFound);
        QSignalSpy none(&updater, &Updater::noUpdateFound);
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates();
        ASSERT_TRUE(
            VelLox::Test::waitUntil([&] { return found.count() + none.count() + failed.count() > 0; }));
        const std::string outcome = found.count() ? "found" : none.count() ? "none" : "failed";
        EXPECT_EQ(outcome, c.outcome) << c.feed.toString().toStdString();
        if (found.count()) {
            EXPECT_EQ(found.first().at(0).toString(), "1.4.2");
            EXPECT_EQ(found.first().at(1).toUrl(), QUrl("https://updates.example/VelLox-1.4.2.tar.gz"));
        }
    }
}

TEST(DesktopNotificationsTest, BadgeIsACountOnTheTrayIconAndFailsWithoutATray)
{
    DesktopNotifications notifications{QIcon()};
    // A starting text that is not empty lets the check tell a call with an empty reason from no
    // call.
    QString error = "not called";
    notifications.setBadgeCount(5, [&](const QString& reason) { error = reason; });
    EXPECT_EQ(notifications.badgeCount(), 5);
    // Offscreen there is no tray: the failure is reported for the caller to log.
    EXPECT_EQ(error.isEmpty(), QSystemTrayIcon::isSystemTrayAvailable());
    // No count needs no tray: nothing is shown and nothing has failed.
    DesktopNotifications none{QIcon()};
    error = "not called";
    none.setBadgeCount(0, [&](const QString& reason) { error = reason; });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    const QIcon badged = DesktopNotifications::badgedIcon(QIcon(), 12);
    EXPECT_FALSE(badged.pixmap(64, 64).isNull());
    EXPECT_TRUE(DesktopNotifications::badgedIcon(QIcon(), 0).isNull());

    // The flag is read straight after the request, so the callback has to run before
    // requestAuthorization returns.
    bool called = false;
    notifications.requestAuthorization([&](bool granted, const QString& reason) {
        called = true;
        EXPECT_EQ(granted, reason.isEmpty());
    });
    EXPECT_TRUE(called);
}

} // namespace
} // namespace VelLox::Platform
