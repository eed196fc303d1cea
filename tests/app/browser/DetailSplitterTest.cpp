#include "app/browser/DetailSplitterRules.h"

#include <gtest/gtest.h>

namespace VelLox::App {
namespace {

// A 400-point splitter with a 32-point bar and 1-point dividers: closed at 367, lowest open at 319.
TEST(DetailSplitterRulesTest, DraggingSnapsTheDetailsOpenOrShut)
{
    struct Case
    {
        double proposed;
        double position;
        bool visible;
    };
    const Case cases[] = {
        {100, 100, true},  {319, 319, true},   // at or above the lowest open position: kept
        {320, 319, true},  {342.9, 319, true}, // less than halfway to closed: opened at 48 points
        {343, 367, false}, {360, 367, false},  {400, 367, false}, // halfway or more: shut
    };
    for (const Case& c : cases) {
        const auto constrained = DetailSplitterRules::constrainDivider(c.proposed, 400, 32, 1);
        EXPECT_DOUBLE_EQ(constrained.position, c.position) << c.proposed;
        EXPECT_EQ(constrained.detailsVisible, c.visible) << c.proposed;
    }
    EXPECT_DOUBLE_EQ(DetailSplitterRules::closedPosition(400, 32, 1), 367);
}

TEST(DetailSplitterRulesTest, ResizingKeepsTheBottomShareAndThePanelProportion)
{
    using Heights = DetailSplitterRules::Heights;
    struct Case
    {
        const char* name;
        Heights old;
        bool bottomFills;
        double oldHeight, newHeight, fitting;
        Heights expected;
    };
    const Case cases[] = {
        // No panel: the list takes what the bottom area leaves.
        {"share kept", {0, 299, 100}, false, 400, 800, 20, {0, 599, 200}},
        {"never below fitting plus bar", {0, 299, 100}, false, 400, 200, 90, {0, 77, 122}},
        {"closed stays at the bar", {0, 367, 32}, false, 400, 600, 90, {0, 567, 32}},
        {"bottom fills the splitter", {0, 0, 399}, true, 400, 500, 90, {0, 0, 499}},
        // A panel and the list share the rest (600, less a divider each) in their old proportion.
        {"panel proportion",
         {100, 198, 100},
         false,
         400,
         800,
         20,
         {599.0 * 100 / 298, 598 - 599.0 * 100 / 298, 200}},
    };
    for (const Case& c : cases) {
        const auto next =
            DetailSplitterRules::resize(c.old, c.bottomFills, c.oldHeight, c.newHeight, 1, 32, c.fitting);
        EXPECT_DOUBLE_EQ(next.panel, c.expected.panel) << c.name;
        EXPECT_DOUBLE_EQ(next.list, c.expected.list) << c.name;
        EXPECT_DOUBLE_EQ(next.bottom, c.expected.bottom) << c.name;
    }
}

} // namespace
} // namespace VelLox::App
