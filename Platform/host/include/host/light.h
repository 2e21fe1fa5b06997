// Lights. A GenLight keeps its values in its "Parameters" block ("Color", "Multiplier", "Attenuation Far End",
// "Hotspot", "Falloff"), which is also its one sub-animatable, so the light state, the colour and the intensity
// read what the block holds. Spot angles are in degrees. The projector map belongs to the scene.
#pragma once

#include "host/object.h"
#include "host/param_block.h"

class Texmap;

inline constexpr Class_ID OMNI_LIGHT_CLASS_ID{0x1011, 0};
inline constexpr Class_ID SPOT_LIGHT_CLASS_ID{0x1012, 0};
inline constexpr Class_ID FREE_SPOT_LIGHT_CLASS_ID{0x1014, 0};

class LightState {
public:
    Color color;
    float intens = 1;
    float hotsize = 0;
    float fallsize = 0;
    float attenStart = 0;
    float attenEnd = 0;
    BOOL on = TRUE;
};

class HOSTSTUB_API LightObject : public Object {
public:
    explicit LightObject(Class_ID cid) : Object(LIGHT_CLASS_ID, cid) {}
    virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) = 0;
};

class HOSTSTUB_API GenLight : public LightObject {
public:
    // Parameter ids in the "Parameters" block.
    enum : ParamID { light_color, light_multiplier, light_atten_end, light_hotspot, light_falloff };

    explicit GenLight(Class_ID cid = OMNI_LIGHT_CLASS_ID);
    ~GenLight() override;

    RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;

    Point3 GetRGBColor(TimeValue t);
    Point3 GetRGBColor(TimeValue t, Interval& valid);
    void SetRGBColor(TimeValue t, const Point3& rgb);
    float GetIntensity(TimeValue t);
    float GetIntensity(TimeValue t, Interval& valid);
    void SetIntensity(TimeValue t, float f);
    float GetAtten(TimeValue t, int which);  // the far end for any `which`
    void SetAttenEnd(TimeValue t, float f);
    float GetHotspot(TimeValue t);
    void SetHotspot(TimeValue t, float degrees);
    float GetFallsize(TimeValue t);
    void SetFallsize(TimeValue t, float degrees);

    BOOL GetProjector() { return projector_; }
    void SetProjector(BOOL on) { projector_ = on; }
    Texmap* GetProjMap() { return projMap_; }
    void SetProjMap(Texmap* map) { projMap_ = map; }

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i, bool localized = true) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_.get() : nullptr; }

private:
    std::unique_ptr<IParamBlock2> block_;
    BOOL projector_ = FALSE;
    Texmap* projMap_ = nullptr;
};
