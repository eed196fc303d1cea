/*
 * Checks the text an Exception carries through construction, copying, replacement, throwing and
 * streaming. The unimplemented kind builds its text from a function name, a file and a line, which
 * the macro fills in at the throw. Handlers for the base class and for std::exception must both
 * read that text unchanged.
 */
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace VelLox {
namespace {

TEST(ExceptionTest, DefaultTextNamesTheClass)
{
    EXPECT_STREQ(Exception().what(), "VelLox::Exception");
    EXPECT_STREQ(UnimplementedException().what(), "Unimplemented");
}

TEST(ExceptionTest, CopyKeepsTheTextExactly)
{
    // The empty text matters here: a copy must keep it and not fall back to the default class
    // name.
    for (const std::string text : {"", "Badly formatted date: x", "two\nlines"}) {
        const Exception source(text);
        const Exception copy(source);
        EXPECT_EQ(copy.getWhat(), text);
        EXPECT_STREQ(copy.what(), source.what());
    }
}

TEST(ExceptionTest, SetWhatReplacesTheText)
{
    Exception e("first");
    e.setWhat("second");
    EXPECT_EQ(e.getWhat(), "second");
    EXPECT_STREQ(e.what(), "second");
}

TEST(ExceptionTest, UnimplementedNamesFunctionFileAndLine)
{
    EXPECT_STREQ(UnimplementedException("f", "a/b", 12).what(), "Unimplemented: f at a/b:12");
}

TEST(ExceptionTest, UnimplementedMacroPointsAtTheThrow)
{
    try {
        VELLOX_THROW_UNIMPLEMENTED();
    } catch (const UnimplementedException& e) {
        const std::string text = e.what();
        // Only fragments are compared, because the path and line number in the text depend on the
        // build and on this source.
        EXPECT_NE(text.find("Unimplemented: "), std::string::npos) << text;
        EXPECT_NE(text.find("UnimplementedMacroPointsAtTheThrow"), std::string::npos) << text;
        EXPECT_NE(text.find("ExceptionTest.cpp:"), std::string::npos) << text;
        // Leaving from the handler keeps the expected path away from FAIL, which is reached only
        // when nothing was thrown.
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(ExceptionTest, DerivedKindsAreCaughtAsTheBaseAndAsStdException)
{
    try {
        throw UnimplementedException("g", "c.cpp", 3);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unimplemented: g at c.cpp:3");
    }
    try {
        throw Exception("core failure");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "core failure");
    }
}

TEST(ExceptionTest, StreamOperatorWritesTheText)
{
    std::ostringstream out;
    out << Exception("shown");
    EXPECT_EQ(out.str(), "shown");
}

} // namespace
} // namespace VelLox
