/*
 * Builds the host's standard material, its shader and a factory that makes materials by class ID,
 * each keeping its values in parameter blocks. Shader holds five shading values, with grey ambient
 * and diffuse and 0.1 glossiness set at time 0. StdMat2 owns a Shader, forwards ambient and
 * diffuse to it, and adds a texmap slot and an amount of 1 for every standard map slot. Other
 * class IDs get a plain Mtl, with extra setup for the shell and deck classes.
 */
#include "host/std_mat.h"

namespace {

// Indexed by standard map slot; StdMat2 walks it in order, so slot i's texmap and its amount entry
// share index i.
const MCHAR* const mapSlotNames[STD_MAP_SLOTS] = {
    u"Ambient Color", u"Diffuse Color", u"Specular Color", u"Specular Level", u"Glossiness", u"Self-Illumination",
    u"Opacity",       u"Filter Color",  u"Bump",           u"Reflection",     u"Refraction", u"Displacement"};

// Each name is both the internal and the display name of a deck bitmap parameter whose ParamID is
// its index.
const MCHAR* const deckBitmaps[hoststub::DECK_BITMAPS] = {
    u"BaseColorTiledMap", u"NormalTiledMap", u"RoughnessMetallicTiledMap", u"BaseColorMap",
    u"RoughnessMetallicMap", u"RainMaskMap", u"DamageMask", u"DamageMap"};

}  // namespace

// Out-of-range indices give an empty string, never null.
const MCHAR* std_map_slot_name(int i) { return i >= 0 && i < STD_MAP_SLOTS ? mapSlotNames[i] : u""; }

Shader::Shader() {
    HostOwned();  // its material holds it
    ParamBlockDesc2 desc;
    desc.int_name = u"shaderParameters";
    desc.paramdefs = {param_def(shader_ambient, u"ambient", u"Ambient Color", TYPE_RGBA),
                      param_def(shader_diffuse, u"diffuse", u"Diffuse Color", TYPE_RGBA),
                      param_def(shader_specular_level, u"specularLevel", u"Specular Level", TYPE_FLOAT),
                      param_def(shader_glossiness, u"glossiness", u"Glossiness", TYPE_FLOAT),
                      param_def(shader_self_illum, u"selfIllumColor", u"Self-Illum Color", TYPE_RGBA)};
    block_ = std::make_unique<IParamBlock2>(std::move(desc));
    block_->SetValue(shader_ambient, 0, Color(0.5f, 0.5f, 0.5f));
    block_->SetValue(shader_diffuse, 0, Color(0.5f, 0.5f, 0.5f));
    block_->SetValue(shader_glossiness, 0, 0.1f);
}

Shader::~Shader() = default;

MSTR Shader::SubAnimName(int i, bool) { return i == 0 ? MSTR(u"Parameters") : MSTR(); }

// The material index and back-face flag are ignored; every getter reads the one block with no time
// argument.
Color Shader::GetAmbientClr(int, BOOL) { return block_->GetColor(shader_ambient); }
Color Shader::GetDiffuseClr(int, BOOL) { return block_->GetColor(shader_diffuse); }
float Shader::GetSpecularLevel(int, BOOL) { return block_->GetFloat(shader_specular_level); }
float Shader::GetGlossiness(int, BOOL) { return block_->GetFloat(shader_glossiness); }
Color Shader::GetSelfIllumClr(int, BOOL) { return block_->GetColor(shader_self_illum); }
void Shader::SetAmbientClr(const Color& c, TimeValue t) { block_->SetValue(shader_ambient, t, c); }
void Shader::SetDiffuseClr(const Color& c, TimeValue t) { block_->SetValue(shader_diffuse, t, c); }
void Shader::SetSpecularLevel(float v, TimeValue t) { block_->SetValue(shader_specular_level, t, v); }
void Shader::SetGlossiness(float v, TimeValue t) { block_->SetValue(shader_glossiness, t, v); }
void Shader::SetSelfIllumClr(const Color& c, TimeValue t) { block_->SetValue(shader_self_illum, t, c); }

StdMat2::StdMat2() : shader_(std::make_unique<Shader>()) {
    ParamBlockDesc2 maps;
    maps.ID = 0;
    maps.int_name = u"maps";
    // One table parameter with an entry per slot, each named from its slot, e.g. "Bump Amount".
    ParamDef amounts = param_def(map_amounts, u"mapAmounts", u"Amount", TYPE_FLOAT, STD_MAP_SLOTS);
    for (int i = 0; i < STD_MAP_SLOTS; ++i) {
        amounts.entry_names.push_back(MSTR(mapSlotNames[i]) + u" Amount");
        AddSubTexmapSlot(mapSlotNames[i]);
    }
    maps.paramdefs = {amounts};
    // Amounts are set through the block AddParamBlock returns, entry i for slot i.
    IParamBlock2* block = AddParamBlock(std::move(maps));
    for (int i = 0; i < STD_MAP_SLOTS; ++i)
        block->SetValue(map_amounts, 0, 1.0f, i);
    // Sub-anim order: shader parameters first, then the maps block.
    AddSubAnim(u"Shader Basic Parameters", shader_.get());
    AddSubAnim(u"Maps", block);
}

StdMat2::~StdMat2() = default;

Color StdMat2::GetAmbient(int mtlNum, BOOL backFace) { return shader_->GetAmbientClr(mtlNum, backFace); }
Color StdMat2::GetDiffuse(int mtlNum, BOOL backFace) { return shader_->GetDiffuseClr(mtlNum, backFace); }
void StdMat2::SetAmbient(const Color& c, TimeValue t) { shader_->SetAmbientClr(c, t); }
void StdMat2::SetDiffuse(const Color& c, TimeValue t) { shader_->SetDiffuseClr(c, t); }

namespace hoststub {

const MCHAR* deck_bitmap_name(int i) { return i >= 0 && i < DECK_BITMAPS ? deckBitmaps[i] : u""; }

std::unique_ptr<Mtl> new_material(Class_ID cid) {
    if (cid == STANDARD_MTL_CLASS_ID)
        return std::make_unique<StdMat2>();
    auto m = std::make_unique<Mtl>(cid);
    if (cid == SHELL_MTL_CLASS_ID) {
        // A shell material gets sub-material 1 set to null; a deck material gets one bitmap
        // parameter per deck name.
        m->SetSubMtl(1, nullptr);
    } else if (cid == DECK_MTL_CLASS_ID) {
        ParamBlockDesc2 desc;
        desc.int_name = u"deckParameters";
        for (int i = 0; i < DECK_BITMAPS; ++i)
            desc.paramdefs.push_back(param_def(ParamID(i), deckBitmaps[i], deckBitmaps[i], TYPE_BITMAP));
        m->AddParamBlock(std::move(desc));
    }
    return m;
}

}  // namespace hoststub
