#pragma once

#include "app/movecopy/MergeProcessors.h"
#include "platform/Alerts.h"
#include "qtsupport/ScriptedAlerts.h"

#include <gtest/gtest.h>

#include <memory>

namespace VelLox::Gui::MergeTesting {

// The three merges of a folder onto a namesake: moving, copying with history, copying the latest version.
enum class Variant { Move, DeepCopy, ShallowCopy };

inline std::shared_ptr<MergeProcessorBase> makeMergeProcessor(Variant variant, GuiDavClient& client)
{
    switch (variant) {
    case Variant::Move:
        return std::make_shared<MergeMoveProcessor>(client);
    case Variant::DeepCopy:
        return std::make_shared<MergeDeepCopyProcessor>(client);
    default:
        return std::make_shared<MergeShallowCopyProcessor>(client);
    }
}

// The question a merge asks before its run: "Merge" or "Cancel"; Escape and the close box cancel, and Return
// too when the merge removes its sources.
inline void expectMergeQuestion(const Platform::AlertRequest& asked, bool removesSources)
{
    EXPECT_EQ(asked.objectName, "mergeQuestion");
    EXPECT_EQ(asked.buttons, QStringList({"Merge", "Cancel"}));
    // In the real box built from the request.
    const auto ending = VelLox::Test::endingAnswers(asked);
    EXPECT_EQ(ending.escape, 1);
    EXPECT_EQ(ending.close, 1);
    EXPECT_EQ(ending.enter, removesSources ? 1 : 0);
}

} // namespace VelLox::Gui::MergeTesting
