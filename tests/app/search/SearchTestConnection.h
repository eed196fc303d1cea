#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/QtNotificationCenter.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/TestServices.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace VelLox::App::SearchTest {

// A connection that never signs in, whose searchable tags are one of every editor kind, sorted by sequence:
//   Title (text, tooltip "First line\nSecond line" with a backslash-n), Pages (integer), Price (decimal),
//   Size (file size), Due (date), Owner (user name), Template (template name), Status (pick list "Open" o,
//   "In review" r, "Closed" c not allowed), Priority (pick list of whole numbers 1, 2, 3), Body (content),
//   Versions (the version-depth tag: "Current" 0, "One back" 1, "All" -1), the group Project holding Phase
//   and the group Deep holding Deep 2 ... Deep 11 (each a group within the last) and Leaf; Hidden is not
//   queryable. The client adds Quick Search.
class Fixture
{
public:
    Fixture();
    ~Fixture();

    // Documents of the cached template folder, in cache order.
    void addTemplates(const QStringList& names);

    VelLox::Test::TestServices test;
    Platform::ThreadedNotificationCenter center{test.mainThread(), test.modalGate()};
    std::unique_ptr<Gui::GuiDavClient> connection;
};

// Counts the two search notices and remembers their senders.
class NoticeCounter : public QObject
{
public:
    explicit NoticeCounter(Platform::NotificationCenter& center);
    int changed = 0;
    int run = 0;
    QList<QObject*> senders;
};

} // namespace VelLox::App::SearchTest
