// The plug-in's string table as its code loads texts from it.
#include "pellmark_resources.h"

#include <gtest/gtest.h>

#include "pellmark_fixture.h"

namespace {

using Strings = PellmarkTest;

TEST_F(Strings, TextsLoadByIdIntoOneSharedBuffer) {
    const struct {
        UINT id;
        const char16_t* text;
    } cases[] = {{1, u"Pellmark"},       {2, u"Brindlemark Plugins"}, {4, u"KXModelTool"},
                 {5, u"MaterialAttrib"}, {6, u"Material Attributes"}, {11, u"Opacity"},
                 {12, u"None"},          {13, u"Blending"},           {14, u"Alpha test"}};
    for (const auto& c : cases) {
        const MCHAR* text = loadPellmarkString(c.id);
        ASSERT_TRUE(text) << c.id;
        EXPECT_EQ(MSTR(text), c.text);
    }
    // Every load returns the same buffer: the pointer from id 1 now shows id 2's text, so a caller
    // must copy a text before loading another.
    const MCHAR* first = loadPellmarkString(1);
    EXPECT_EQ(loadPellmarkString(2), first);
    EXPECT_EQ(MSTR(first), u"Brindlemark Plugins");  // the later load overwrote it
    // An id with no text yields null.
    EXPECT_EQ(loadPellmarkString(3), nullptr);
    // With no module handle nothing can be loaded, even an id that exists.
    pluginInstance = nullptr;
    EXPECT_EQ(loadPellmarkString(1), nullptr);
}

}  // namespace
