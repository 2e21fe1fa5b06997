// Maps. A map has a map channel, a UV generator (StdUVGen: offsets, tiling, angle and the tiling flags) from which
// its UV transform follows, and sub-map slots (ISubMap). A bitmap texture names its file. The map owns its UV
// generator; its sub-animatable "Coordinates" is that generator, whose "Parameters" block holds "U Offset",
// "V Offset", "U Tiling", "V Tiling" and "W Angle".
#pragma once

#include "host/mtl.h"

// Tiling flags.
inline constexpr int U_WRAP = 1;
inline constexpr int V_WRAP = 2;
inline constexpr int U_MIRROR = 4;
inline constexpr int V_MIRROR = 8;

inline constexpr SClass_ID UVGEN_CLASS_ID = 0xc20;
inline constexpr Class_ID STD_UVGEN_CLASS_ID{0x100, 0};

class HOSTSTUB_API StdUVGen : public MtlBase {
public:
    // Parameter ids in the "Parameters" block.
    enum : ParamID { u_offset, v_offset, u_tiling, v_tiling, w_angle };

    StdUVGen();

    Class_ID ClassID() override { return STD_UVGEN_CLASS_ID; }
    SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }

    float GetUOffs(TimeValue t);
    float GetVOffs(TimeValue t);
    float GetUScl(TimeValue t);
    float GetVScl(TimeValue t);
    // Radians.
    float GetWAng(TimeValue t);
    void SetUOffs(float v, TimeValue t);
    void SetVOffs(float v, TimeValue t);
    void SetUScl(float v, TimeValue t);
    void SetVScl(float v, TimeValue t);
    void SetWAng(float v, TimeValue t);
    int GetTextureTiling() const { return tiling_; }
    void SetTextureTiling(int flags) { tiling_ = flags; }

    // Scale by the tiling, then turn by the angle about w, then move by the offsets.
    void GetUVTransform(Matrix3& uvtrans);

private:
    IParamBlock2* block_;
    int tiling_ = U_WRAP | V_WRAP;
};

class HOSTSTUB_API Texmap : public MtlBase {
public:
    explicit Texmap(Class_ID cid);
    ~Texmap() override;

    Class_ID ClassID() override { return classID_; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

    // 1 unless set.
    virtual int GetMapChannel() { return channel_; }
    void SetMapChannel(int ch) { channel_ = ch; }
    virtual void GetUVTransform(Matrix3& uvtrans) { uvGen_->GetUVTransform(uvtrans); }
    virtual int GetTextureTiling() { return uvGen_->GetTextureTiling(); }
    virtual StdUVGen* GetTheUVGen() { return uvGen_.get(); }

private:
    Class_ID classID_;
    int channel_ = 1;
    std::unique_ptr<StdUVGen> uvGen_;
};

class HOSTSTUB_API BitmapTex : public Texmap {
public:
    BitmapTex() : Texmap(BITMAP_TEX_CLASS_ID) {}

    // The bitmap's file path as the scene gives it.
    const MCHAR* GetMapName() { return mapName_.c_str(); }
    void SetMapName(const MCHAR* name) { mapName_ = name ? name : u""; }

private:
    MSTR mapName_;
};

// Splits a bitmap path into its folder (up to and with the last '\\', '/' or ':'), its base name and its extension
// (from the last '.' of the base name, with the dot). Each part may be empty; null splits as "".
HOSTSTUB_API void BMMSplitFilename(const MCHAR* name, MSTR& path, MSTR& file, MSTR& ext);
