#pragma once

#include "app/movecopy/MergeProcessors.h"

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

} // namespace VelLox::Gui::MergeTesting
