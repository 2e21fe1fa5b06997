/*
 * Stores each parameter as an array of typed Value entries, sized from its ParamDef count when the
 * block is built. Every entry of a float, int, bool, RGBA or Point3 parameter also gets a
 * Parameter sub-animatable, listed in subs_ in declaration order. Getters and setters find the
 * entry by ID and tab index and succeed only when the stored type matches the accessor: int also
 * covers bool, and Point3 and Color cover both RGBA and Point3. Values do not change with time.
 * The time argument only narrows the validity interval in the GetValue overloads that take one.
 */
#include "host/param_block.h"

#include "host/parameter.h"

namespace {

// Only these types get a Parameter that can hold a controller; texmaps, strings and bitmaps do
// not.
bool animatable_type(ParamType2 type) {
    return type == TYPE_FLOAT || type == TYPE_INT || type == TYPE_BOOL || type == TYPE_RGBA || type == TYPE_POINT3;
}

bool is_int(ParamType2 type) { return type == TYPE_INT || type == TYPE_BOOL; }
bool is_colour(ParamType2 type) { return type == TYPE_RGBA || type == TYPE_POINT3; }

// Parameters are released through DeleteThis, not delete.
struct DeleteParameter {
    void operator()(hoststub::Parameter* p) const { p->DeleteThis(); }
};

}  // namespace

struct IParamBlock2::Value {
    ParamType2 type = TYPE_FLOAT;
    // Only the member that matches type is used, and the others keep their defaults.
    float f = 0;
    int i = 0;
    Point3 p;
    Texmap* map = nullptr;
    MSTR text;
    // Set only for a TYPE_BITMAP entry given a non-empty name, and owned by the entry.
    std::unique_ptr<PBBitmap> bitmap;
    // The value as a sub-animatable, holding its controller.
    std::unique_ptr<hoststub::Parameter, DeleteParameter> anim;
};

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    // Linear search that returns the first definition with the ID, or -1.
    for (int i = 0; i < Count(); ++i)
        if (paramdefs[i].ID == id)
            return i;
    return -1;
}

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
    const int i = IDtoIndex(id);
    return i < 0 ? nullptr : &paramdefs[i];
}

ParamDef param_def(ParamID id, const MSTR& intName, const MSTR& localName, ParamType2 type, int count) {
    return ParamDef{id, intName, localName, type, count, {}};
}

IParamBlock2::IParamBlock2(ParamBlockDesc2 desc) : desc_(std::move(desc)) {
    HostOwned();  // its material, map or light holds it
    values_.resize(desc_.paramdefs.size());
    for (size_t p = 0; p < desc_.paramdefs.size(); ++p) {
        const ParamDef& def = desc_.paramdefs[p];
        // A count of zero or less gives the parameter no entries, so every access to it fails.
        values_[p].resize(def.count > 0 ? def.count : 0);
        for (size_t e = 0; e < values_[p].size(); ++e) {
            values_[p][e].type = def.type;
            if (animatable_type(def.type)) {
                subs_.emplace_back(int(p), int(e));
                // subs_.size() - 1 is the index just added, so the name matches what SubAnimName
                // reports for this entry.
                values_[p][e].anim.reset(new hoststub::Parameter(SubAnimName(int(subs_.size()) - 1)));
            }
        }
    }
}

IParamBlock2::~IParamBlock2() = default;

ParamID IParamBlock2::IndextoID(int index) const {
    return index >= 0 && index < NumParams() ? desc_.paramdefs[index].ID : ParamID(-1);
}

MSTR IParamBlock2::GetLocalName(ParamID id, int tabIndex, bool) const {
    const ParamDef* def = desc_.GetParamDef(id);
    if (!def)
        return {};
    // A non-empty name for the entry wins over the parameter's local name; for example, tab index
    // 2 with two entry names falls back to local_name.
    if (tabIndex >= 0 && tabIndex < int(def->entry_names.size()) && !def->entry_names[tabIndex].empty())
        return def->entry_names[tabIndex];
    return def->local_name;
}

int IParamBlock2::Count(ParamID id) const {
    const int p = IDtoIndex(id);
    return p < 0 ? 0 : int(values_[p].size());
}

