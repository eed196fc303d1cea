#pragma once

#include "platform/Notifications.h"

#include <QtCore/QStringList>

namespace VelLox::Test {

// Notifications that record each one posted as "title / subtitle / body"; the badge is kept, authorization
// answers `granted`.
class RecordingNotifications : public Platform::Notifications
{
public:
    void requestAuthorization(AuthorizationCompletion completion) override { completion(granted, {}); }
    void setBadgeCount(int count, Completion completion) override
    {
        badge = count;
        if (completion)
            completion({});
    }
    int badgeCount() const override { return badge; }
    void post(const QString& title, const QString& subtitle, const QString& body) override
    {
        posted.append(title + QStringLiteral(" / ") + subtitle + QStringLiteral(" / ") + body);
    }

    QStringList posted;
    int badge = 0;
    bool granted = true;
};

} // namespace VelLox::Test
