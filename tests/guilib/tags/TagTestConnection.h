#pragma once

#include "guilib/bridge/GuiDavClient.h"
#include "platform/ModalGate.h"
#include "platform/QtMainThread.h"
#include "platform/ThreadedNotificationCenter.h"
#include "qtsupport/TestServices.h"

#include <memory>

namespace VelLox::Gui::TagTest {

// A connection that never signs in, whose tag definitions are these:
//   Client (text, folder tag), Status (pick list "Open" realvalue "o", "In review" "r", "Closed" "c" not
//   allowed; default "Open"), Due (date), Notes (4 lines), Count (integer 1 to 10), Keyword (text, many
//   values), Owner (user name), Secret (not editable), Contact1 to Contact9 ("Contact n", text), the
//   group Project ("VELLOX:/Project", folder tag) holding Phase (text, folder tag) and Budget (decimal).
class Fixture
{
public:
    Fixture();
    ~Fixture();

    VelLox::Test::TestServices test;
    Platform::ThreadedNotificationCenter center{test.mainThread(), test.modalGate()};
    std::unique_ptr<GuiDavClient> connection;
};

} // namespace VelLox::Gui::TagTest
