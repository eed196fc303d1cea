/*
 * Posts the two search notices and manages who hears them. Every call accepts a null centre and
 * then does nothing, so rows and editors need no check of their own.
 */
#include "app/search/SearchChangeNotification.h"

namespace VelLox::App {

namespace {

void post(Platform::NotificationCenter* center, const QString& name, QObject* sender)
{
    if (center)
        center->post(Platform::Notification{name, sender, {}});
}

} // namespace

void SearchChangeNotification::send(Platform::NotificationCenter* center, QObject* sender)
{
    post(center, dataChangedName(), sender);
}

void SearchChangeNotification::run(Platform::NotificationCenter* center, QObject* sender)
{
    post(center, runName(), sender);
}

void SearchChangeNotification::observe(Platform::NotificationCenter* center, QObject* observer,
                                       const Platform::NotificationCenter::Handler& handler)
{
    if (!center)
        return;
    // The null object means no filter by sender. Both names get the same handler, which has to
    // tell them apart by the notice's name.
    center->addObserver(observer, dataChangedName(), nullptr, handler);
    center->addObserver(observer, runName(), nullptr, handler);
}

void SearchChangeNotification::removeObserver(Platform::NotificationCenter* center, QObject* observer)
{
    if (center)
        center->removeObserver(observer);
}

} // namespace VelLox::App
