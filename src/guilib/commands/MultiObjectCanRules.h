#pragma once

#include "guilib/commands/MultiObjectCan.h"

namespace VelLox::Gui {

// The selection rules of download, check-out, check-in and undo check-out. Stateless; each
// processWithController makes a fresh rule and runs it over the controller's selection.

// Something downloadable or a readable folder, and fewer than two versions among the downloadable.
class MultiObjectCanView : public MultiObjectCan
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    bool canProcessAction(const MultiObjectCanCounters& counters) override;
};

// A readable folder counts: it is checked out as a whole.
class MultiObjectCanCheckout : public MultiObjectCan
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    bool canProcessAction(const MultiObjectCanCounters& counters) override;
};

// A folder counts only through the connection's own answer for it.
class MultiObjectCanCheckin : public MultiObjectCan
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    bool canProcessAction(const MultiObjectCanCounters& counters) override;
};

class MultiObjectCanCancelCheckout : public MultiObjectCan
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    bool canProcessAction(const MultiObjectCanCounters& counters) override;
};

} // namespace VelLox::Gui
