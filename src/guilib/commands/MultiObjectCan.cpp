/*
 * Turns a mixed selection into one enabled-or-not verdict. Each object gets a first answer, an
 * undecided one is settled by kind, and the tallies go to the rule's canProcessAction. A null
 * controller or empty selection still reaches that verdict, with zero counts.
 */
#include "guilib/commands/MultiObjectCan.h"

#include "guilib/commands/GuiActionController.h"

namespace VelLox::Gui {

namespace {

// A tribool tests true only when it is definitely true, so an indeterminate answer lands in `no`.
void count(const tribool& answer, std::int32_t& yes, std::int32_t& no)
{
    if (answer)
        ++yes;
    else
        ++no;
}

} // namespace

bool MultiObjectCanProcessor::process(MultiObjectCan& rule, GuiActionController* controller)
{
    MultiObjectCanCounters counters;
    return process(rule, controller, counters);
}

bool MultiObjectCanProcessor::process(MultiObjectCan& rule, GuiActionController* controller,
                                      MultiObjectCanCounters& counters)
{
    // Clears what an earlier run left in a reused struct.
    counters = {};
    GuiDavClient* client = controller ? controller->davClient() : nullptr;
    const QList<GuiDavObjectPtr> selection =
        controller ? controller->selectedObjects() : QList<GuiDavObjectPtr>();
    for (const GuiDavObjectPtr& object : selection) {
        if (!object)
            continue;
        tribool answer = rule.canProcessObject(client, object);
        // The first matching kind wins; an object of no kind still enters the totals with its
        // first answer.
        if (object->isCollection()) {
            if (boost::logic::indeterminate(answer))
                answer = rule.canProcessFolder(client, object);
            count(answer, counters.foldersYes, counters.foldersNo);
        } else if (object->isDocumentVersion()) {
            if (boost::logic::indeterminate(answer))
                answer = rule.canProcessVersion(client, object);
            count(answer, counters.versionsYes, counters.versionsNo);
        } else if (object->isDocument()) {
            if (boost::logic::indeterminate(answer))
                answer = rule.canProcessFile(client, object);
            count(answer, counters.filesYes, counters.filesNo);
        }
        count(answer, counters.yes, counters.no);
    }
    return rule.canProcessAction(counters);
}

} // namespace VelLox::Gui
