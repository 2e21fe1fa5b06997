// The Standard material: two-sided switch, a shader holding the basic colours and highlights, twelve map slots
// with their amounts. Sub-animatables: "Shader Basic Parameters" is the shader, whose "Parameters" block holds
// "Ambient Color", "Diffuse Color", "Specular Level", "Glossiness" and "Self-Illum Color"; "Maps" is the "maps"
// block (id 0), whose "mapAmounts" table entries are the sub-animatables "<slot name> Amount".
// Also the maker of each material class a scene may hold.
#pragma once

#include "host/mtl.h"

inline constexpr SClass_ID SHADER_CLASS_ID = 0xb60;

// The map slots of a Standard material, in table order.
inline constexpr int STD_MAP_SLOTS = 12;
HOSTSTUB_API const MCHAR* std_map_slot_name(int i);

class HOSTSTUB_API Shader : public ReferenceTarget {
public:
    // Parameter ids in the "Parameters" block.
    enum : ParamID { shader_ambient, shader_diffuse, shader_specular_level, shader_glossiness, shader_self_illum };

    Shader();
    ~Shader() override;

    Class_ID ClassID() override { return Class_ID(0x38901, 0); }
    SClass_ID SuperClassID() override { return SHADER_CLASS_ID; }
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? block_.get() : nullptr; }
    MSTR SubAnimName(int i, bool localized = true) override;

    Color GetAmbientClr(int mtlNum = 0, BOOL backFace = FALSE);
    Color GetDiffuseClr(int mtlNum = 0, BOOL backFace = FALSE);
    float GetSpecularLevel(int mtlNum = 0, BOOL backFace = FALSE);
    float GetGlossiness(int mtlNum = 0, BOOL backFace = FALSE);
    Color GetSelfIllumClr(int mtlNum = 0, BOOL backFace = FALSE);
    void SetAmbientClr(const Color& c, TimeValue t);
    void SetDiffuseClr(const Color& c, TimeValue t);
    void SetSpecularLevel(float v, TimeValue t);
    void SetGlossiness(float v, TimeValue t);
    void SetSelfIllumClr(const Color& c, TimeValue t);

    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_.get() : nullptr; }
    int NumParamBlocks() override { return 1; }

private:
    std::unique_ptr<IParamBlock2> block_;
};

class HOSTSTUB_API StdMat : public Mtl {
public:
    StdMat() : Mtl(STANDARD_MTL_CLASS_ID) {}

    virtual BOOL GetTwoSided() { return twoSided_; }
    virtual void SetTwoSided(BOOL on) { twoSided_ = on; }

private:
    BOOL twoSided_ = FALSE;
};

class HOSTSTUB_API StdMat2 : public StdMat {
public:
    // Parameter id of the amounts table in the "maps" block.
    static constexpr ParamID map_amounts = 0;

    StdMat2();
    ~StdMat2() override;

    // Never null.
    virtual Shader* GetShader() { return shader_.get(); }

    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    void SetAmbient(const Color& c, TimeValue t) override;
    void SetDiffuse(const Color& c, TimeValue t) override;

private:
    std::unique_ptr<Shader> shader_;
};

namespace hoststub {

// The deck material's bitmap parameters, in slot order.
inline constexpr int DECK_BITMAPS = 8;
HOSTSTUB_API const MCHAR* deck_bitmap_name(int i);

// A new material of that class: a StdMat2 for the Standard class; a shell material with its two sub-material
// slots empty; a deck material with its block of eight bitmap parameters, unset; otherwise a plain Mtl.
HOSTSTUB_API std::unique_ptr<Mtl> new_material(Class_ID cid);

}  // namespace hoststub
