/*
 * Gives each texmap a UV generator whose offsets, tiling and W angle live in one parameter block,
 * and splits file names into folder, base name and extension. StdUVGen's accessors read and write
 * that block at the given time, and GetUVTransform builds one matrix from the time-0 values:
 * scale, then a rotation about Z when the angle is non-zero, then translation by the offsets.
 */
#include "host/texmap.h"

StdUVGen::StdUVGen() {
    ParamBlockDesc2 desc;
    desc.int_name = u"coords";
    desc.paramdefs = {param_def(u_offset, u"U_Offset", u"U Offset", TYPE_FLOAT),
                      param_def(v_offset, u"V_Offset", u"V Offset", TYPE_FLOAT),
                      param_def(u_tiling, u"U_Tiling", u"U Tiling", TYPE_FLOAT),
                      param_def(v_tiling, u"V_Tiling", u"V Tiling", TYPE_FLOAT),
                      param_def(w_angle, u"W_Angle", u"W Angle", TYPE_FLOAT)};
    block_ = AddParamBlock(std::move(desc));
    block_->SetValue(u_tiling, 0, 1.0f);
    block_->SetValue(v_tiling, 0, 1.0f);
    AddSubAnim(u"Parameters", block_);
}

float StdUVGen::GetUOffs(TimeValue t) { return block_->GetFloat(u_offset, t); }
float StdUVGen::GetVOffs(TimeValue t) { return block_->GetFloat(v_offset, t); }
float StdUVGen::GetUScl(TimeValue t) { return block_->GetFloat(u_tiling, t); }
float StdUVGen::GetVScl(TimeValue t) { return block_->GetFloat(v_tiling, t); }
float StdUVGen::GetWAng(TimeValue t) { return block_->GetFloat(w_angle, t); }
void StdUVGen::SetUOffs(float v, TimeValue t) { block_->SetValue(u_offset, t, v); }
void StdUVGen::SetVOffs(float v, TimeValue t) { block_->SetValue(v_offset, t, v); }
void StdUVGen::SetUScl(float v, TimeValue t) { block_->SetValue(u_tiling, t, v); }
void StdUVGen::SetVScl(float v, TimeValue t) { block_->SetValue(v_tiling, t, v); }
void StdUVGen::SetWAng(float v, TimeValue t) { block_->SetValue(w_angle, t, v); }

void StdUVGen::GetUVTransform(Matrix3& uvtrans) {
    uvtrans = ScaleMatrix(Point3(GetUScl(0), GetVScl(0), 1.0f));
    if (const float angle = GetWAng(0))
        uvtrans = uvtrans * RotateMatrix(Quat(AngAxis(Point3(0, 0, 1), angle)));
    uvtrans.Translate(Point3(GetUOffs(0), GetVOffs(0), 0.0f));
}

Texmap::Texmap(Class_ID cid) : classID_(cid), uvGen_(std::make_unique<StdUVGen>()) {
    AddSubAnim(u"Coordinates", uvGen_.get());
}

Texmap::~Texmap() = default;

void BMMSplitFilename(const MCHAR* name, MSTR& path, MSTR& file, MSTR& ext) {
    // A null name is treated as empty, giving three empty parts.
    const MSTR whole = name ? name : u"";
    const std::size_t folderEnd = whole.find_last_of(u"\\/:") + 1;  // 0 when there is no separator
    const std::size_t dot = whole.find_last_of(u'.');
    // A dot before the last separator is not an extension: for "a.b/c", dot 1 precedes folderEnd
    // 4, so file is "c" and ext is empty; "x.tar.gz" gives file "x.tar" and ext ".gz".
    const std::size_t baseEnd = dot != MSTR::npos && dot >= folderEnd ? dot : whole.size();
    path = whole.substr(0, folderEnd);
    file = whole.substr(folderEnd, baseEnd - folderEnd);
    ext = whole.substr(baseEnd);
}
