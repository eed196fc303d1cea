#pragma once

#include "platform/NotificationCenter.h"

#include <QString>

class QObject;

namespace VelLox::App {

// The two notices by which criteria rows, their editors and operator pop-ups tell the advanced-search panel
// that the search changed or is to run now. The notice's object is the posting control, so a panel can
// tell its own notices from those of another tab. Delivered synchronously on the main thread.
class SearchChangeNotification
{
public:
    static QString dataChangedName() { return QStringLiteral("search_data_changed"); }
    static QString runName() { return QStringLiteral("run_search"); }

    // A null centre posts nothing.
    static void send(Platform::NotificationCenter* center, QObject* sender);
    static void run(Platform::NotificationCenter* center, QObject* sender);
    // `handler` hears both names from every sender until `observer` is removed or destroyed.
    static void observe(Platform::NotificationCenter* center, QObject* observer,
                        const Platform::NotificationCenter::Handler& handler);
    static void removeObserver(Platform::NotificationCenter* center, QObject* observer);
};

} // namespace VelLox::App
