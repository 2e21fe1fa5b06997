// Parameter blocks: a block's description lists its parameters (id, internal name, display name, type, table
// size); the block holds their values. Each number or colour value is also a sub-animatable (hoststub::Parameter),
// named by the parameter's display name (or its table entry's name), whose I_CONTROL interface is the controller a
// scene hung on it; values are read as stored, whatever that controller holds. A block owns its description, its
// values and, through those parameters, their controllers; maps it names belong to the scene.
#pragma once

#include <memory>
#include <vector>

#include "host/math.h"
#include "host/reference.h"

class Control;
class Texmap;

using ParamID = short;
using BlockID = short;

enum ParamType2 { TYPE_FLOAT, TYPE_INT, TYPE_BOOL, TYPE_RGBA, TYPE_POINT3, TYPE_STRING, TYPE_TEXMAP, TYPE_BITMAP };

inline constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x83;

// A bitmap file as a parameter names it.
class HOSTSTUB_API BitmapInfo {
public:
    const MCHAR* Name() const { return name_.c_str(); }
    void SetName(const MCHAR* name) { name_ = name ? name : u""; }

private:
    MSTR name_;
};

class PBBitmap {
public:
    BitmapInfo bi;
};

struct ParamDef {
    ParamID ID = 0;
    MSTR int_name;
    MSTR local_name;
    ParamType2 type = TYPE_FLOAT;
    // Entries of a table parameter; 1 for a single value.
    int count = 1;
    // Display names of a table's entries as sub-animatables; an entry without one takes local_name.
    std::vector<MSTR> entry_names;
};

class HOSTSTUB_API ParamBlockDesc2 {
public:
    BlockID ID = 0;
    MSTR int_name;
    std::vector<ParamDef> paramdefs;

    int Count() const { return int(paramdefs.size()); }
    // -1 for an id the block does not have.
    int IDtoIndex(ParamID id) const;
    // Null for an id the block does not have.
    const ParamDef* GetParamDef(ParamID id) const;
};

class HOSTSTUB_API IParamBlock2 : public ReferenceTarget {
public:
    explicit IParamBlock2(ParamBlockDesc2 desc);
    ~IParamBlock2() override;

    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    ParamBlockDesc2* GetDesc() { return &desc_; }
    BlockID ID() const { return desc_.ID; }
    int NumParams() const { return desc_.Count(); }
    // -1 for an index out of range.
    ParamID IndextoID(int index) const;
    int IDtoIndex(ParamID id) const { return desc_.IDtoIndex(id); }
    // The display name; with a tab index, that entry's name. Empty for an unknown id.
    MSTR GetLocalName(ParamID id, int tabIndex = -1, bool localized = true) const;
    // Table entries of the parameter; 0 for an unknown id.
    int Count(ParamID id) const;

    // Reads narrow `valid` to the instant t. FALSE for an unknown id, a tab index out of range or a value of
    // another kind (float: TYPE_FLOAT; int: TYPE_INT, TYPE_BOOL; Color and Point3: TYPE_RGBA, TYPE_POINT3).
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
    // A string parameter's text, or a bitmap parameter's file name (an empty name clears the bitmap).
    BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex = 0);
    // Null when unset, for an unknown id or for a parameter of another type.
    PBBitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
    const MCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Convenience reads: the type's zero for what GetValue refuses.
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Hangs a controller on a number or colour value, which then owns it; null takes it away. FALSE when there is
    // no such value.
    BOOL SetController(ParamID id, int tabIndex, Control* control);

    int NumSubs() override;
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i, bool localized = true) override;

private:
    struct Value;
    Value* value(ParamID id, int tabIndex);
    ParamBlockDesc2 desc_;
    std::vector<std::vector<Value>> values_;  // per parameter, per entry
    std::vector<std::pair<int, int>> subs_;   // parameter index and entry of each sub-animatable
};

// A ParamDef in one expression.
HOSTSTUB_API ParamDef param_def(ParamID id, const MSTR& intName, const MSTR& localName, ParamType2 type,
                                int count = 1);
