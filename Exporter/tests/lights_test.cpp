/*
 * Exercises light export against a stub host scene: each test puts a GenLight on a fresh host
 * node, optionally with user text, controllers or a projector map, runs exportOmniLight or
 * exportSpotLight (or createSpotLightNode and createLightNode for the node alone), and checks the
 * model::LightNode it yields. Exports target the root and parent supplied by the
 * ModelUnderConstruction base, while UserTextTest provides the user-text setup. Failing cases go
 * through thrownBy, which turns the kx::ExtException into its message, and then check that neither
 * root's light list nor parent's children gained anything.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <osg/Vec3d>

#include "class_registry.h"
#include "host/key_control.h"
#include "host/light.h"
#include "host/texmap.h"
#include "host/scene.h"
#include "kx/exception.h"
#include "lights/light_export.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "support/model_fixture.h"
#include "support/test_kivrel.h"
#include "kx/utf8.h"
#include "support/user_text_fixture.h"

namespace {

// A light whose "Parameters" lack one parameter.
class LightWithout : public GenLight {
public:
    // Builds a param block holding the five names except the missing one; ids are handed out
    // consecutively over the kept names, so every parameter after the missing one shifts down by
    // one. Color is typed RGBA and the rest float.
    LightWithout(Class_ID cid, const MSTR& missing) : GenLight(cid) {
        ParamBlockDesc2 desc;
        ParamID id = 0;
        for (const MSTR name : {u"Color", u"Multiplier", u"Attenuation Far End", u"Hotspot", u"Falloff"}) {
            if (name != missing)
                desc.paramdefs.push_back(param_def(id++, name, name, name == u"Color" ? TYPE_RGBA : TYPE_FLOAT));
        }
        block_ = std::make_unique<IParamBlock2>(std::move(desc));
    }
    // The reduced block is sub-animatable 0 and any other index gives null, so the export finds
    // only the parameters put into the block.
    Animatable* SubAnim(int i) override { return i == 0 ? block_.get() : nullptr; }

private:
    std::unique_ptr<IParamBlock2> block_;
};

class LightsTest : public UserTextTest, public ModelUnderConstruction {
protected:
    // Each call makes a new "Lamp01" node and repoints the fixture's node at it, so loops that
    // call this get a separate node per case.
    GenLight* addLight(Class_ID cid, const char16_t* userText = u"") {
        node = scene.create_node(u"Lamp01");
        node->SetUserPropBuffer(userText);
        return addObject(std::make_unique<GenLight>(cid));
    }
    // The scene keeps ownership and the raw pointer is returned; node must already point at the
    // host node the light is to hang on.
    GenLight* addObject(std::unique_ptr<GenLight> light) {
        GenLight* raw = scene.own(std::move(light));
        node->SetObjectRef(raw);
        return raw;
    }
    // The assertion returns only from this helper, so a failed SetController marks the test failed
    // but lets the caller carry on.
    static void animate(GenLight* light, ParamID id, Control* controller) {
        ASSERT_TRUE(light->GetParamBlock(0)->SetController(id, 0, controller));
    }
    // Always runs the spot export, whatever the light's class; "no error" stands in when nothing
    // throws, so a missing error shows up as a string mismatch.
    std::string thrownBy(GenLight* light) {
        try {
            exportSpotLight(root, parent, node, light, 0);
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "no error";
    }
    // -1234 comes back when the property is null or not a static float, a value no test expects,
    // so such a case fails the comparison rather than crashing.
    static float floatValue(const model::Ref<model::IProperty>& property) {
        auto* value = dynamic_cast<model::FloatProperty*>(property.get());
        return value ? value->value : -1234.0f;
    }

    // Owns every node, light and map the tests create, so the raw pointers stay valid for the
    // whole test.
    hoststub::Scene scene;
    INode* node = nullptr;
};

TEST_F(LightsTest, StaticOmniLightTakesTheHostValuesAndItsOwnTransformNode) {
    GenLight* light = addLight(OMNI_LIGHT_CLASS_ID);
    light->SetRGBColor(0, Point3(0.25f, 0.5f, 1.0f));
    light->SetIntensity(0, 2.5f);
    light->SetAttenEnd(0, 80.0f);
    node->SetObjectOffset(TransMatrix(Point3(1, 2, 3)));
    exportOmniLight(root, parent, node, light, 0);

    ASSERT_EQ(root->lightNodes.size(), 1u);
    const model::LightNode& result = *root->lightNodes[0];
    EXPECT_STREQ(result.getName(), "Lamp01");
    EXPECT_EQ(result.spot, 0u);
    // An omni light with no user text gets type 4 and version 2, the same values a spot light
    // keeps when no volume setting applies.
    EXPECT_EQ(result.getLightType(), 4u);
    EXPECT_EQ(result.getVersion(), 2u);
    EXPECT_FALSE(result.texture.isSet());
    auto* color = dynamic_cast<model::Vec3fProperty*>(result.color.get());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->name, "Color");
    EXPECT_EQ(color->value, osg::Vec3f(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(result.brightness->name, "Brightness");
    EXPECT_EQ(floatValue(result.brightness), 2.5f);
    EXPECT_EQ(result.distance->name, "Distance");
    EXPECT_EQ(floatValue(result.distance), 80.0f);
    // The omni light's phi is named in lower case, unlike the spot light's "Phi".
    EXPECT_EQ(result.phi->name, "phi");
    EXPECT_EQ(floatValue(result.specularAmount), 1.0f);

    // The light's transform node is the chain end's last child, named after the host node; a point one unit
    // along x is moved by the object offset and then turned.
    auto* transform = dynamic_cast<model::TransformNode*>(parent->getLastChild());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(result.controlNode.get(), transform);
    EXPECT_STREQ(transform->getName(), "Lamp01");
    // The offset takes (1, 0, 0) to (2, 2, 3), and the turn then maps (x, y, z) to (z, y, -x),
    // giving (3, 2, -2).
    const osg::Vec3d moved = osg::Vec3d(1, 0, 0) * transform->matrix;
    EXPECT_EQ(moved, osg::Vec3d(3, 2, -2));
}

// Hotspot feeds phi and falloff feeds theta; 45 degrees becomes pi/4 = 0.7853982 and 90 degrees
// becomes pi/2 = 1.5707964.
TEST_F(LightsTest, SpotAnglesAreInRadians) {
    GenLight* light = addLight(SPOT_LIGHT_CLASS_ID);
    light->SetHotspot(0, 45.0f);
    light->SetFallsize(0, 90.0f);
    exportSpotLight(root, parent, node, light, 0);
    ASSERT_EQ(root->lightNodes.size(), 1u);
    const model::LightNode& result = *root->lightNodes[0];
    EXPECT_EQ(result.spot, 1u);
    EXPECT_EQ(result.phi->name, "Phi");
    EXPECT_FLOAT_EQ(floatValue(result.phi), 0.7853982f);
    EXPECT_EQ(result.theta->name, "Theta");
    EXPECT_FLOAT_EQ(floatValue(result.theta), 1.5707964f);
}

TEST_F(LightsTest, ArgumentControllersGiveAnimatedParameters) {
    GenLight* light = addLight(FREE_SPOT_LIGHT_CLASS_ID);
    hoststub::BezierPoint3Control colorKeys;
    colorKeys.SetKey(0, Point3(0, 0, 0));
    colorKeys.SetKey(4800, Point3(1, 0, 0));
    hoststub::LinearFloatControl brightnessKeys, hotspotKeys;
    brightnessKeys.SetKey(0, 1.0f);
    brightnessKeys.SetKey(9600, 3.0f);
    // Three keys on one line in degrees: the middle one goes in the reduction after the conversion.
    hotspotKeys.SetKey(0, 0.0f);
    hotspotKeys.SetKey(4800, 90.0f);
    hotspotKeys.SetKey(9600, 180.0f);
    // Each TestKivrel takes its argument number paired with the key controller plus a static
    // value; the argument number reappears on the animated property.
    animate(light, GenLight::light_color,
            new TestKivrel(KIVREL_POINT3_CLASS_ID, {{2, &colorKeys}}, Point3(0, 0, 0.5f)));
    animate(light, GenLight::light_multiplier, new TestKivrel(KIVREL_FLOAT_CLASS_ID, {{3, &brightnessKeys}}, 0.0f));
    animate(light, GenLight::light_hotspot, new TestKivrel(KIVREL_FLOAT_CLASS_ID, {{4, &hotspotKeys}}, 0.0f));
    exportSpotLight(root, parent, node, light, 0);

    ASSERT_EQ(root->lightNodes.size(), 1u);
    const model::LightNode& result = *root->lightNodes[0];
    auto* color = dynamic_cast<model::AnimatedVec3fProperty*>(result.color.get());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->name, "Color");
    EXPECT_EQ(color->argument, 2u);
    ASSERT_EQ(color->keys.size(), 2u);
    // The expected (1, 0, 0.5) equals the key (1, 0, 0) plus the kivrel's static (0, 0, 0.5).
    EXPECT_EQ(color->keys[1].value, osg::Vec3f(1, 0, 0.5f));
    auto* brightness = dynamic_cast<model::AnimatedFloatProperty*>(result.brightness.get());
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->name, "Brightness");
    EXPECT_EQ(brightness->argument, 3u);
    auto* phi = dynamic_cast<model::AnimatedFloatProperty*>(result.phi.get());
    ASSERT_NE(phi, nullptr);
    EXPECT_EQ(phi->name, "Phi");
    EXPECT_EQ(phi->argument, 4u);
    ASSERT_EQ(phi->keys.size(), 2u);
    EXPECT_EQ(phi->keys[0].time, 0.0);
    // Key times are in units of 4800 ticks, so 9600 becomes 2.0; the 180-degree key becomes pi,
    // and the 90-degree key at 1.0 falls on the line and is dropped.
    EXPECT_EQ(phi->keys[1].time, 2.0);
    EXPECT_FLOAT_EQ(phi->keys[1].value, 3.14159265f);
    // The distance stays static.
    EXPECT_EQ(floatValue(result.distance), 200.0f);
}

// Each case animates one parameter with either a plain key controller or a kivrel of the wrong
// value class (float on Color, point on distance or falloff); all must fail with the same message.
TEST_F(LightsTest, OtherControllersAreRefusedBeforeAnythingIsAttached) {
    struct Case {
        ParamID parameter;
        Control* controller;
    };
    hoststub::LinearFloatControl keys;
    keys.SetKey(0, 1.0f);
    const Case cases[] = {
        {GenLight::light_color, new hoststub::BezierPoint3Control()},
        {GenLight::light_color, new TestKivrel(KIVREL_FLOAT_CLASS_ID, {{1, &keys}}, 0.0f)},
        {GenLight::light_multiplier, new hoststub::LinearFloatControl()},
        {GenLight::light_atten_end, new TestKivrel(KIVREL_POINT3_CLASS_ID, {{1, &keys}}, Point3())},
        {GenLight::light_hotspot, new hoststub::LinearFloatControl()},
        {GenLight::light_falloff, new TestKivrel(KIVREL_POINT3_CLASS_ID, {{1, &keys}}, Point3())},
    };
    for (const Case& c : cases) {
        GenLight* light = addLight(SPOT_LIGHT_CLASS_ID);
        animate(light, c.parameter, c.controller);
        EXPECT_EQ(thrownBy(light), "Unsupported controller.") << c.parameter;
    }
    // Refusal comes before any node is attached, so after all six failures neither the light list
    // nor the chain end holds anything.
    EXPECT_TRUE(root->lightNodes.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
}

// Each case drops one parameter by name; the far attenuation has its own wording instead of the
// generic "Can't get parameter" form.
TEST_F(LightsTest, MissingParametersAreNamed) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"Color", "Can't get parameter 'Color'."},
        {u"Multiplier", "Can't get parameter 'Multiplier'."},
        {u"Attenuation Far End", "Can't get distance of light."},
        {u"Hotspot", "Can't get parameter 'Hotspot'."},
        {u"Falloff", "Can't get parameter 'Falloff'."},
    };
    for (const auto& [missing, message] : cases) {
        // A fresh node per case, since addObject reuses whatever node currently points at.
        node = scene.create_node(u"Lamp02");
        GenLight* light = addObject(std::make_unique<LightWithout>(SPOT_LIGHT_CLASS_ID, missing));
        EXPECT_EQ(thrownBy(light), message);
    }
    EXPECT_TRUE(root->lightNodes.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
}

TEST_F(LightsTest, UserPropertiesFillTheSpecularSoftnessAndVolumeSlots) {
    struct Case {
        const char16_t* text;
        std::uint32_t type;
        std::uint32_t version;
        float radius;
        float density;
    };
    // Only the upper-case names are recognised: TAXI 2, LANDING 0, NAV 1, BANO 3, each raising the
    // version to 3. Lower case, NONE, a number, density 1.0 (the default) or a non-numeric radius
    // keep type 4 and version 2, with radius 0 and density 1.
    const Case cases[] = {
        {u"volume_light_type = 'TAXI'", 2, 3, 0.0f, 1.0f},
        {u"volume_light_type = 'taxi'", 4, 2, 0.0f, 1.0f},
        {u"volume_light_type = 'LANDING'", 0, 3, 0.0f, 1.0f},
        {u"volume_light_type = 'NAV'", 1, 3, 0.0f, 1.0f},
        {u"volume_light_type = 'BANO'", 3, 3, 0.0f, 1.0f},
        {u"volume_light_type = 'NONE'", 4, 2, 0.0f, 1.0f},
        {u"volume_light_type = 3", 4, 2, 0.0f, 1.0f},
        {u"volume_density_factor = 1.0", 4, 2, 0.0f, 1.0f},
        {u"volume_density_factor = 0.5, volume_radius_factor = 2", 4, 3, 2.0f, 0.5f},
        {u"volume_radius_factor = 'wide'", 4, 2, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        GenLight* light = addLight(SPOT_LIGHT_CLASS_ID, c.text);
        model::Ref<model::LightNode> result = createSpotLightNode(node, light, 0);
        EXPECT_EQ(result->getLightType(), c.type) << wide_to_utf8(c.text);
        EXPECT_EQ(result->getVersion(), c.version) << wide_to_utf8(c.text);
        EXPECT_EQ(floatValue(result->radiusFactor), c.radius) << wide_to_utf8(c.text);
        EXPECT_EQ(floatValue(result->densityFactor), c.density) << wide_to_utf8(c.text);
    }

    // Fields may be separated by ';' as well as ','.
    GenLight* light = addLight(SPOT_LIGHT_CLASS_ID, u"specular_amount = 0.25; softness = 3; volume_near_distance = 7");
    model::Ref<model::LightNode> spot = createSpotLightNode(node, light, 0);
    EXPECT_EQ(spot->specularAmount->name, "specular_amount");
    EXPECT_EQ(floatValue(spot->specularAmount), 0.25f);
    EXPECT_EQ(spot->softness->name, "softness");
    EXPECT_EQ(floatValue(spot->softness), 3.0f);
    EXPECT_EQ(floatValue(spot->nearDistance), 7.0f);
}

TEST_F(LightsTest, SpotProjectorsGiveTheTextureWithTheSkinArgument) {
    struct Case {
        const char16_t* text;
        bool projector;
        bool bitmap;
        const char* name;
        std::uint32_t argument;
    };
    // The texture is named after the file, lower-cased and without folder or extension
    // ("C:\maps\Beam.DDS" gives "beam"). It needs the projector on and a BitmapTex; extra3 takes
    // the skin argument only in the uint(...) form, and 0xFFFFFFFF means none.
    const Case cases[] = {
        {u"skin_argument = uint(3)", true, true, "beam", 3},
        {u"skin_argument = 3", true, true, "beam", 0xFFFFFFFF},
        {u"", true, true, "beam", 0xFFFFFFFF},
        {u"skin_argument = uint(3)", false, true, "", 0xFFFFFFFF},
        {u"skin_argument = uint(3)", true, false, "", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        GenLight* light = addLight(SPOT_LIGHT_CLASS_ID, c.text);
        light->SetProjector(c.projector);
        if (c.bitmap) {
            auto* map = scene.own(std::make_unique<BitmapTex>());
            map->SetMapName(u"C:\\maps\\Beam.DDS");
            light->SetProjMap(map);
        } else {
            light->SetProjMap(scene.own(std::make_unique<Texmap>(Class_ID(0x1234, 0))));
        }
        model::Ref<model::LightNode> result = createSpotLightNode(node, light, 0);
        EXPECT_EQ(result->texture.name, c.name) << wide_to_utf8(c.text) << c.projector << c.bitmap;
        EXPECT_EQ(result->texture.extra3, c.argument) << wide_to_utf8(c.text) << c.projector << c.bitmap;
    }
}

// On an omni light the volume fields, skin argument and projector map are ignored, but softness is
// still read.
TEST_F(LightsTest, OmniLightsIgnoreTheVolumeAndTextureProperties) {
    GenLight* light = addLight(OMNI_LIGHT_CLASS_ID,
                               u"volume_light_type = 'TAXI', volume_radius_factor = 2, skin_argument = uint(3), "
                               u"softness = 0.5");
    light->SetProjector(TRUE);
    auto* map = scene.own(std::make_unique<BitmapTex>());
    map->SetMapName(u"beam.dds");
    light->SetProjMap(map);
    model::Ref<model::LightNode> result = createLightNode(node, light, 0);
    EXPECT_EQ(result->getLightType(), 4u);
    EXPECT_EQ(result->getVersion(), 2u);
    EXPECT_EQ(floatValue(result->radiusFactor), 0.0f);
    EXPECT_FALSE(result->texture.isSet());
    EXPECT_EQ(result->texture.extra3, 0xFFFFFFFFu);
    EXPECT_EQ(floatValue(result->softness), 0.5f);
}

// An unfinished "softness = " makes the omni export throw before any light node is added.
TEST_F(LightsTest, MalformedUserTextStopsTheLight) {
    GenLight* light = addLight(OMNI_LIGHT_CLASS_ID, u"softness = ");
    EXPECT_THROW(exportOmniLight(root, parent, node, light, 0), kx::ExtException);
    EXPECT_TRUE(root->lightNodes.empty());
}

}  // namespace
