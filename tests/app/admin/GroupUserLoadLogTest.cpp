// What loading the groups and users writes to the log: every group and user, never a password or a
// two-factor secret, even when the server puts them in its reply.
#include "app/admin/GroupModel.h"
#include "app/admin/GroupUserMonitors.h"
#include "davlib/adminInterface/UserMessages.h"
#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"
#include "guilib/bridge/LogCapture.h"
#include "guilib/prefs/PreferenceController.h"

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

TEST(GroupUserLoadLogTest, TheLogNamesUsersWithoutPasswordsOrSecrets)
{
    AdminHttpInterface::GetGroupsAndUsersResponse reply;
    auto staff = std::make_shared<AdminHttpInterface::GroupMemberInfo>();
    staff->getGroupPtr()->setName("Staff");
    reply.getPtrGroup()->push_back(staff);
    auto nina = std::make_shared<AdminHttpInterface::UserMemberInfo>();
    nina->getUserPtr()->setUsername("nina");
    nina->getUserPtr()->setFullName("Nina New");
    nina->getUserPtr()->setEmailAddress("nina@example.com");
    nina->getUserPtr()->setPassword("Pa55-Hidden!");
    nina->getUserPtr()->setTotpSecret("KRSXG5CTMVRXEZLU");
    *nina->getPtrGroups() = {"Staff"};
    reply.getPtrUser()->push_back(nina);

    // The detail lines are written only at the most detailed logging level.
    VelLox::Test::TestServices services;
    struct Preferences
    {
        explicit Preferences(Platform::UserDefaults& store) { Gui::PreferenceController::setDefaults(&store); }
        ~Preferences() { Gui::PreferenceController::setDefaults(nullptr); }
    } preferences(services.userDefaults());
    services.userDefaults().setValue("Logging", 3);
    VelLox::Test::LogCapture log;
    const auto model = GetGroupsAndUsersMonitor::buildModel(reply, GroupModel());
    const auto user = model->userFromUsername("nina");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password(), "Pa55-Hidden!") << "the record keeps what the server sent";
    EXPECT_TRUE(log.coreContains("Nina New")) << "the user's line is written";
    EXPECT_TRUE(log.coreContains("nina@example.com"));
    for (const auto& line : log.core()) {
        EXPECT_EQ(line.text.find("Pa55-Hidden!"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("KRSXG5CTMVRXEZLU"), std::string::npos) << line.text;
    }
}

} // namespace
} // namespace VelLox::App
