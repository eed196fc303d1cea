#pragma once

#include "guilib/model/GuiDavObject.h"

#include <boost/logic/tribool.hpp>

#include <cstdint>

namespace VelLox::Gui {

class GuiActionController;
class GuiDavClient;

// Three-valued: false 0, true 1, indeterminate 2.
using tribool = boost::logic::tribool;

// The answers over one selection; "no" also counts what stayed indeterminate.
struct MultiObjectCanCounters
{
    std::int32_t yes = 0;
    std::int32_t no = 0;
    std::int32_t foldersYes = 0;
    std::int32_t foldersNo = 0;
    std::int32_t filesYes = 0;
    std::int32_t filesNo = 0;
    std::int32_t versionsYes = 0;
    std::int32_t versionsNo = 0;
};

// One command's rule over a mixed selection: a first answer per object, undecided answers settled by the
// object's kind, a verdict on the counts. A null connection answers every connection check with NO.
class MultiObjectCan
{
public:
    virtual ~MultiObjectCan() = default;
    virtual tribool canProcessObject(GuiDavClient* client, const GuiDavObjectPtr& object) = 0;
    virtual tribool canProcessFile(GuiDavClient* client, const GuiDavObjectPtr& object) = 0;
    virtual tribool canProcessFolder(GuiDavClient* client, const GuiDavObjectPtr& object) = 0;
    virtual tribool canProcessVersion(GuiDavClient* client, const GuiDavObjectPtr& object) = 0;
    virtual bool canProcessAction(const MultiObjectCanCounters& counters) = 0;
};

// Walks a controller's selection through a rule. Main thread; no server request.
class MultiObjectCanProcessor
{
public:
    static bool process(MultiObjectCan& rule, GuiActionController* controller);
    // The same, leaving the counts in `counters`.
    static bool process(MultiObjectCan& rule, GuiActionController* controller,
                        MultiObjectCanCounters& counters);
};

} // namespace VelLox::Gui
