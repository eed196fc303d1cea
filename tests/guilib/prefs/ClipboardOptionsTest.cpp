/*
 * Checks what a fresh ClipboardOptions holds and that a copy has its own state.
 */
#include "guilib/prefs/ClipboardOptions.h"

#include <gtest/gtest.h>

namespace VelLox::Gui {
namespace {

// Format and scope are sets of bits, so the two formats are expected together in one value.
TEST(ClipboardOptionsTest, FreshValueIsUniversalLinkByIdAsRichAndPlainText)
{
    const ClipboardOptions options;
    EXPECT_EQ(options.format(), ClipboardOptions::FormatRTF | ClipboardOptions::FormatURL);
    EXPECT_EQ(options.scope(), ClipboardOptions::ScopeUniversal);
    EXPECT_EQ(options.pathType(), ClipboardOptions::PathTypeID);
    EXPECT_FALSE(options.askForFormat());
}

TEST(ClipboardOptionsTest, CopyIsIndependentOfItsSource)
{
    // All four fields are moved away from their start values. A field forgotten in copying would
    // then show its default and differ from the source.
    ClipboardOptions source;
    source.setFormat(ClipboardOptions::FormatHTML);
    source.setScope(ClipboardOptions::ScopeLocal | ClipboardOptions::ScopeUniversal);
    source.setPathType(ClipboardOptions::PathTypePath);
    source.setAskForFormat(true);

    ClipboardOptions copy = source;
    EXPECT_EQ(copy.format(), source.format());
    EXPECT_EQ(copy.scope(), source.scope());
    EXPECT_EQ(copy.pathType(), source.pathType());
    EXPECT_EQ(copy.askForFormat(), source.askForFormat());

    // Now each field of the copy changes, the scope even to the empty set, and none of it may
    // reach the source.
    copy.setFormat(ClipboardOptions::FormatURL);
    copy.setScope(0);
    copy.setPathType(ClipboardOptions::PathTypeID);
    copy.setAskForFormat(false);
    EXPECT_EQ(source.format(), ClipboardOptions::FormatHTML);
    EXPECT_EQ(source.scope(), ClipboardOptions::ScopeLocal | ClipboardOptions::ScopeUniversal);
    EXPECT_EQ(source.pathType(), ClipboardOptions::PathTypePath);
    EXPECT_TRUE(source.askForFormat());
}

} // namespace
} // namespace VelLox::Gui
