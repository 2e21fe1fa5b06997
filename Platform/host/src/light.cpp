#include "host/light.h"

GenLight::GenLight(Class_ID cid) : LightObject(cid) {
    ParamBlockDesc2 desc;
    desc.int_name = u"parameters";
    desc.paramdefs = {param_def(light_color, u"color", u"Color", TYPE_RGBA),
                      param_def(light_multiplier, u"multiplier", u"Multiplier", TYPE_FLOAT),
                      param_def(light_atten_end, u"farAttenEnd", u"Attenuation Far End", TYPE_FLOAT),
                      param_def(light_hotspot, u"hotspot", u"Hotspot", TYPE_FLOAT),
                      param_def(light_falloff, u"falloff", u"Falloff", TYPE_FLOAT)};
    block_ = std::make_unique<IParamBlock2>(std::move(desc));
    block_->SetValue(light_color, 0, Point3(1, 1, 1));
    block_->SetValue(light_multiplier, 0, 1.0f);
    block_->SetValue(light_atten_end, 0, 200.0f);
    block_->SetValue(light_hotspot, 0, 43.0f);
    block_->SetValue(light_falloff, 0, 45.0f);
}

GenLight::~GenLight() = default;

RefResult GenLight::EvalLightState(TimeValue t, Interval& valid, LightState* ls) {
    if (!ls)
        return REF_FAIL;
    ls->color = Color(GetRGBColor(t, valid));
    ls->intens = GetIntensity(t, valid);
    ls->hotsize = GetHotspot(t);
    ls->fallsize = GetFallsize(t);
    ls->attenStart = 0;
    ls->attenEnd = GetAtten(t, 0);
    ls->on = TRUE;
    return REF_SUCCEED;
}

Point3 GenLight::GetRGBColor(TimeValue t) { return block_->GetPoint3(light_color, t); }

Point3 GenLight::GetRGBColor(TimeValue t, Interval& valid) {
    Point3 v;
    block_->GetValue(light_color, t, v, valid);
    return v;
}

void GenLight::SetRGBColor(TimeValue t, const Point3& rgb) { block_->SetValue(light_color, t, rgb); }

float GenLight::GetIntensity(TimeValue t) { return block_->GetFloat(light_multiplier, t); }

float GenLight::GetIntensity(TimeValue t, Interval& valid) {
    float v = 0;
    block_->GetValue(light_multiplier, t, v, valid);
    return v;
}

void GenLight::SetIntensity(TimeValue t, float f) { block_->SetValue(light_multiplier, t, f); }
float GenLight::GetAtten(TimeValue t, int) { return block_->GetFloat(light_atten_end, t); }
void GenLight::SetAttenEnd(TimeValue t, float f) { block_->SetValue(light_atten_end, t, f); }
float GenLight::GetHotspot(TimeValue t) { return block_->GetFloat(light_hotspot, t); }
void GenLight::SetHotspot(TimeValue t, float degrees) { block_->SetValue(light_hotspot, t, degrees); }
float GenLight::GetFallsize(TimeValue t) { return block_->GetFloat(light_falloff, t); }
void GenLight::SetFallsize(TimeValue t, float degrees) { block_->SetValue(light_falloff, t, degrees); }

Animatable* GenLight::SubAnim(int i) { return i == 0 ? block_.get() : nullptr; }

MSTR GenLight::SubAnimName(int i, bool) { return i == 0 ? MSTR(u"Parameters") : MSTR(); }
