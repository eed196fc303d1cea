#pragma once

#include "guilib/model/GuiDavObject.h"

#include <QStringList>

class QMimeData;

namespace VelLox::Gui {
class GuiActionController;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

// Drops and pastes onto server objects. Only the destination check is here yet: the transfers (moving and
// copying server objects, uploading and appending local files) come with the rest of drag and drop, and until
// then every drop is refused, so no view offers one. Main thread.
class PasteboardDropPaste
{
public:
    // The types a server view registers for.
    static QStringList acceptedPasteboardTypes();
    // There is a destination, the connection is up, the destination is not in the trash and the user may
    // write to it.
    static bool isValidDropDestination(const Gui::GuiDavObjectPtr& destination, Gui::GuiDavClient* client);
    static bool canDropLocal(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                             Gui::GuiDavClient* client);
    static bool canDropExternal(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                                Gui::GuiDavClient* client);
    // True when the drop was taken.
    static bool acceptDrop(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                           Gui::GuiActionController* controller, int behaviour);
};

} // namespace VelLox::App
