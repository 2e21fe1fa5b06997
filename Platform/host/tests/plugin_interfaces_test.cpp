// The interfaces that modules read through each other's virtual tables, read here from objects that a separately
// built module made.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/plugin_manager.h"
#include "kivrel/IKivrel.h"
#include "pellmark/IMaterialAttrib.h"

namespace {

TEST(PluginInterfaces, AKivrelControllerFromAModuleAnswersThroughIKivrel) {
    hoststub::PluginManager plugins;
    plugins.load(KX_GRAPH_PLUGIN);
    ReferenceTarget* made = plugins.create_object(CTRL_FLOAT_CLASS_ID, KIVREL_FLOAT_CLASS_ID);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->ClassID(), KIVREL_FLOAT_CLASS_ID);
    // The cast goes through Control, the super-class the object was made under, before going on to
    // IKivrel.
    auto* k = static_cast<IKivrel*>(static_cast<Control*>(made));
    float base = 0;
    k->GetStaticValue(&base, CTRL_ABSOLUTE);
    EXPECT_FLOAT_EQ(base, 2.5f);
    EXPECT_EQ(k->GetControllerCount(), 2);
    ASSERT_NE(k->GetController(0), nullptr);
    EXPECT_EQ(k->GetController(0)->NumKeys(), 0);
    // The count of 2 includes this empty second slot, so a null here is an empty slot and not an
    // index past the end.
    EXPECT_EQ(k->GetController(1), nullptr);
    EXPECT_EQ(k->GetEntryArgument(0), 3);
    // An entry index past the end answers -1 instead of throwing.
    EXPECT_EQ(k->GetEntryArgument(2), -1);
    EXPECT_EQ(k->GetEntryName(0), u"Open");
    EXPECT_EQ(k->GetActiveIndex(), 1);
    k->SetStaticMode(true);
    EXPECT_TRUE(k->IsStaticMode());
    // A null controller is refused with -1 and not appended.
    EXPECT_EQ(k->AppendController(nullptr), -1);
    made->DeleteThis();
}

TEST(PluginInterfaces, AMaterialAttributeFromAModuleAnswersThroughIMaterialAttrib) {
    hoststub::PluginManager plugins;
    plugins.load(KX_GRAPH_PLUGIN);
    ReferenceTarget* made = plugins.create_object(CUST_ATTRIB_CLASS_ID, MATERIAL_ATTRIB_CLASS_ID);
    ASSERT_NE(made, nullptr);
    // As with the controller, the cast goes through CustAttrib, the super-class it was made under.
    auto* attrib = static_cast<IMaterialAttrib*>(static_cast<CustAttrib*>(made));
    EXPECT_EQ(MSTR(attrib->GetName()), u"Material");
    EXPECT_TRUE(attrib->isNodeAllowed("model::RenderNode"));
    EXPECT_FALSE(attrib->isNodeAllowed("model::SkinNode"));
    EXPECT_TRUE(attrib->isObjectAllowed(MATERIAL_OBJECT_MESH));
    EXPECT_FALSE(attrib->isObjectAllowed(MATERIAL_OBJECT_LINE));
    const IMaterialDesc* desc = attrib->getDesc();
    EXPECT_STREQ(desc->getName(), "building");
    EXPECT_EQ(desc->getDecal(), 4);
    EXPECT_EQ(desc->getOpacityMode(), 2u);
    ASSERT_EQ(desc->getTextureCount(), 1u);
    // The record crosses the module boundary by reference, strings included.
    TextureUniform slot;
    // getTexture fills the slot the caller passes and returns a reference to that same slot. With
    // a count of 1, index 1 throws std::out_of_range.
    EXPECT_EQ(&desc->getTexture(0, slot), &slot);
    EXPECT_EQ(slot.name, "diffuse");
    EXPECT_EQ(slot.tex, "wall.dds");
    EXPECT_EQ(slot.channel, 2u);
    EXPECT_THROW(desc->getTexture(1, slot), std::out_of_range);
    // The editable description is the same object getDesc returned.
    EXPECT_EQ(attrib->getEditableDesc(), desc);
    made->DeleteThis();
}

}  // namespace
