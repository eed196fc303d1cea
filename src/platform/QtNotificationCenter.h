/*
 * Declares a notification centre that keeps its registrations in one list without a lock, so
 * adding and removing belong on the main thread; posting alone hands itself over from other
 * threads.
 */
#pragma once

#include "platform/NotificationCenter.h"

#include <memory>
#include <vector>

namespace VelLox::Platform {

class MainThread;

// NotificationCenter on the main thread; registrations are dropped with their owners.
class QtNotificationCenter : public NotificationCenter
{
public:
    explicit QtNotificationCenter(MainThread& mainThread);
    ~QtNotificationCenter() override;

    void addObserver(QObject* owner, const QString& name, QObject* object, Handler handler) override;
    void removeObserver(QObject* owner) override;
    void removeObserver(QObject* owner, const QString& name, QObject* object) override;
    void post(const Notification& notification) override;

private:
    struct Registration;

    void deliver(const Notification& notification);
    void dropGoneOwners();

    MainThread& m_mainThread;
    // Shared so that a delivery's copy of the list keeps a handler alive while that handler
    // removes itself.
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

} // namespace VelLox::Platform