IParamBlock2::Value* IParamBlock2::value(ParamID id, int tabIndex) {
    const int p = IDtoIndex(id);
    // Null for an unknown ID or a tab index outside 0 to count - 1, and every accessor then
    // returns FALSE, null or a zero value.
    if (p < 0 || tabIndex < 0 || tabIndex >= int(values_[p].size()))
        return nullptr;
    return &values_[p][tabIndex];
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || value->type != TYPE_FLOAT)
        return FALSE;
    v = value->f;
    // The caller's interval is intersected with the instant t and is never widened.
    valid &= Interval(t, t);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || !is_int(value->type))
        return FALSE;
    v = value->i;
    valid &= Interval(t, t);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex) {
    Point3 p;
    if (!GetValue(id, t, p, valid, tabIndex))
        return FALSE;
    // Goes through the Point3 getter, so it accepts both TYPE_RGBA and TYPE_POINT3 entries.
    v = Color(p);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || !is_colour(value->type))
        return FALSE;
    v = value->p;
    valid &= Interval(t, t);
    return TRUE;
}

// The validity interval is left unchanged for texmaps.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Texmap*& v, Interval&, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || value->type != TYPE_TEXMAP)
        return FALSE;
    v = value->map;
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, float v, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || value->type != TYPE_FLOAT)
        return FALSE;
    value->f = v;
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, int v, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || !is_int(value->type))
        return FALSE;
    value->i = v;
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
    return SetValue(id, t, Point3(v.r, v.g, v.b), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, const Point3& v, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || !is_colour(value->type))
        return FALSE;
    value->p = v;
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, Texmap* v, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    if (!value || value->type != TYPE_TEXMAP)
        return FALSE;
    value->map = v;
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, const MCHAR* v, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    // A null string is treated as an empty one.
    const MSTR text = v ? v : u"";
    if (value && value->type == TYPE_STRING) {
        value->text = text;
        return TRUE;
    }
    if (!value || value->type != TYPE_BITMAP)
        return FALSE;
    // For a bitmap, an empty name removes the bitmap, and a non-empty name replaces it with a new
    // PBBitmap that carries the name.
    if (text.empty()) {
        value->bitmap.reset();
    } else {
        value->bitmap = std::make_unique<PBBitmap>();
        value->bitmap->bi.SetName(text.c_str());
    }
    return TRUE;
}

PBBitmap* IParamBlock2::GetBitmap(ParamID id, TimeValue, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    return value && value->type == TYPE_BITMAP ? value->bitmap.get() : nullptr;
}

const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue, int tabIndex) {
    Value* value = this->value(id, tabIndex);
    return value && value->type == TYPE_STRING ? value->text.c_str() : nullptr;
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) {
    float v = 0;
    Interval valid = FOREVER;
    // A missing entry or a wrong type reads as 0, which callers cannot tell apart from a stored 0.
    return GetValue(id, t, v, valid, tabIndex) ? v : 0.0f;
}

int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) {
    int v = 0;
    Interval valid = FOREVER;
    return GetValue(id, t, v, valid, tabIndex) ? v : 0;
}

Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tabIndex) { return Color(GetPoint3(id, t, tabIndex)); }

Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
    Point3 v;
    Interval valid = FOREVER;
    return GetValue(id, t, v, valid, tabIndex) ? v : Point3();
}

Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tabIndex) {
    Texmap* v = nullptr;
    Interval valid = FOREVER;
    return GetValue(id, t, v, valid, tabIndex) ? v : nullptr;
}

BOOL IParamBlock2::SetController(ParamID id, int tabIndex, Control* control) {
    Value* value = this->value(id, tabIndex);
    // Only entries of an animatable type have a Parameter to hold a controller.
    if (!value || !value->anim)
        return FALSE;
    value->anim->set_controller(control);
    return TRUE;
}

int IParamBlock2::NumSubs() { return int(subs_.size()); }

Animatable* IParamBlock2::SubAnim(int i) {
    if (i < 0 || i >= NumSubs())
        return nullptr;
    // subs_ maps a sub-animatable index to a pair of parameter index and entry index.
    return values_[subs_[i].first][subs_[i].second].anim.get();
}

MSTR IParamBlock2::SubAnimName(int i, bool localized) {
    if (i < 0 || i >= NumSubs())
        return {};
    return GetLocalName(desc_.paramdefs[subs_[i].first].ID, subs_[i].second, localized);
}
