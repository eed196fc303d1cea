#pragma once

#include <QtCore/QString>

#include <functional>

namespace VelLox::Platform {

// Local notifications and the application's badge. Main thread; completions run on the main thread.
class Notifications
{
public:
    // `error` is empty on success.
    using Completion = std::function<void(const QString& error)>;
    using AuthorizationCompletion = std::function<void(bool granted, const QString& error)>;

    virtual ~Notifications() = default;

    // Whether notifications can be shown at all.
    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
    // The number shown on the application's icon; 0 shows none.
    virtual void setBadgeCount(int count, Completion completion) = 0;
    virtual int badgeCount() const = 0;
    // Shows a local notification: a title, a line under it and the text. Nothing is waited for; a desktop
    // that shows none drops it (logged).
    virtual void post(const QString& title, const QString& subtitle, const QString& body) = 0;
};

} // namespace VelLox::Platform
