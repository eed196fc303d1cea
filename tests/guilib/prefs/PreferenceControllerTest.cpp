#include "guilib/prefs/PreferenceController.h"

#include "platform/IniUserDefaults.h"
#include "qtsupport/TestServices.h"

#include <gtest/gtest.h>

#include <functional>

namespace VelLox::Gui {
namespace {

class PreferenceControllerTest : public testing::Test
{
protected:
    PreferenceControllerTest() { PreferenceController::setDefaults(&services.userDefaults()); }
    ~PreferenceControllerTest() override { PreferenceController::setDefaults(nullptr); }

    VelLox::Test::TestServices services;
};

TEST_F(PreferenceControllerTest, Defaults)
{
    EXPECT_EQ(PreferenceController::searchTimeoutSeconds(), 120);
    EXPECT_EQ(PreferenceController::minColumnWidth(), 0);
    EXPECT_EQ(PreferenceController::showDates(), 0);
    EXPECT_EQ(PreferenceController::maxLinesShownInDetails(), 5);
    // 3 means never set: no clean-up until the start-up migration decides.
    EXPECT_FALSE(PreferenceController::cleanOnUpload());
    EXPECT_TRUE(PreferenceController::cleanOnCheckin());
    EXPECT_TRUE(PreferenceController::cleanOnCancelCheckout());
    EXPECT_TRUE(PreferenceController::cleanOnDisconnect());
}

TEST_F(PreferenceControllerTest, CleanFlagsHoldOnlyForTwo)
{
    const std::vector<std::pair<QString, std::function<bool()>>> flags{
        {VelLoxKey_CleanOnUpload, &PreferenceController::cleanOnUpload},
        {VelLoxKey_CleanOnCheckin, &PreferenceController::cleanOnCheckin},
        {VelLoxKey_CleanOnCancelCheckout, &PreferenceController::cleanOnCancelCheckout},
        {VelLoxKey_CleanOnDisconnect, &PreferenceController::cleanOnDisconnect},
    };
    for (const auto& [key, flag] : flags) {
        for (int stored : {0, 1, 2, 3}) {
            services.userDefaults().setValue(key, stored);
            EXPECT_EQ(flag(), stored == 2) << key.toStdString() << " " << stored;
        }
    }
}

TEST(PreferenceControllerProcess, LocalPathIsAProcessValue)
{
    PreferenceController::setLocalPath("/home/u/VelLox");
    EXPECT_EQ(PreferenceController::localPath(), "/home/u/VelLox");
    PreferenceController::setLocalPath({});
    EXPECT_EQ(PreferenceController::localPath(), "");
}

} // namespace
} // namespace VelLox::Gui
