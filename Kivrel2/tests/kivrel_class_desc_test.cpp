/*
 * Checks each of the six Kivrel class descriptors against one table row. Each row covers the
 * descriptor's identity, names and module handle. It also checks that the controller the
 * descriptor creates reports the same identity, starts with a static sub-controller of the
 * expected class and no entries, and makes entries of the expected sub-controller class. Empty
 * clones and controllers created for loading are covered too. A second test shows that all names
 * come from the module's resources: with no module handle they are null or empty, and the strings
 * share one buffer.
 */
#include "kivrel_class_descs.h"
#include "kivrel_fixture.h"

using namespace kivrel_test;

namespace {

using KivrelClassDescTest = KivrelTest;

TEST_F(KivrelClassDescTest, EachDescriptorNamesItsClassAndMakesItsController) {
    // One row per descriptor. The point row shows that the class name and the internal name may
    // differ ("Kivrel Point" against "Kivrel Point3"), and the visibility row has the same super
    // class ID as the float row.
    const struct {
        ClassDesc2* desc;
        Class_ID id;
        SClass_ID super;
        const char16_t* name;
        const char16_t* internalName;
        Class_ID rest;   // the default static sub-controller
        Class_ID entry;  // the default sub-controller of a new entry
    } cases[] = {
        {&floatKivrelDesc, {0x1b0625f8, 0x361664d0}, 0x9003, u"Kivrel Float", u"Kivrel Float", {0x2001, 0},
         {0x2001, 0}},
        {&point3KivrelDesc, {0x6a5a1cab, 0x6bd85e24}, 0x9005, u"Kivrel Point", u"Kivrel Point3", {0x200A, 0},
         {0x200A, 0}},
        {&positionKivrelDesc, {0x3b161dd3, 0x1d9d3b2d}, 0x900B, u"Kivrel Position", u"Kivrel Position", {0x2002, 0},
         {0x2002, 0}},
        {&rotationKivrelDesc, {0x7a723e19, 0x0c697fdc}, 0x900C, u"Kivrel Rotation", u"Kivrel Rotation", {0x2003, 0},
         {0x2003, 0}},
        {&scaleKivrelDesc, {0x3c9d7349, 0x733a0bf4}, 0x900D, u"Kivrel Scale", u"Kivrel Scale", {0x2004, 0},
         {0x2004, 0}},
        {&visibilityKivrelDesc, {0x7c794ae7, 0x37f96760}, 0x9003, u"Kivrel Visibility", u"Kivrel Visibility",
         {0x984b8d27, 0x938f3e43}, {0x984b8d27, 0x938f3e43}},
    };
    for (const auto& test : cases) {
        // Labels any failure in this iteration with the case's class name, turned into UTF-8 for
        // gtest's output.
        SCOPED_TRACE(hoststub::to_utf8(test.name));
        ClassDesc2& desc = *test.desc;
        EXPECT_EQ(desc.ClassID(), test.id);
        EXPECT_EQ(desc.SuperClassID(), test.super);
        EXPECT_EQ(MSTR(desc.ClassName()), test.name);
        EXPECT_EQ(MSTR(desc.InternalName()), test.internalName);
        EXPECT_EQ(MSTR(desc.Category()), u"");
        EXPECT_TRUE(desc.IsPublic());
        EXPECT_EQ(desc.HInstance(), kivrelModuleHandle());

        // Create(FALSE) makes a controller ready for use; the Owner holds a reference so it stays
        // alive for the rest of the iteration.
        auto* made = static_cast<Control*>(desc.Create(FALSE));
        Owner keep(made);
        // The same object is read both as a Control, for identity and references, and as an
        // IKivrel, for the entry interface.
        auto* c = static_cast<IKivrel*>(made);
        EXPECT_EQ(made->ClassID(), test.id);
        EXPECT_EQ(made->SuperClassID(), test.super);
        MSTR className;
        made->GetClassName(className);
        EXPECT_EQ(className, test.name);
        // Stops this case before the next line would read the class of a null reference 0.
        ASSERT_NE(made->GetReference(0), nullptr);
        EXPECT_EQ(made->GetReference(0)->ClassID(), test.rest);
        EXPECT_EQ(c->GetControllerCount(), 0);
        // AppendNewController returns the new entry's index, which goes straight to GetController;
        // the entry's sub-controller must be the row's `entry` class.
        Control* entry = c->GetController(c->AppendNewController());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ClassID(), test.entry);

        RemapDir remap;
        // An empty clone has the same class and no entries, but it still gets a static
        // sub-controller of the default class at reference 0.
        auto* empty = static_cast<Kivrel*>(made)->CreateEmptyClone();
        Owner keepEmpty(empty);
        EXPECT_EQ(empty->ClassID(), test.id);
        EXPECT_EQ(empty->GetControllerCount(), 0);
        EXPECT_EQ(empty->GetReference(0)->ClassID(), test.rest);

        // Created for loading, the controller has no static sub-controller: reference 0 stays null
        // until the host sets it.
        auto* loading = static_cast<Control*>(desc.Create(TRUE));
        Owner keepLoading(loading);
        EXPECT_EQ(loading->ClassID(), test.id);
        EXPECT_EQ(loading->GetReference(0), nullptr);
    }
}

TEST_F(KivrelClassDescTest, NamesNeedTheModuleHandle) {
    // With no module handle, descriptor names and resource strings come back null, and
    // GetClassName overwrites the caller's "x" with an empty string.
    setKivrelModuleHandle(nullptr);
    EXPECT_EQ(floatKivrelDesc.ClassName(), nullptr);
    EXPECT_EQ(loadResourceString(1), nullptr);
    auto* c = make<ScaleKivrelControl>();
    MSTR name = u"x";
    c->GetClassName(name);
    EXPECT_EQ(name, u"");

    // Any non-null handle is enough for the strings below to load; the fixture object's address
    // serves as one.
    setKivrelModuleHandle(reinterpret_cast<HINSTANCE>(this));
    EXPECT_EQ(MSTR(loadResourceString(1)), u"Kivrel Controller");
    // A string ID with no text gives null, not an empty string.
    EXPECT_EQ(loadResourceString(3), nullptr);
    // The pointer is kept across the next load, so its text changes under it: callers must copy a
    // returned string before they load another.
    const MCHAR* first = loadResourceString(8);
    loadResourceString(15);  // one buffer: the earlier text is overwritten
    EXPECT_EQ(MSTR(first), u"Kivrel Visibility");
}

}  // namespace
