#pragma once

#include "guilib/commands/DavGuiAction.h"
#include "guilib/prefs/ClipboardOptions.h"

#include <memory>

namespace VelLox::Gui {

// "Copy Link to Clipboard": links to the selected objects, one a line as plain text and, as the options'
// format asks, as RTF and HTML whose link texts are the objects' display names. Main thread.
class GuiAction_copyUrl : public DavGuiAction
{
public:
    static std::shared_ptr<GuiAction_copyUrl> createWithController(GuiActionController* controller,
                                                                   const ClipboardOptions& options);
    GuiAction_copyUrl(GuiActionController* controller, const ClipboardOptions& options);

    // A link needs an object: with nothing selected the items are greyed rather than copy nothing.
    bool can() override;
    void invoke() override;
    const ClipboardOptions& options() const { return m_options; }

private:
    ClipboardOptions m_options;
};

} // namespace VelLox::Gui
