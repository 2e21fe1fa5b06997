#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "host/host_classes.h"
#include "host/scene.h"

namespace {

// The sub-animatable reached by display names, as plug-ins search for parameters.
Animatable* sub_path(Animatable* a, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) {
        Animatable* found = nullptr;
        for (int i = 0; a && i < a->NumSubs() && !found; ++i)
            if (a->SubAnimName(i) == name)
                found = a->SubAnim(i);
        a = found;
    }
    return a;
}

TEST(StdMat2, ShaderParametersAreReachableByDisplayNameAndReadBack) {
    hoststub::Scene scene;
    Mtl* mtl = scene.create_material(u"Rock");
    ASSERT_EQ(mtl->ClassID(), STANDARD_MTL_CLASS_ID);
    EXPECT_EQ(mtl->SuperClassID(), MATERIAL_CLASS_ID);
    auto* std2 = static_cast<StdMat2*>(mtl);
    EXPECT_FALSE(std2->GetTwoSided());
    std2->SetTwoSided(TRUE);
    EXPECT_TRUE(std2->GetTwoSided());

    Shader* shader = std2->GetShader();
    ASSERT_NE(shader, nullptr);
    std2->SetDiffuse(Color(0.1f, 0.2f, 0.3f), 0);
    shader->SetAmbientClr(Color(0.4f, 0.5f, 0.6f), 0);
    shader->SetSpecularLevel(0.7f, 0);
    shader->SetGlossiness(0.25f, 0);
    shader->SetSelfIllumClr(Color(1, 0, 0), 0);
    EXPECT_EQ(mtl->GetDiffuse(), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(mtl->GetAmbient(), Color(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(shader->GetSpecularLevel(), 0.7f);
    EXPECT_EQ(shader->GetGlossiness(), 0.25f);
    EXPECT_EQ(shader->GetSelfIllumClr(), Color(1, 0, 0));

    for (const char16_t* label :
         {u"Ambient Color", u"Diffuse Color", u"Specular Level", u"Glossiness", u"Self-Illum Color"}) {
        Animatable* param = sub_path(mtl, {u"Shader Basic Parameters", u"Parameters", label});
        ASSERT_NE(param, nullptr) << std::string(label, label + std::char_traits<char16_t>::length(label));
        EXPECT_EQ(param->GetInterface(I_CONTROL), nullptr);
    }
    EXPECT_EQ(sub_path(mtl, {u"Shader Basic Parameters", u"Parameters", u"Specular Color"}), nullptr);

    // A controller hung on a parameter is its I_CONTROL answer.
    Control* controller = NewDefaultFloatController();
    IParamBlock2* block = shader->GetParamBlock(0);
    ASSERT_TRUE(block->SetController(Shader::shader_glossiness, 0, controller));
    EXPECT_EQ(sub_path(mtl, {u"Shader Basic Parameters", u"Parameters", u"Glossiness"})->GetInterface(I_CONTROL),
              controller);
}

TEST(StdMat2, MapSlotsAndTheirAmountsShareOneOrder) {
    StdMat2 mtl;
    ASSERT_EQ(mtl.NumSubTexmaps(), STD_MAP_SLOTS);
    EXPECT_EQ(mtl.GetSubTexmapSlotName(1), u"Diffuse Color");
    EXPECT_EQ(mtl.GetSubTexmapSlotName(3), u"Specular Level");
    EXPECT_EQ(mtl.GetSubTexmapSlotName(4), u"Glossiness");
    EXPECT_EQ(mtl.GetSubTexmapSlotName(11), u"Displacement");

    // The amounts as the exporter finds them: the block whose description is "maps", its "mapAmounts" table.
    IParamBlock2* maps = nullptr;
    for (short id = 0; id < mtl.NumParamBlocks() && !maps; ++id)
        if (IParamBlock2* b = mtl.GetParamBlockByID(id); b && b->GetDesc()->int_name == u"maps")
            maps = b;
    ASSERT_NE(maps, nullptr);
    ParamID amounts = -1;
    for (int i = 0; i < maps->NumParams(); ++i) {
        const ParamBlockDesc2* desc = maps->GetDesc();
        if (desc->paramdefs[desc->IDtoIndex(maps->IndextoID(i))].int_name == u"mapAmounts")
            amounts = maps->IndextoID(i);
    }
    ASSERT_NE(amounts, -1);
    ASSERT_EQ(maps->Count(amounts), STD_MAP_SLOTS);
    ASSERT_TRUE(maps->SetValue(amounts, 0, 0.35f, 4));
    float v = 0;
    Interval valid = FOREVER;
    ASSERT_TRUE(maps->GetValue(amounts, 0, v, valid, 4));
    EXPECT_EQ(v, 0.35f);
    EXPECT_FALSE(maps->GetValue(amounts, 0, v, valid, STD_MAP_SLOTS));

    // Each amount is the sub-animatable "<slot> Amount" of "Maps", in the same order.
    Animatable* mapsSub = sub_path(&mtl, {u"Maps"});
    ASSERT_NE(mapsSub, nullptr);
    ASSERT_EQ(mapsSub->NumSubs(), STD_MAP_SLOTS);
    for (int i = 0; i < STD_MAP_SLOTS; ++i)
        EXPECT_EQ(mapsSub->SubAnimName(i), mtl.GetSubTexmapSlotName(i) + u" Amount");
}

TEST(SubMap, SlotsHoldMapsAndSwitches) {
    StdMat2 mtl;
    BitmapTex map;
    mtl.SetSubTexmap(1, &map);
    mtl.SetSubTexmapOn(1, false);
    EXPECT_EQ(mtl.GetSubTexmap(1), &map);
    EXPECT_FALSE(mtl.SubTexmapOn(1));
    EXPECT_TRUE(mtl.SubTexmapOn(0));
    EXPECT_EQ(mtl.GetSubTexmap(0), nullptr);
    mtl.SetSubTexmap(40, &map);  // out of range: nothing
    EXPECT_EQ(mtl.GetSubTexmap(40), nullptr);
    EXPECT_EQ(mtl.GetSubTexmapSlotName(-1), u"");
    EXPECT_FALSE(mtl.SubTexmapOn(12));

    // A layered map keeps each layer at the even slots.
    Texmap layered(Class_ID(0x280, 0));
    BitmapTex base, decal;
    layered.AddSubTexmapSlot(u"Map 1", &base);
    layered.AddSubTexmapSlot(u"Mask 1");
    layered.AddSubTexmapSlot(u"Map 2", &decal);
    EXPECT_EQ(layered.NumSubTexmaps(), 3);
    EXPECT_EQ(layered.GetSubTexmap(2), &decal);
    EXPECT_EQ(layered.SuperClassID(), TEXMAP_CLASS_ID);
}

TEST(Mtl, MultiShellAndDeckMaterials) {
    hoststub::Scene scene;
    Mtl* multi = scene.create_material(u"Multi", MULTI_CLASS_ID);
    Mtl* rock = scene.create_material(u"Rock");
    multi->SetSubMtl(2, rock);
    EXPECT_EQ(multi->NumSubMtls(), 3);
    EXPECT_EQ(multi->GetSubMtl(0), nullptr);
    EXPECT_EQ(multi->GetSubMtl(2), rock);
    multi->SetSubMtl(0x10000, rock);  // no material id names it
    EXPECT_EQ(multi->NumSubMtls(), 3);

    Mtl* shell = scene.create_material(u"Shell", SHELL_MTL_CLASS_ID);
    EXPECT_EQ(shell->NumSubMtls(), 2);
    EXPECT_EQ(shell->GetSubMtl(1), nullptr);

    Mtl* deck = scene.create_material(u"Deck", DECK_MTL_CLASS_ID);
    ASSERT_EQ(deck->NumParamBlocks(), 1);
    IParamBlock2* pb = deck->GetParamBlock(0);
    ASSERT_EQ(pb->NumParams(), hoststub::DECK_BITMAPS);
    for (int i = 0; i < pb->NumParams(); ++i)
        EXPECT_EQ(pb->GetLocalName(pb->IndextoID(i)), hoststub::deck_bitmap_name(i));
    const ParamID rain = pb->IndextoID(5);
    EXPECT_EQ(pb->GetLocalName(rain), u"RainMaskMap");
    EXPECT_EQ(pb->GetBitmap(rain), nullptr);
    ASSERT_TRUE(pb->SetValue(rain, 0, u"C:\\maps\\Rain_Mask.dds"));
    ASSERT_NE(pb->GetBitmap(rain), nullptr);
    EXPECT_EQ(MSTR(pb->GetBitmap(rain)->bi.Name()), u"C:\\maps\\Rain_Mask.dds");
    ASSERT_TRUE(pb->SetValue(rain, 0, u""));
    EXPECT_EQ(pb->GetBitmap(rain), nullptr);

    EXPECT_EQ(scene.materials().size(), 4u);
}

TEST(ParamBlock, ReadsRefuseWhatTheBlockDoesNotHold) {
    ParamBlockDesc2 desc;
    desc.ID = 3;
    desc.int_name = u"test";
    desc.paramdefs = {param_def(10, u"amount", u"Amount", TYPE_FLOAT), param_def(20, u"count", u"Count", TYPE_INT),
                      param_def(30, u"tint", u"Tint", TYPE_RGBA, 2), param_def(40, u"map", u"Map", TYPE_TEXMAP),
                      param_def(50, u"label", u"Label", TYPE_STRING)};
    desc.paramdefs[2].entry_names = {u"Tint A"};
    IParamBlock2 pb(desc);
    EXPECT_EQ(pb.ID(), 3);
    EXPECT_EQ(pb.IndextoID(1), 20);
    EXPECT_EQ(pb.IndextoID(5), -1);
    EXPECT_EQ(pb.IDtoIndex(40), 3);
    EXPECT_EQ(pb.IDtoIndex(41), -1);
    EXPECT_EQ(pb.GetDesc()->GetParamDef(41), nullptr);
    EXPECT_EQ(pb.GetLocalName(30, 0), u"Tint A");
    EXPECT_EQ(pb.GetLocalName(30, 1), u"Tint");
    EXPECT_EQ(pb.GetLocalName(99), u"");

    float f = -1;
    int n = -1;
    Point3 p;
    Interval valid = FOREVER;
    EXPECT_FALSE(pb.GetValue(20, 0, f, valid));  // an int is not read as a float
    EXPECT_FALSE(pb.GetValue(10, 0, n, valid));
    EXPECT_FALSE(pb.GetValue(99, 0, f, valid));
    EXPECT_FALSE(pb.GetValue(30, 0, p, valid, 2));
    EXPECT_FALSE(pb.SetValue(10, 0, 5));
    EXPECT_EQ(valid, FOREVER);  // refused reads leave validity alone
    ASSERT_TRUE(pb.SetValue(10, 0, 2.5f));
    ASSERT_TRUE(pb.GetValue(10, 160, f, valid));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(valid, Interval(160, 160));
    ASSERT_TRUE(pb.SetValue(30, 0, Color(0.25f, 0.5f, 1), 1));
    EXPECT_EQ(pb.GetColor(30, 0, 1), Color(0.25f, 0.5f, 1));
    EXPECT_EQ(pb.GetPoint3(30, 0, 1), Point3(0.25f, 0.5f, 1));
    ASSERT_TRUE(pb.SetValue(50, 0, u"steel"));
    EXPECT_EQ(MSTR(pb.GetStr(50)), u"steel");
    EXPECT_EQ(pb.GetBitmap(50), nullptr);

    // Numbers and colours are sub-animatables; maps and texts are not.
    ASSERT_EQ(pb.NumSubs(), 4);
    EXPECT_EQ(pb.SubAnimName(0), u"Amount");
    EXPECT_EQ(pb.SubAnimName(2), u"Tint A");
    EXPECT_EQ(pb.SubAnimName(3), u"Tint");
    EXPECT_EQ(pb.SubAnim(4), nullptr);
    EXPECT_FALSE(pb.SetController(40, 0, nullptr));
}

TEST(Texmap, BitmapChannelTilingAndUVTransform) {
    BitmapTex map;
    EXPECT_EQ(map.ClassID(), BITMAP_TEX_CLASS_ID);
    map.SetMapName(u"C:\\art\\Wall_01.TGA");
    EXPECT_EQ(MSTR(map.GetMapName()), u"C:\\art\\Wall_01.TGA");
    EXPECT_EQ(map.GetMapChannel(), 1);
    map.SetMapChannel(3);
    EXPECT_EQ(map.GetMapChannel(), 3);

    Matrix3 uv;
    map.GetUVTransform(uv);
    EXPECT_TRUE(uv.IsIdentity());
    EXPECT_EQ(map.GetTextureTiling(), U_WRAP | V_WRAP);

    StdUVGen* gen = map.GetTheUVGen();
    ASSERT_NE(gen, nullptr);
    gen->SetUOffs(0.25f, 0);
    gen->SetVOffs(-0.5f, 0);
    gen->SetUScl(2, 0);
    gen->SetTextureTiling(U_MIRROR | V_WRAP);
    map.GetUVTransform(uv);
    EXPECT_EQ(Point3(1, 1, 0) * uv, Point3(2.25f, 0.5f, 0));
    EXPECT_EQ(map.GetTextureTiling(), U_MIRROR | V_WRAP);

    // The offsets are the map's "Coordinates" -> "Parameters" sub-animatables.
    for (const char16_t* label : {u"U Offset", u"V Offset"})
        EXPECT_NE(sub_path(&map, {u"Coordinates", u"Parameters", label}), nullptr);
    EXPECT_EQ(gen->GetUOffs(0), 0.25f);
}

TEST(BMMSplitFilename, SplitsFolderBaseNameAndExtension) {
    struct Case {
        const char16_t* name;
        MSTR path, file, ext;
    };
    const MSTR longName(5000, u'n');
    const MSTR longPath = u"C:\\" + longName + u".dds";
    const Case cases[] = {
        {u"C:\\art\\Wall_01.TGA", u"C:\\art\\", u"Wall_01", u".TGA"},
        {u"maps/sub.dir/stone", u"maps/sub.dir/", u"stone", u""},
        {u"D:grass.tar.dds", u"D:", u"grass.tar", u".dds"},
        {u".hidden", u"", u"", u".hidden"},
        {u"C:\\folder\\", u"C:\\folder\\", u"", u""},
        {u"", u"", u"", u""},
        // Far past any fixed buffer.
        {longPath.c_str(), u"C:\\", longName, u".dds"},
    };
    for (const Case& c : cases) {
        MSTR path = u"old", file = u"old", ext = u"old";
        BMMSplitFilename(c.name, path, file, ext);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(ext, c.ext);
    }
    MSTR path, file, ext = u"old";
    BMMSplitFilename(nullptr, path, file, ext);
    EXPECT_EQ(path + file + ext, u"");
}

TEST(GenLight, StateColourAndIntensityReadTheParametersBlock) {
    GenLight light(SPOT_LIGHT_CLASS_ID);
    EXPECT_EQ(light.SuperClassID(), LIGHT_CLASS_ID);
    EXPECT_EQ(light.ClassID(), SPOT_LIGHT_CLASS_ID);
    light.SetRGBColor(0, Point3(1, 0.5f, 0.25f));
    light.SetIntensity(0, 2);
    light.SetAttenEnd(0, 120);
    light.SetHotspot(0, 30);
    light.SetFallsize(0, 40);

    LightState ls;
    Interval valid = FOREVER;
    ASSERT_EQ(light.EvalLightState(480, valid, &ls), REF_SUCCEED);
    EXPECT_EQ(ls.color, Color(1, 0.5f, 0.25f));
    EXPECT_EQ(ls.intens, 2.0f);
    EXPECT_EQ(ls.attenEnd, 120.0f);
    EXPECT_EQ(ls.hotsize, 30.0f);
    EXPECT_EQ(ls.fallsize, 40.0f);
    EXPECT_EQ(valid, Interval(480, 480));
    EXPECT_EQ(light.EvalLightState(0, valid, nullptr), REF_FAIL);
    EXPECT_EQ(light.GetRGBColor(0), Point3(1, 0.5f, 0.25f));
    EXPECT_EQ(light.GetIntensity(0), 2.0f);

    for (const char16_t* label : {u"Color", u"Multiplier", u"Attenuation Far End", u"Hotspot", u"Falloff"})
        EXPECT_NE(sub_path(&light, {u"Parameters", label}), nullptr);
    // Values set through the block are what the light reads.
    IParamBlock2* block = light.GetParamBlock(0);
    block->SetValue(GenLight::light_multiplier, 0, 0.5f);
    EXPECT_EQ(light.GetIntensity(0), 0.5f);

    BitmapTex projected;
    EXPECT_FALSE(light.GetProjector());
    EXPECT_EQ(light.GetProjMap(), nullptr);
    light.SetProjector(TRUE);
    light.SetProjMap(&projected);
    EXPECT_EQ(light.GetProjMap(), &projected);
}

// One reference slot, as a plug-in object holding a material or an object.
class Holder : public ReferenceMaker {
public:
    RefTargetHandle held = nullptr;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return held; }
    void SetReference(int, RefTargetHandle target) override { held = target; }
};

TEST(SceneOwnership, DroppingAReferenceLeavesSceneHeldThingsAlive) {
    hoststub::Scene scene;
    Mtl* mtl = scene.create_material(u"Rock");
    auto* map = scene.own(std::make_unique<BitmapTex>());
    auto* tri = scene.own(std::make_unique<TriObject>());
    for (ReferenceTarget* target : std::initializer_list<ReferenceTarget*>{mtl, map, tri}) {
        Holder holder;
        ASSERT_EQ(holder.ReplaceReference(0, target), REF_SUCCEED);
        EXPECT_EQ(holder.DeleteReference(0), REF_SUCCEED);
    }
    // Still usable; the scene deletes each once (the sanitizer sees a second delete).
    EXPECT_EQ(mtl->GetName(), u"Rock");
    EXPECT_EQ(map->GetMapChannel(), 1);
    EXPECT_EQ(tri->GetMesh().getNumVerts(), 0);
}

class SceneMaterials : public ::testing::Test {
protected:
    void TearDown() override { hoststub::set_scene(nullptr); }
};

TEST_F(SceneMaterials, CoreInterfaceListsTheSceneMaterialsInOrder) {
    auto scene = std::make_unique<hoststub::Scene>();
    Mtl* a = scene->create_material(u"A");
    Mtl* b = scene->create_material(u"B", MULTI_CLASS_ID);
    hoststub::set_scene(std::move(scene));
    MtlBaseLib* lib = GetCOREInterface()->GetSceneMtls();
    ASSERT_EQ(lib->Count(), 2);
    EXPECT_EQ((*lib)[0], a);
    EXPECT_EQ((*lib)[1], b);
    EXPECT_EQ((*lib)[2], nullptr);
    hoststub::set_scene(nullptr);
    EXPECT_EQ(GetCOREInterface()->GetSceneMtls()->Count(), 0);
}

}  // namespace
