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

protected:
    // The connection's own answer for the object.
    virtual bool connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object);
};

// A readable folder counts: it is checked out as a whole. Versions never do.
class MultiObjectCanCheckout : public MultiObjectCanView
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    bool canProcessAction(const MultiObjectCanCounters& counters) override;

protected:
    bool connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object) override;
};

// A folder counts only through the connection's own answer for it; versions never do.
class MultiObjectCanCheckin : public MultiObjectCanCheckout
{
public:
    static bool processWithController(GuiActionController* controller);
    tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) override;
    tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) override;

protected:
    bool connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object) override;
};

// As check-in, with the connection's undo check-out answer.
class MultiObjectCanCancelCheckout : public MultiObjectCanCheckin
{
public:
    static bool processWithController(GuiActionController* controller);

protected:
    bool connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object) override;
};

} // namespace VelLox::Gui
