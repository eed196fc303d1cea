/*
 * Decides which selections the four transfer commands accept. The rules form an inheritance chain
 * in which each swaps the connection check through the virtual connectionAllows, while the
 * inherited per-object methods keep calling it. Kind-specific overrides matter only where
 * canProcessObject stayed undecided.
 */
#include "guilib/commands/MultiObjectCanRules.h"

#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

namespace {

constexpr unsigned kReadPermission = 0;

template <typename Rule> bool runRule(GuiActionController* controller)
{
    Rule rule;
    return MultiObjectCanProcessor::process(rule, controller);
}

} // namespace

bool MultiObjectCanView::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanView>(controller);
}

bool MultiObjectCanView::connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canGetDocument(object);
}

tribool MultiObjectCanView::canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    // A refusal becomes indeterminate, not false, so that the processor goes on to ask the method
    // for the object's kind; false would stop a readable folder from counting.
    return connectionAllows(client, object) ? tribool(true) : tribool(boost::logic::indeterminate);
}

tribool MultiObjectCanView::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return canProcessObject(client, object);
}

tribool MultiObjectCanView::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr& object)
{
    return object->hasPermission(kReadPermission);
}

tribool MultiObjectCanView::canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return canProcessFile(client, object);
}

bool MultiObjectCanView::canProcessAction(const MultiObjectCanCounters& counters)
{
    // One version and three files, all allowed, give yes 4 and versionsYes 1: accepted. Two
    // allowed versions give versionsYes 2: refused, whatever else is selected.
    return counters.yes >= 1 && counters.versionsYes < 2;
}

bool MultiObjectCanCheckout::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCheckout>(controller);
}

bool MultiObjectCanCheckout::connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canCheckoutObject(object);
}

tribool MultiObjectCanCheckout::canProcessVersion(GuiDavClient*, const GuiDavObjectPtr&)
{
    // Settles only a version that the inherited canProcessObject left undecided.
    return false;
}

bool MultiObjectCanCheckout::canProcessAction(const MultiObjectCanCounters& counters)
{
    // Drops the inherited limit on versions; one accepted object is enough, and refused ones
    // beside it don't matter.
    return counters.yes > 0;
}

bool MultiObjectCanCheckin::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCheckin>(controller);
}

bool MultiObjectCanCheckin::connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canCheckinObject(object);
}

tribool MultiObjectCanCheckin::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return connectionAllows(client, object);
}

tribool MultiObjectCanCheckin::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr&)
{
    // Overrides the inherited read-permission test. Staying undecided counts as no.
    return boost::logic::indeterminate;
}

bool MultiObjectCanCancelCheckout::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCancelCheckout>(controller);
}

// The inherited canProcessObject and canProcessFile both reach this check by virtual dispatch.
bool MultiObjectCanCancelCheckout::connectionAllows(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canUncheckoutObject(object);
}

} // namespace VelLox::Gui
