#include "guilib/commands/MultiObjectCanRules.h"

#include "guilib/bridge/GuiDavClient.h"

namespace VelLox::Gui {

namespace {

constexpr unsigned kReadPermission = 0;

tribool yesOrUndecided(bool allowed)
{
    return allowed ? tribool(true) : tribool(boost::logic::indeterminate);
}

bool readable(const GuiDavObjectPtr& object)
{
    return object->hasPermission(kReadPermission);
}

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

tribool MultiObjectCanView::canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return yesOrUndecided(client && client->canGetDocument(object));
}

tribool MultiObjectCanView::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return canProcessObject(client, object);
}

tribool MultiObjectCanView::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr& object)
{
    return readable(object);
}

tribool MultiObjectCanView::canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return canProcessFile(client, object);
}

bool MultiObjectCanView::canProcessAction(const MultiObjectCanCounters& counters)
{
    return counters.yes >= 1 && counters.versionsYes < 2;
}

bool MultiObjectCanCheckout::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCheckout>(controller);
}

tribool MultiObjectCanCheckout::canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return yesOrUndecided(client && client->canCheckoutObject(object));
}

tribool MultiObjectCanCheckout::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return canProcessObject(client, object);
}

tribool MultiObjectCanCheckout::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr& object)
{
    return readable(object);
}

tribool MultiObjectCanCheckout::canProcessVersion(GuiDavClient*, const GuiDavObjectPtr&)
{
    return false;
}

bool MultiObjectCanCheckout::canProcessAction(const MultiObjectCanCounters& counters)
{
    return counters.yes > 0;
}

bool MultiObjectCanCheckin::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCheckin>(controller);
}

tribool MultiObjectCanCheckin::canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return yesOrUndecided(client && client->canCheckinObject(object));
}

tribool MultiObjectCanCheckin::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canCheckinObject(object);
}

tribool MultiObjectCanCheckin::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr&)
{
    return boost::logic::indeterminate;
}

tribool MultiObjectCanCheckin::canProcessVersion(GuiDavClient*, const GuiDavObjectPtr&)
{
    return false;
}

bool MultiObjectCanCheckin::canProcessAction(const MultiObjectCanCounters& counters)
{
    return counters.yes > 0;
}

bool MultiObjectCanCancelCheckout::processWithController(GuiActionController* controller)
{
    return runRule<MultiObjectCanCancelCheckout>(controller);
}

tribool MultiObjectCanCancelCheckout::canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return yesOrUndecided(client && client->canUncheckoutObject(object));
}

tribool MultiObjectCanCancelCheckout::canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object)
{
    return client && client->canUncheckoutObject(object);
}

tribool MultiObjectCanCancelCheckout::canProcessFolder(GuiDavClient*, const GuiDavObjectPtr&)
{
    return boost::logic::indeterminate;
}

tribool MultiObjectCanCancelCheckout::canProcessVersion(GuiDavClient*, const GuiDavObjectPtr&)
{
    return false;
}

bool MultiObjectCanCancelCheckout::canProcessAction(const MultiObjectCanCounters& counters)
{
    return counters.yes > 0;
}

} // namespace VelLox::Gui
