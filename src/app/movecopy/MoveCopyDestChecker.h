#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QString>

namespace VelLox::Gui {

class GuiDavClient;

// Warns before plain moves and copies into a folder whose documents must carry tags: the objects keep the
// tags they have, so the user decides whether to go on. Main thread.
class MoveCopyDestChecker
{
public:
    // True to go on: the folder prescribes no mandatory tag, or the user pressed `action`. `move` picks the
    // text for a move, otherwise for a copy.
    static bool checkDestination(const GuiDavFolderPtr& destination, GuiDavClient& client,
                                 const QString& action, bool move);
};

} // namespace VelLox::Gui
